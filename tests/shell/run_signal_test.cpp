// A log-out while a rewrite runs: SIGTERM or SIGHUP reaches the desktop
// application in the middle of a compaction. The run is cancelled, the
// folder is put back exactly as it was, and only then does the window close.

#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mailbox/run/platform.h"
#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/stop_signal_watch.h"
#include "shell_fixtures.h"

using namespace quorvane;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;

namespace {

// Whether the rewrite has begun: the original is moved aside and the new
// file is being written under the folder's name.
bool inside_the_copy(const progress_window& progress) {
  const auto& log = progress.full_log();
  return std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Backing up ", 0) == 0; });
}

// The folder as a complete compaction leaves it, made by the command line
// from a copy.
std::string compacted(const scoped_test_env& env, const std::string& original) {
  const std::string dir = env.path("expected/Local Folders");
  quorvane::testing::write_file(dir + "/Inbox", original);
  const std::string cmd = std::string("'") + QUORVANE_CLI + "' --local-folders '" + dir +
                          "' --backup-mode none --debuglevel 0 compact > /dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return read_file(dir + "/Inbox");
}

}  // namespace

class RunSignalTest : public QObject {
  Q_OBJECT

 private slots:
  void termOrHangUpDuringACompactionPutsTheFolderBack() {
    int put_back = 0;
    for (const int signal_number : {SIGTERM, SIGHUP}) {
      scoped_test_env env;
      const std::string local = make_profile(env);
      const std::string inbox = local + "Inbox";
      // Large enough that the copy lasts many turns of the event loop.
      const std::string generate =
          std::string("'") + QUORVANE_MAKE_STORE + "' -q --size 96M --seed 5 --deleted-ratio 0.1 '" + inbox + "'";
      QCOMPARE(std::system(generate.c_str()), 0);
      const std::string original = read_file(inbox);
      const std::string expected = compacted(env, original);
      QVERIFY(!expected.empty() && expected.size() < original.size());

      progress_window progress;
      main_window main{progress};
      main.startup({});
      config_window config(&main);
      main.set_config(&config);
      stop_signal_watch watch(main);
      main.show();
      QVERIFY(main.tree.root != nullptr);

      bool sent = false;
      QTimer poll;
      poll.setInterval(1);
      connect(&poll, &QTimer::timeout, [&] {
        if (sent || !inside_the_copy(progress)) return;
        sent = true;
        ::kill(::getpid(), signal_number);
      });
      poll.start();
      main.a_run_compact->trigger();  // returns when the run has unwound
      poll.stop();

      QVERIFY2(sent, "the compaction ended before its copy was seen");
      // Exactly as it was, or, when the copy was done before the signal was
      // seen, completely rewritten: never anything between.
      const std::string now = read_file(inbox);
      const bool as_before = now == original;
      QVERIFY(as_before || now == expected);
      qDebug("signal %d: folder %s", signal_number, as_before ? "put back" : "completely rewritten");
      QTRY_VERIFY(!main.isVisible());
      const auto& log = progress.full_log();
      QVERIFY(std::find(log.begin(), log.end(), "Cancelled") != log.end());
      if (as_before) {
        ++put_back;
        QVERIFY(
            std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Reverting ", 0) == 0; }));
        // Nothing is left in the temporary directory: the original is back.
        for (const auto& e : std::filesystem::directory_iterator(platform::temp_dir()))
          QVERIFY2(e.path().filename().string().find("_beforecompact_") == std::string::npos, e.path().c_str());
      }
    }
    // The signal comes within a few turns of the event loop after the copy
    // starts, long before a copy of this size ends.
    QVERIFY(put_back > 0);
  }

  // The signal while the run waits for the user's choice: the question is
  // answered with Cancel, the run ends without a change, then the window
  // closes.
  void termWhileAQuestionIsShownCancelsItAndThenCloses() {
    scoped_test_env env;
    const std::string inbox = make_profile(env) + "Inbox";
    const std::string generate =
        std::string("'") + QUORVANE_MAKE_STORE + "' -q --size 1M --seed 5 --deleted-ratio 0.3 '" + inbox + "'";
    QCOMPARE(std::system(generate.c_str()), 0);
    const std::string original = read_file(inbox);

    progress_window progress;
    main_window main{progress};
    main.startup({});
    config_window config(&main);
    main.set_config(&config);
    stop_signal_watch watch(main);
    main.show();
    QVERIFY(main.tree.root != nullptr);

    bool asked = false;
    quorvane::testing::when_modal([&](QWidget*) {
      asked = true;
      ::kill(::getpid(), SIGTERM);
    });
    main.a_run_undelete->trigger();  // returns when the run has ended
    QVERIFY(asked);
    QTRY_VERIFY(!main.isVisible());
    QCOMPARE(read_file(inbox), original);
  }
};

QTEST_MAIN(RunSignalTest)
#include "run_signal_test.moc"
