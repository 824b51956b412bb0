// The windows under a real X server and window manager (Xvfb and openbox,
// started here on a free display): every dialog that opens while the
// progress window is up comes out on top of it with the input focus, the
// focus goes back to the progress window afterwards, and the progress
// window stays above the main window without staying above everything.
// Every window opens centred on its owner and, at any scale factor
// (QT_SCALE_FACTOR=2 runs it again), within the screen, a place saved on a
// larger screen included. The stacking order and the focus are read from
// the X server.

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::folder_item;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::when_modal_over;
using quorvane::testing::write_file;

namespace {

QString display_name;

// A program's standard output; "" when it failed or took over 5 seconds.
QString output_of(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
    return {};
  }
  return p.exitCode() == 0 ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

QString xprop(const QStringList& args) { return output_of("xprop", QStringList{"-display", display_name} + args); }

// Whether a child has ended (there is no event loop yet to tell).
bool ended(QProcess& p) { return p.state() == QProcess::NotRunning || p.waitForFinished(1); }

bool wait_plain(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

// Xvfb and openbox for this test alone, with a home of their own (the
// window manager writes a log under it) and their output in files there, so
// that nothing of theirs reaches the user's settings or holds the test
// runner's output open. Both end with the test, also when it aborts.
class x_session {
 public:
  x_session() {
    home_.setAutoRemove(true);
    instance_ = this;
    struct sigaction on_abort {};
    on_abort.sa_handler = [](int signal_number) {
      if (instance_ != nullptr) instance_->kill_now();
      ::signal(signal_number, SIG_DFL);
      ::raise(signal_number);
    };
    ::sigaction(SIGABRT, &on_abort, nullptr);
  }
  ~x_session() {
    for (QProcess* p : {&wm_, &server_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(2000);
      }
    }
    instance_ = nullptr;
  }

  bool start(QString& error) {
    if (!home_.isValid()) {
      error = "cannot make a temporary directory: " + home_.errorString();
      return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      env.insert(name, home_.path());
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    server_.setProcessEnvironment(env);
    server_.setStandardOutputFile(log_path("xvfb"), QIODevice::Append);
    server_.setStandardErrorFile(log_path("xvfb"), QIODevice::Append);
    for (int n = 91; n < 200 && display_name.isEmpty(); ++n) {
      if (QFile::exists(QString("/tmp/.X%1-lock").arg(n)) || QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
        continue;
      const QString name = QString(":%1").arg(n);
      server_.start("Xvfb", {name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
      if (!server_.waitForStarted(5000)) {
        error = "cannot start Xvfb (tools/setup.sh installs it)";
        return false;
      }
      server_pid_ = server_.processId();
      // Up once a client gets an answer; a display taken meanwhile ends it.
      display_name = name;
      const bool up = wait_plain(
          [&] {
            return ended(server_) || !xprop({"-root", "_NET_SUPPORTED"}).isEmpty();
          },
          60000);
      if (up && !ended(server_)) break;
      display_name.clear();
      server_.kill();
      server_.waitForFinished(2000);
    }
    if (display_name.isEmpty()) {
      error = "no free X display\n" + log_text("xvfb");
      return false;
    }
    env.insert("DISPLAY", display_name);
    wm_.setProcessEnvironment(env);
    wm_.setStandardOutputFile(log_path("openbox"), QIODevice::Append);
    wm_.setStandardErrorFile(log_path("openbox"), QIODevice::Append);
    // A window manager that ends before it has taken the screen is started
    // again; what it said goes into the failure message.
    QString endings;
    for (int attempt = 0; attempt < 3; ++attempt) {
      wm_.start("openbox", {"--sm-disable"});
      if (!wm_.waitForStarted(5000)) {
        error = "cannot start openbox (tools/setup.sh installs it)";
        return false;
      }
      wm_pid_ = wm_.processId();
      wait_plain(
          [&] {
            return ended(wm_) || xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
          },
          60000);
      if (!ended(wm_) && xprop({"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id")) return true;
      if (!ended(wm_)) break;
      endings += QString("openbox ended (%1 %2)\n")
                     .arg(wm_.exitStatus() == QProcess::CrashExit ? "signal" : "exit code")
                     .arg(wm_.exitCode());
    }
    error = "openbox did not come up on " + display_name + "\n" + endings + "openbox said:\n" + log_text("openbox") +
            "Xvfb said:\n" + log_text("xvfb");
    return false;
  }

 private:
  QString log_path(const char* name) const { return home_.filePath(QString(name) + ".log"); }
  QString log_text(const char* name) const {
    QFile f(log_path(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
  }
  // From the abort handler: only what is safe there.
  void kill_now() const {
    for (const qint64 pid : {wm_pid_, server_pid_})
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  static inline x_session* instance_ = nullptr;
  QTemporaryDir home_;
  QProcess server_, wm_;
  qint64 server_pid_ = 0, wm_pid_ = 0;
};

std::vector<WId> ids_in(const QString& text) {
  std::vector<WId> ids;
  static const QRegularExpression hex("0x[0-9a-fA-F]+");
  for (auto it = hex.globalMatch(text); it.hasNext();) ids.push_back(it.next().captured(0).toULongLong(nullptr, 16));
  return ids;
}

// The client windows bottom to top, and the one with the focus.
struct x_view {
  std::vector<WId> stacking;
  WId active = 0;

  static x_view now() {
    x_view v;
    v.stacking = ids_in(xprop({"-root", "_NET_CLIENT_LIST_STACKING"}).section(':', 1));
    const auto active = ids_in(xprop({"-root", "_NET_ACTIVE_WINDOW"}).section(':', 1));
    if (!active.empty()) v.active = active.front();
    return v;
  }
  int place(const QWidget* w) const {
    for (size_t i = 0; i < stacking.size(); ++i)
      if (stacking[i] == w->winId()) return static_cast<int>(i);
    return -1;
  }
  QString describe() const {
    QStringList s;
    for (WId id : stacking) s << QString::number(id, 16);
    return "stacking " + s.join(' ') + ", active " + QString::number(active, 16);
  }
};

// Waits (at most 10 s, letting the application run) until `w` is the top
// window on the screen and has the focus.
bool on_top_with_focus(const QWidget* w, QString& seen) {
  x_view v;
  for (int waited = 0; waited < 10000; waited += 50) {
    v = x_view::now();
    if (!v.stacking.empty() && v.stacking.back() == w->winId() && v.active == w->winId()) return true;
    QTest::qWait(50);
  }
  seen = QString("%1 (%2) not on top with the focus: %3")
             .arg(w->windowTitle())
             .arg(QString::number(w->winId(), 16))
             .arg(v.describe());
  return false;
}

bool has_focus(const QWidget* w, QString& seen) {
  x_view v;
  for (int waited = 0; waited < 10000; waited += 50) {
    v = x_view::now();
    if (v.active == w->winId()) return true;
    QTest::qWait(50);
  }
  seen = w->windowTitle() + " has no focus: " + v.describe();
  return false;
}

const std::string deleted_message =
    "From - Tue Jan  2 00:00:00 2024\n"
    "X-Mozilla-Status: 0009\n"
    "From: Bob <bob@example.org>\n"
    "Date: Tue, 2 Jan 2024 00:00:00 +0000\n"
    "Message-ID: <gone@example.org>\n"
    "Subject: gone\n"
    "\n"
    "deleted body\n"
    "\n";

// Waits (at most 5 s) until the centre of `w`'s frame is within 10 px of
// the centre of its owner's frame, as the window manager placed both.
bool centred_on_owner(const QWidget* w, QString& seen) {
  const QWidget* owner = w->parentWidget() != nullptr ? w->parentWidget()->window() : nullptr;
  if (owner == nullptr) {
    seen = w->windowTitle() + " has no owner";
    return false;
  }
  QPoint off;
  for (int waited = 0; waited < 5000; waited += 50) {
    off = w->frameGeometry().center() - owner->frameGeometry().center();
    if (std::abs(off.x()) <= 10 && std::abs(off.y()) <= 10) return true;
    QTest::qWait(50);
  }
  seen = QString("%1 is %2,%3 px off the centre of %4")
             .arg(w->windowTitle())
             .arg(off.x())
             .arg(off.y())
             .arg(owner->windowTitle());
  return false;
}

// Waits (at most 5 s) until `w`'s frame lies within the free area of its
// screen, as the window manager placed it.
bool within_screen(const QWidget* w, QString& seen) {
  QRect frame, area;
  for (int waited = 0; waited < 5000; waited += 50) {
    frame = w->frameGeometry();
    area = w->screen() != nullptr ? w->screen()->availableGeometry() : QRect();
    if (!area.isEmpty() && area.contains(frame)) return true;
    QTest::qWait(50);
  }
  const auto text = [](const QRect& r) {
    return QString("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
  };
  seen = QString("%1 at %2, beyond %3").arg(w->windowTitle(), text(frame), text(area));
  return false;
}

}  // namespace

class StackingTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  void dialogsComeOutOnTopWithTheFocus() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", deleted_message);
    // Over 2 GiB on paper, nothing on disk: the backup must ask before
    // copying it uncompressed.
    write_file(local + "Big", "");
    std::filesystem::resize_file(local + "Big", (std::uintmax_t{1} << 31) + 1);

    progress_window progress;
    main_window main(progress);
    main.startup({});
    config_window config(&main);
    main.set_config(&config);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, 30000));
    QString seen;
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));
    child<QCheckBox>(main, "cb_subfolders")->setChecked(false);

    // The selection dialog, opened while the progress window is up.
    child<QTreeWidget>(main, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Inbox"));
    bool select_ok = false;
    QString select_seen;
    when_modal([&](QWidget* d) {
      auto* select = qobject_cast<select_window*>(d);
      if (select != nullptr) {
        select_ok = progress.isVisible() && on_top_with_focus(select, select_seen);
        const x_view v = x_view::now();
        select_ok = select_ok && v.place(select) > v.place(&progress);
        select_ok = select_ok && centred_on_owner(select, select_seen);
      }
      qobject_cast<QDialog*>(d)->reject();
    });
    child<QAction>(main, "a_run_undelete")->trigger();
    QVERIFY2(select_ok, qPrintable(select_seen));
    // The finished run's window gets the focus back, and belongs to the
    // main window without staying above other programs.
    QVERIFY(progress.isVisible());
    QVERIFY2(has_focus(&progress, seen), qPrintable(seen));
    QVERIFY2(centred_on_owner(&progress, seen), qPrintable(seen));
    {
      const x_view v = x_view::now();
      QVERIFY2(v.place(&progress) > v.place(&main), qPrintable(v.describe()));
      QVERIFY(xprop({"-id", QString::number(progress.winId()), "WM_TRANSIENT_FOR"})
                  .contains(QString::number(main.winId(), 16)));
      QVERIFY(!xprop({"-id", QString::number(progress.winId()), "_NET_WM_STATE"}).contains("ABOVE"));
    }

    // About, Configuration and the space report with the finished run's
    // window showing (Check store runs in that window, and goes from it
    // with its findings: it is among the windows opened alone, below).
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"about", [&] { child<QAction>(main, "a_help_about")->trigger(); }},
        {"configuration", [&] { child<QAction>(main, "a_file_config")->trigger(); }},
        {"space", [&] { main.findChild<QAction*>("a_run_space")->trigger(); }},
    };
    for (const auto& [name, open] : boxes) {
      bool ok = false;
      QString box_seen;
      when_modal([&](QWidget* d) {
        ok = on_top_with_focus(d, box_seen);
        const x_view v = x_view::now();
        ok = ok && v.place(d) > v.place(&progress);
        ok = ok && centred_on_owner(d, box_seen);
        // The check's own window, not a box saying there is nothing to check.
        if (std::string(name) == "check store" && d->objectName() != "form_check") {
          ok = false;
          box_seen = "not the check window: " + d->objectName();
        }
        if (std::string(name) == "space" && d->objectName() != "form_space") {
          ok = false;
          box_seen = "not the space window: " + d->objectName();
        }
        qobject_cast<QDialog*>(d)->reject();
      });
      open();
      QVERIFY2(ok, qPrintable(QString(name) + ": " + box_seen));
      QVERIFY2(has_focus(&progress, seen), qPrintable(seen));
    }
    // And its OK still closes it.
    child<QPushButton>(progress, "button_ok")->click();
    QVERIFY(!progress.isVisible());
    QCOMPARE(progress.progress_state(), int(PROGRESS_IDLE));

    // "Folders too large" over a running backup.
    child<QTreeWidget>(main, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Big"));
    bool big_ok = false;
    QString big_seen, big_title;
    when_modal([&](QWidget* d) {
      big_title = d->windowTitle();
      big_ok = progress.isVisible() && on_top_with_focus(d, big_seen);
      const x_view v = x_view::now();
      big_ok = big_ok && v.place(d) > v.place(&progress);
      big_ok = big_ok && centred_on_owner(d, big_seen);
      qobject_cast<QDialog*>(d)->reject();  // Cancel: nothing is copied
      // Declined: nothing was saved, which counts as an error, and a box
      // says why.
      when_modal([&](QWidget* box) {
        big_ok = big_ok && on_top_with_focus(box, big_seen) && centred_on_owner(box, big_seen);
        qobject_cast<QDialog*>(box)->accept();
      });
    });
    child<QAction>(main, "a_run_backup")->trigger();
    QCOMPARE(big_title, QString("Folders too large"));
    QVERIFY2(big_ok, qPrintable(big_seen));
    const QString outcome = main.findChild<QLabel*>("label_outcome")->text();
    QVERIFY2(outcome.startsWith("Backing up messages: nothing changed, 1 error (Cannot back up [Big]"),
             qPrintable(outcome));
    child<QPushButton>(progress, "button_ok")->click();
    QTRY_VERIFY(!progress.isVisible());

    // The dialogs opened from the main window alone: each centred on it.
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));
    const std::pair<const char*, std::function<void()>> alone[] = {
        {"about", [&] { child<QAction>(main, "a_help_about")->trigger(); }},
        {"configuration", [&] { child<QAction>(main, "a_file_config")->trigger(); }},
        {"profile chooser", [&] { child<QAction>(main, "a_file_selectprofile")->trigger(); }},
        {"log", [&] { child<QAction>(main, "a_run_showlog")->trigger(); }},
        {"kept originals", [&] { child<QAction>(main, "a_file_originals")->trigger(); }},
        {"check store",
         [&] {
           // Inbox: Big would be read whole first, 2 GiB of nothing.
           child<QTreeWidget>(main, "tv_main")
               ->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Inbox"));
           child<QAction>(main, "a_run_check")->trigger();
         }},
    };
    for (const auto& [name, open] : alone) {
      bool ok = false;
      QString box_seen;
      when_modal([&](QWidget* d) {
        ok = on_top_with_focus(d, box_seen) && centred_on_owner(d, box_seen);
        ok = ok && d->parentWidget()->window() == &main;
        qobject_cast<QDialog*>(d)->reject();
      });
      open();
      QVERIFY2(ok, qPrintable(QString(name) + ": " + box_seen));
      // The check's findings are its outcome: no finished progress window stays.
      QVERIFY2(!progress.isVisible(), name);
    }
    // The help window is no dialog that waits: it opens beside the main
    // window's work, centred on it all the same.
    child<QAction>(main, "a_help_contents")->trigger();
    auto* help = main.findChild<QDialog*>("form_help");
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help, 30000));
    QVERIFY2(centred_on_owner(help, seen), qPrintable(seen));
    help->close();

    // The question asked while Thunderbird has the profile open.
    const std::string lock = env->path("home/.thunderbird/Profiles/abc.default/lock");
    QCOMPARE(::symlink(("127.0.0.1:+" + std::to_string(::getpid())).c_str(), lock.c_str()), 0);
    child<QTreeWidget>(main, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Inbox"));
    bool asked_ok = false;
    QString asked_seen;
    when_modal([&](QWidget* d) {
      asked_ok = on_top_with_focus(d, asked_seen) && centred_on_owner(d, asked_seen);
      qobject_cast<QDialog*>(d)->reject();  // Cancel: nothing runs
    });
    child<QAction>(main, "a_run_compact")->trigger();
    QVERIFY2(asked_ok, qPrintable(asked_seen));
    QVERIFY(!progress.isVisible());
    std::filesystem::remove(lock);
  }

  // The main window with a place saved on a larger screen, and every
  // window it opens, come out within the screen: at 100 % and, run again
  // under QT_SCALE_FACTOR=2, at 200 %, where the design sizes alone are
  // larger than the screen.
  void windowsFitTheScreen() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", deleted_message);
    {
      progress_window progress;
      main_window saved(progress);
      saved.startup({});
      saved.setGeometry(0, 0, 4000, 3000);
      saved.save_settings();
    }
    progress_window progress;
    main_window main(progress);
    main.startup({});
    config_window config(&main);
    main.set_config(&config);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, 30000));
    QString seen;
    QVERIFY2(within_screen(&main, seen), qPrintable("main window: " + seen));
    child<QCheckBox>(main, "cb_subfolders")->setChecked(false);
    child<QTreeWidget>(main, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Inbox"));

    const std::pair<const char*, std::function<void()>> windows[] = {
        {"selection", [&] { child<QAction>(main, "a_run_undelete")->trigger(); }},
        {"configuration", [&] { child<QAction>(main, "a_file_config")->trigger(); }},
        {"check store", [&] { child<QAction>(main, "a_run_check")->trigger(); }},
        {"kept originals", [&] { child<QAction>(main, "a_file_originals")->trigger(); }},
        {"log", [&] { child<QAction>(main, "a_run_showlog")->trigger(); }},
        {"about", [&] { child<QAction>(main, "a_help_about")->trigger(); }},
    };
    for (const auto& [name, open] : windows) {
      bool ok = false;
      QString box_seen;
      when_modal([&](QWidget* d) {
        ok = QTest::qWaitForWindowExposed(d, 30000) && within_screen(d, box_seen);
        qobject_cast<QDialog*>(d)->reject();
      });
      open();
      QVERIFY2(ok, qPrintable(QString(name) + ": " + box_seen));
      if (progress.isVisible()) {
        QVERIFY2(within_screen(&progress, seen), qPrintable("progress: " + seen));
        child<QPushButton>(progress, "button_ok")->click();
      }
    }
  }

  // The questions and answers of Kept originals open over that form, so
  // they belong to it and are centred on it, not on the main window.
  void keptOriginalsQuestionsAreCentredOnTheirForm() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", deleted_message);
    progress_window progress;
    main_window main(progress);
    main.startup({});
    config_window config(&main);
    main.set_config(&config);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, 30000));
    QString seen;
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));

    // A compaction that keeps the original beside the folder.
    child<QRadioButton>(config, "rb_conf_backup_same")->setChecked(true);
    child<QTreeWidget>(main, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(main, "tv_main"), "Inbox"));
    child<QAction>(main, "a_run_compact")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!progress.running(), 30000);
    QVERIFY(read_file(local + "Inbox") != deleted_message);
    if (progress.isVisible()) child<QPushButton>(progress, "button_ok")->click();
    QTRY_VERIFY(!progress.isVisible());
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));

    // Each box over the form: on top with the focus, owned by the form and
    // centred on it; `press` closes it.
    const auto check_box = [&](QWidget* d, QWidget* form, const char* name, QString& failure,
                               QMessageBox::StandardButton press) {
      QString box_seen;
      bool ok = on_top_with_focus(d, box_seen) && centred_on_owner(d, box_seen);
      if (ok && d->parentWidget()->window() != form) {
        ok = false;
        box_seen = d->windowTitle() + " does not belong to the Kept originals form";
      }
      if (!ok && failure.isEmpty()) failure = QString(name) + ": " + box_seen;
      auto* box = qobject_cast<QMessageBox*>(d);
      if (box != nullptr && box->button(press) != nullptr)
        box->button(press)->click();
      else
        qobject_cast<QDialog*>(d)->reject();
    };
    QString failure;
    int boxes_seen = 0;
    QStringList answers;  // what came of each question
    bool form_seen = false;
    when_modal([&](QWidget* d) {
      auto* form = qobject_cast<originals_window*>(d);
      if (form == nullptr) {
        failure = d->windowTitle() + " opened instead of Kept originals";
        qobject_cast<QDialog*>(d)->reject();
        return;
      }
      form_seen = true;
      QString form_box;
      if (!on_top_with_focus(form, form_box) || !centred_on_owner(form, form_box)) failure = "form: " + form_box;
      // Restore: the question, then what came of it.
      if (child<QTreeWidget>(form, "grid_originals")->topLevelItemCount() == 1) {
        child<QTreeWidget>(form, "grid_originals")->topLevelItem(0)->setSelected(true);
        when_modal_over(form, [&, form](QWidget* question) {
          ++boxes_seen;
          check_box(question, form, "restore question", failure, QMessageBox::Ok);
          // Set up once the question is answered: its checks may take their
          // whole wait.
          when_modal_over(
              form,
              [&, form](QWidget* done) {
                ++boxes_seen;
                if (auto* box = qobject_cast<QMessageBox*>(done)) answers << box->text();
                check_box(done, form, "restored", failure, QMessageBox::Ok);
              },
              30000);
        });
        child<QPushButton>(form, "button_restore")->click();
      }
      // Delete the original the restore kept: the question, then the space freed.
      if (child<QTreeWidget>(form, "grid_originals")->topLevelItemCount() == 1) {
        child<QTreeWidget>(form, "grid_originals")->topLevelItem(0)->setSelected(true);
        when_modal_over(form, [&, form](QWidget* question) {
          ++boxes_seen;
          check_box(question, form, "delete question", failure, QMessageBox::Ok);
          when_modal_over(
              form,
              [&, form](QWidget* done) {
                ++boxes_seen;
                if (auto* box = qobject_cast<QMessageBox*>(done)) answers << box->text();
                check_box(done, form, "freed", failure, QMessageBox::Ok);
              },
              30000);
        });
        child<QPushButton>(form, "button_delete")->click();
      }
      child<QPushButton>(form, "button_close")->click();
    });
    main.a_file_originalsExecute();
    QVERIFY(form_seen);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(boxes_seen, 4);
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[0], QString("Restored [Inbox]."));
    QVERIFY2(answers[1].endsWith(" freed."), qPrintable(answers[1]));
    QCOMPARE(read_file(local + "Inbox"), deleted_message);
  }

  // Tab walks the main window under a real window manager as it does
  // offscreen: tree, recurse, page list, the page's fields and button, the
  // tree; Shift+Tab the same way back.
  void mainWindowTabOrder() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", deleted_message);
    progress_window progress;
    main_window main(progress);
    main.startup({});
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, 30000));
    QString seen;
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));
    QTRY_VERIFY(main.isActiveWindow());
    const auto walk = [&](int steps, bool back) {
      QStringList order;
      for (int i = 0; i < steps; ++i) {
        QWidget* at = QApplication::focusWidget();
        order << (at != nullptr ? at->objectName() : QString("(none)"));
        QTest::keyClick(at != nullptr ? at : static_cast<QWidget*>(&main), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
      }
      return order;
    };
    struct {
      int page;
      QStringList order;
    } const pages[] = {
        {4, {"tv_main", "cb_subfolders", "lb_pages", "sb_compact", "tv_main"}},
        {3,
         {"tv_main", "cb_subfolders", "lb_pages", "rb_backup_where_same", "cb_backup_verify", "sb_backup", "tv_main"}},
        {5,
         {"tv_main", "cb_subfolders", "lb_pages", "sb_strip_min_size", "cb_save_attachments", "sb_removeattachments",
          "tv_main"}},
        {7, {"tv_main", "cb_subfolders", "lb_pages", "sb_space", "tv_main"}},
    };
    for (const auto& p : pages) {
      child<QStackedWidget>(main, "pc_main")->setCurrentIndex(p.page);
      child<QTreeWidget>(main, "tv_main")->setFocus();
      QCOMPARE(walk(static_cast<int>(p.order.size()), false), p.order);
      child<QTreeWidget>(main, "tv_main")->setFocus();
      QCOMPARE(walk(static_cast<int>(p.order.size()), true), QStringList(p.order.rbegin(), p.order.rend()));
    }
    // With a destination to type, the field and its button are on the way
    // (the radio pair is one stop).
    child<QStackedWidget>(main, "pc_main")->setCurrentIndex(3);
    child<QRadioButton>(main, "rb_backup_where_move")->setChecked(true);
    child<QTreeWidget>(main, "tv_main")->setFocus();
    QCOMPARE(walk(9, false),
             (QStringList{"tv_main", "cb_subfolders", "lb_pages", "rb_backup_where_same", "de_backup_folder",
                          "de_backup_folder_browse", "cb_backup_verify", "sb_backup", "tv_main"}));
  }

  // The keyboard as X delivers it: Ctrl+Shift+Tab (Backtab with Control)
  // from the folder tree goes a page back; after a run, a menu of the main
  // window opened and left with the keyboard gives the focus back to the
  // finished progress window, in front, so that Escape closes it.
  void keyboardAfterTheMenus() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", deleted_message);
    progress_window progress;
    main_window main(progress);
    main.startup({});
    config_window config(&main);
    main.set_config(&config);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main, 30000));
    QString seen;
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));
    QTRY_VERIFY(main.isActiveWindow());

    auto* pages = child<QStackedWidget>(main, "pc_main");
    pages->setCurrentIndex(4);
    child<QTreeWidget>(main, "tv_main")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(pages->currentIndex(), 3);

    child<QAction>(main, "a_run_compact")->trigger();
    QVERIFY(progress.isVisible());
    const QString outcome = main.findChild<QLabel*>("label_outcome")->text();
    QVERIFY2(outcome.startsWith("Compacting folders: 1 folder compacted"), qPrintable(outcome));
    QVERIFY2(has_focus(&progress, seen), qPrintable(seen));

    // The user goes back to the main window and through its File menu.
    main.activateWindow();
    QVERIFY2(has_focus(&main, seen), qPrintable(seen));
    QTRY_VERIFY(main.isActiveWindow());
    QTest::keyClick(&main, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QCOMPARE(main.findChild<QLabel*>("label_outcome")->text(), outcome);

    QVERIFY2(on_top_with_focus(&progress, seen), qPrintable(seen));
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == &progress);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!progress.isVisible());
  }
};

int main(int argc, char** argv) {
  x_session x;
  QString error;
  if (!x.start(error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  qputenv("DISPLAY", display_name.toLocal8Bit());
  qputenv("QT_QPA_PLATFORM", "xcb");
  int status;
  {
    QApplication app(argc, argv);
    StackingTest t;
    status = QTest::qExec(&t, argc, argv);
  }
  return status;
}

#include "x11_stacking_test.moc"
