// The desktop application and the signals of a log-out: it closes on its
// own terms instead of being killed where it stands.

#include <signal.h>

#include <QProcess>
#include <QTest>

#include "shell_fixtures.h"

using quorvane::testing::scoped_test_env;

class AppSignalTest : public QObject {
  Q_OBJECT

 private slots:
  void termAndHangUpCloseTheApplication() {
#ifndef QUORVANE_APP
    QSKIP("the application is not built");
#else
    for (const bool hang_up : {false, true}) {
      scoped_test_env env;  // no profile: the application starts empty
      QProcess app;
      app.setProgram(QUORVANE_APP);
      app.start();
      QVERIFY(app.waitForStarted());
      QTest::qWait(1500);  // past start-up, the event loop running
      // An application that has already ended has no id: kill(0) would
      // signal this whole process group, the test runner included.
      QVERIFY2(app.state() == QProcess::Running && app.processId() > 0, "the application ended on its own");
      if (hang_up)
        QVERIFY(::kill(static_cast<pid_t>(app.processId()), SIGHUP) == 0);
      else
        app.terminate();  // SIGTERM
      QVERIFY2(app.waitForFinished(30000), "the application did not quit");
      QCOMPARE(app.exitStatus(), QProcess::NormalExit);  // not killed by the signal
    }
#endif
  }
};

QTEST_GUILESS_MAIN(AppSignalTest)
#include "app_signal_test.moc"
