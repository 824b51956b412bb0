// Two windows of ours on one store: the one that opens it second says so
// in its status bar and log, the first is told nothing; a window that
// closed or moved to another store leaves the store to the next one
// without a word. The mark is no folder and no obstacle to a run.

#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "mailbox/run/store_lock.h"
#include "shell/f_main.h"
#include "shell/window_presence.h"
#include "shell_fixtures.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::file_exists;
using quorvane::testing::make_profile;
using quorvane::testing::scoped_test_env;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;

const QString notice = main_window::other_window_notice;

const std::string message = "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nSubject: kept\n\nbody\n\n";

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
    QVERIFY(file_exists(mark));
    {
      application second;
      QCOMPARE(second.main.statusBar()->currentMessage(), notice);
      QVERIFY(second.logged(notice.toStdString()));
      QVERIFY(!told(*first));
      // The mark is hidden from the tree, and a run still gets the store.
      QTreeWidgetItem* root = second.main.tv_main->topLevelItem(0);
      QCOMPARE(root->childCount(), 1);
      QCOMPARE(root->child(0)->text(0), QString("Inbox"));
      store_lock run = store_lock::try_take(file_system::real(), local, lock_kind::exclusive, "test run");
      QVERIFY2(run.granted(), run.refusal().c_str());
      run.release();
      // Reading the same store again is no new opening.
      second.main.statusBar()->clearMessage();
      second.main.a_view_rescan->trigger();
      QVERIFY(second.main.statusBar()->currentMessage() != notice);
    }
    // The second window is gone; the first still holds the store.
    QVERIFY(file_exists(mark));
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
};

QTEST_MAIN(SecondWindowTest)
#include "second_window_test.moc"
