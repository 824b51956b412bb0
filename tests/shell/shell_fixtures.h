#pragma once
// Helpers for the window tests: answering modal dialogs, and a Thunderbird
// profile with a Local Folders store inside the test's temporary HOME.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvane::testing {

// Calls `act` with the next modal dialog once it is up (the test's exec()
// call blocks until then); with `wanted`, the next one it accepts. A dialog
// that never comes leaves `act` uncalled.
inline void when_modal(std::function<void(QWidget*)> act, int give_up_ms = 5000,
                       std::function<bool(QWidget*)> wanted = {}) {
  auto* timer = new QTimer;
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act, give_up_ms, wanted] {
    if (QWidget* w = QApplication::activeModalWidget(); w != nullptr && (!wanted || wanted(w))) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (clock->elapsed() > give_up_ms) {
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start();
}

// Like when_modal, for a dialog that opens over `under`, a modal dialog
// already up: `act` gets the first modal dialog in front of it.
inline void when_modal_over(QWidget* under, std::function<void(QWidget*)> act, int give_up_ms = 5000) {
  QPointer<QWidget> below(under);
  when_modal(std::move(act), give_up_ms, [below](QWidget* w) { return w != below.data(); });
}

// HOME/.thunderbird/profiles.ini with one default profile whose prefs.js
// names `local_folders` (made under the profile) as the Local Folders
// directory. Returns that directory, ending with '/'.
inline std::string make_profile(const scoped_test_env& env, const std::string& name = "default") {
  const std::string home = env.path("home");
  const std::string profile = home + "/.thunderbird/Profiles/abc." + name;
  const std::string local = profile + "/Mail/Local Folders";
  write_file(home + "/.thunderbird/profiles.ini", "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=" + name +
                                                      "\nIsRelative=1\nPath=Profiles/abc." + name + "\nDefault=1\n");
  write_file(profile + "/prefs.js",
             "user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");\n"
             "user_pref(\"mail.server.server2.directory\", \"" +
                 local + "\");\n");
  std::filesystem::create_directories(local);
  return local + "/";
}

}  // namespace quorvane::testing
