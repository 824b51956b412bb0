// Two windows of ours on one store: the one that opens it second says so
// in its status bar and log and opens beside the first; both then show the
// shared store in a permanent note, which goes once the other window has
// gone; a window that closed or moved to another store leaves the store to
// the next one without a word, and a line that a dead process left in the
// mark counts for nothing. The mark is no folder and no obstacle to a run.

#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "mailbox/run/store_lock.h"
#include "shell/f_main.h"
#include "shell/window_presence.h"
#include "shell_fixtures.h"
#include "test_application.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::file_exists;
using quorvane::testing::make_profile;
using quorvane::testing::scoped_test_env;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;

const QString notice = main_window::other_window_notice;

const std::string message = "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nSubject: kept\n\nbody\n\n";

// The permanent note, asked afresh (the window asks every few seconds).
bool sharing(application& app) {
  const bool shared = app.main.look_for_other_windows();
  const auto* note = child<QLabel>(app.main, "label_other_window");
  if (shared != !note->isHidden() || shared == note->text().isEmpty()) qFatal("the note does not match the state");
  return shared;
}

bool told(const application& app) {
  return app.main.statusBar()->currentMessage() == notice || app.logged(notice.toStdString());
}

}  // namespace

class SecondWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  void theSecondWindowOnAStoreSaysSo() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", message);
    const std::string mark = local + window_presence::file_name;

    auto first = std::make_unique<application>();
    QVERIFY(!told(*first));
    QVERIFY(!sharing(*first));
    QVERIFY(file_exists(mark));
    {
      application second;
      QCOMPARE(second.main.statusBar()->currentMessage(), notice);
      QVERIFY(second.logged(notice.toStdString()));
      QVERIFY(!told(*first));
      QVERIFY(sharing(second));
      QVERIFY(sharing(*first));
      const QPoint apart = second.main.pos() - first->main.pos();
      QVERIFY2(std::abs(apart.x()) >= 20 && std::abs(apart.y()) >= 20,
               qPrintable(QString("%1,%2").arg(apart.x()).arg(apart.y())));
      // The mark is hidden from the tree, and a run still gets the store.
      QTreeWidgetItem* root = child<QTreeWidget>(second.main, "tv_main")->topLevelItem(0);
      QCOMPARE(root->childCount(), 1);
      QCOMPARE(root->child(0)->text(0), QString("Inbox"));
      store_lock run = store_lock::try_take(file_system::real(), local, lock_kind::exclusive, "test run");
      QVERIFY2(run.granted(), run.refusal().c_str());
      run.release();
      // Reading the same store again is no new opening.
      second.main.statusBar()->clearMessage();
      child<QAction>(second.main, "a_view_rescan")->trigger();
      QVERIFY(second.main.statusBar()->currentMessage() != notice);
    }
    // The second window is gone; the first still holds the store, and
    // says so no longer.
    QVERIFY(file_exists(mark));
    QVERIFY(!sharing(*first));
    {
      application third;
      QCOMPARE(third.main.statusBar()->currentMessage(), notice);
    }

    // Closed, the first window lets go, and the last one out takes the
    // mark away: the store looks as it did.
    first->main.show();
    first->main.close();
    QVERIFY(!file_exists(mark));
    {
      application after_close;
      QVERIFY(!told(after_close));

      // A window that opens another store lets go of this one.
      const std::string other = env->path("other/");
      write_file(other + "Archive", message);
      after_close.main.answer_directory = [&] { return QString::fromStdString(other); };
      after_close.main.choose_local_folders_dir();
      QVERIFY(!file_exists(mark));
      QVERIFY(file_exists(other + window_presence::file_name));
      application back_on_the_first;
      QVERIFY(!told(back_on_the_first));
    }
    first.reset();
    QVERIFY(!file_exists(mark));
  }

  // A window that died left its line in the mark: the next window is alone
  // all the same.
  void aLineOfADeadProcessCountsForNothing() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", message);
    const pid_t child_pid = ::fork();
    if (child_pid == 0) ::_exit(0);
    QVERIFY(child_pid > 0);
    int status = 0;
    QCOMPARE(::waitpid(child_pid, &status, 0), child_pid);
    write_file(local + window_presence::file_name, std::to_string(child_pid) + " shared quorvane window\n");
    application app;
    QVERIFY(!told(app));
    QVERIFY(!sharing(app));
  }
};

QTEST_MAIN(SecondWindowTest)
#include "second_window_test.moc"
