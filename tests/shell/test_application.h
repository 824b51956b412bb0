#pragma once
// The program body's windows for a window test, made in its order: the
// progress window, the main window after its start-up, and the
// configuration dialog. Message boxes are not shown: their texts are
// collected and answered with `answer`.

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"

namespace quorvane::testing {

// The item `text` of the menu `menu` in a window's menu bar, as a user
// finds it: captions compared without their access-key marks. Null if none.
inline QAction* menu_action(QMainWindow& w, const QString& menu, const QString& text) {
  for (QAction* m : w.menuBar()->actions())
    if (QString(m->text()).remove('&') == menu && m->menu() != nullptr)
      for (QAction* a : m->menu()->actions())
        if (QString(a->text()).remove('&') == text) return a;
  return nullptr;
}

// The outcome line at the status bar's right, as the user reads it.
inline QString status_outcome(QMainWindow& w) {
  auto* label = w.findChild<QLabel*>("label_outcome");
  return label != nullptr ? label->text() : QString();
}

struct test_application {
  progress_window progress;
  main_window main{progress};
  std::unique_ptr<config_window> config;
  std::vector<QString> messages;
  QMessageBox::StandardButton answer = QMessageBox::Ok;

  explicit test_application(const std::vector<std::string>& args = {}) {
    main.answer_message = [this](const QString& text) {
      messages.push_back(text);
      return answer;
    };
    main.startup(args);
    config = std::make_unique<config_window>(&main);
    main.set_config(config.get());
  }

  bool logged(const std::string& line) const {
    const auto& log = progress.full_log();
    return std::find(log.begin(), log.end(), line) != log.end();
  }
  // The log from the first line equal to `from` on.
  std::vector<std::string> log_from(const std::string& from) const {
    const auto& log = progress.full_log();
    auto it = std::find(log.begin(), log.end(), from);
    return {it, log.end()};
  }
};

}  // namespace quorvane::testing
