// The "Kept originals" window of the desktop application: after a
// compaction it lists the kept original, restores it only after the user
// confirms a question naming the files, deletes originals, and the folder
// tree shows the result once the window closes.

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <memory>

#include "mailbox/run/store_lock.h"
#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell_fixtures.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::file_exists;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;
using quorvane::testing::menu_action;

// Collects the names of the children of the tree's first top-level item, the store's root. The
// loop tests root for null before calling childCount, so a tree with no top-level item gives an
// empty list instead of crashing.
QStringList top_level_names(QTreeWidget* tree) {
  QStringList names;
  QTreeWidgetItem* root = tree->topLevelItem(0);
  for (int i = 0; root != nullptr && i < root->childCount(); ++i) names << root->child(i)->text(0);
  return names;
}

// Two messages in one mbox text. The tests check that compaction rewrites this text into something
// different, and that a restore brings back exactly these bytes.
const std::string original =
    "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nSubject: keep\n\nkept body\n\n"
    "From - Tue Jan  2 00:00:00 2024\nX-Mozilla-Status: 0009\nSubject: gone\n\ndeleted body\n\n";

}  // namespace

// init and cleanup run around each test, so each test gets its own scoped_test_env, and files
// written by one test never reach the next.
class OriginalsWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  // Runs the whole life of a kept original through the File menu. A compaction keeps the original,
  // a cancelled restore changes nothing, a confirmed restore swaps the files and keeps what it
  // replaced, and a delete removes that kept file.
  void restoreAndDeleteFromTheFileMenu() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", original);
    application app;
    main_window& w = app.main;
    w.show();
    app.config->rb_conf_backup_same->setChecked(true);  // copies beside the folder
    menu_action(w, "Operations", "Compact folders")->trigger();
    const std::string compacted = read_file(local + "Inbox");
    QVERIFY(compacted != original);

    QAction* open = menu_action(w, "File", "Kept originals...");
    QVERIFY(open != nullptr);
    bool checked = false;
    // The handler is registered before the action is triggered because the window is modal:
    // trigger does not return until the window closes. The checked flag proves the handler
    // actually ran.
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<originals_window*>(modal);
      QVERIFY(form != nullptr);
      QCOMPARE(form->grid_originals->topLevelItemCount(), 1);
      QTreeWidgetItem* row = form->grid_originals->topLevelItem(0);
      QCOMPARE(row->text(1), QString("Inbox"));
      QCOMPARE(row->text(2), QString("compact"));
      // The copy's path is read before the restore, because after it the entry's copy names a
      // different file: the compacted text the restore replaced.
      const std::string copy = form->entries()[0].copy;
      QVERIFY(form->label_total->text().startsWith("1 kept original, "));
      // Restore stays disabled until a row is selected, so a click cannot act on nothing.
      QVERIFY(!form->button_restore->isEnabled());
      row->setSelected(true);
      QVERIFY(form->button_restore->isEnabled());

      // Cancelled: nothing changes.
      app.answer = QMessageBox::Cancel;
      form->button_restore->click();
      // Even the cancelled restore asks exactly one question, and that question must name both the
      // live folder's path and the kept copy's path.
      QCOMPARE(app.messages.size(), size_t(1));
      QVERIFY(app.messages[0].contains(QString::fromStdString(local + "Inbox")));
      QVERIFY(app.messages[0].contains(QString::fromStdString(copy)));
      QCOMPARE(read_file(local + "Inbox"), compacted);

      // When confirmed, Inbox gets the original text back and the old copy is removed. The list
      // still has one row, now of kind "restore", and its copy holds the compacted text.
      app.answer = QMessageBox::Ok;
      form->button_restore->click();
      QCOMPARE(read_file(local + "Inbox"), original);
      QVERIFY(!file_exists(copy));
      QCOMPARE(app.messages.back(), QString("Restored [Inbox]."));
      QCOMPARE(form->grid_originals->topLevelItemCount(), 1);
      QCOMPARE(form->grid_originals->topLevelItem(0)->text(2), QString("restore"));
      QCOMPARE(read_file(form->entries()[0].copy), compacted);
      checked = true;
      form->button_close->click();
    });
    open->trigger();
    QVERIFY(checked);
    // The tree was read again: the replaced file, kept beside Inbox, is a
    // kept original, not a folder that a later run could rewrite.
    QCOMPARE(top_level_names(w.tv_main).filter("Inbox_").size(), 0);
    QCOMPARE(top_level_names(w.tv_main).filter("Inbox").size(), 1);
    // rfind with position 0 is a prefix test: some file beside Inbox must start with
    // "Inbox_beforerestore_".
    const std::vector<std::string> beside = quorvane::testing::list_names(local);
    QVERIFY(std::any_of(beside.begin(), beside.end(),
                        [](const std::string& n) { return n.rfind("Inbox_beforerestore_", 0) == 0; }));

    // The flag is reset so that the second window's handler has to prove on its own that it ran.
    checked = false;
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<originals_window*>(modal);
      QVERIFY(form != nullptr);
      QCOMPARE(form->grid_originals->topLevelItemCount(), 1);
      const std::string replaced = form->entries()[0].copy;
      form->grid_originals->topLevelItem(0)->setSelected(true);
      form->button_delete->click();
      // The delete question is the second-to-last message because one more message follows it. The
      // question gives the count of originals and names the file to remove.
      QVERIFY(app.messages[app.messages.size() - 2].startsWith("Delete 1 kept original ("));
      QVERIFY(app.messages[app.messages.size() - 2].contains(QString::fromStdString(replaced)));
      QVERIFY(!file_exists(replaced));
      // After the delete, the list is empty and the total reads "No kept originals" instead of a
      // count.
      QCOMPARE(form->grid_originals->topLevelItemCount(), 0);
      QCOMPARE(form->label_total->text(), QString("No kept originals"));
      checked = true;
      form->button_close->click();
    });
    open->trigger();
    QVERIFY(checked);
  }

  // A restore reads the tree again; the folder the user looked at stays
  // selected and the branches stay open, so the next run works on it and
  // not on the whole store.
  void restoreKeepsTheSelectedFolderAndTheOpenBranches() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", original);
    // A subfolder gives Inbox a branch that can be expanded, so the test can check that branch is
    // still open after the tree is read again.
    write_file(local + "Inbox.sbd/Sub", original);
    write_file(local + "Sent", original);
    application app;
    main_window& w = app.main;
    w.show();
    app.config->rb_conf_backup_same->setChecked(true);
    QTreeWidgetItem* root = w.tv_main->topLevelItem(0);
    QTreeWidgetItem* sent = nullptr;
    for (int i = 0; i < root->childCount(); ++i) {
      if (root->child(i)->text(0) == "Sent") sent = root->child(i);
      if (root->child(i)->text(0) == "Inbox") root->child(i)->setExpanded(true);
    }
    QVERIFY(sent != nullptr);
    // Sent is made the current folder before compacting. The test then checks that Sent's text
    // changed and, after the restore, that it is back to the original.
    w.tv_main->setCurrentItem(sent);
    menu_action(w, "Operations", "Compact folders")->trigger();
    QVERIFY(read_file(local + "Sent") != original);

    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<originals_window*>(modal);
      QVERIFY(form != nullptr);
      // The first row is restored. The check that Sent reads the original text again shows that
      // this row held Sent's kept original.
      form->grid_originals->topLevelItem(0)->setSelected(true);
      form->button_restore->click();
      form->button_close->click();
    });
    menu_action(w, "File", "Kept originals...")->trigger();
    QCOMPARE(read_file(local + "Sent"), original);

    // After the tree is read again, Sent is still the selected folder, the current and highlighted
    // tree item, and the folder named in the labels of the name and compact pages.
    QVERIFY(w.selected_folder != nullptr);
    QCOMPARE(w.selected_folder->name, std::string("Sent"));
    QVERIFY(w.tv_main->currentItem() != nullptr);
    QCOMPARE(w.tv_main->currentItem()->text(0), QString("Sent"));
    QVERIFY(w.tv_main->currentItem()->isSelected());
    QCOMPARE(w.label_name->text(), QString("[Sent]"));
    QVERIFY(w.label_compact->text().startsWith("Compact [Sent]"));
    QTreeWidgetItem* inbox = nullptr;
    // The root is looked up again instead of reusing the earlier pointer, because the tree was
    // read again after the restore.
    root = w.tv_main->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == "Inbox") inbox = root->child(i);
    QVERIFY(inbox != nullptr);
    QVERIFY(inbox->isExpanded());
  }

  // A shared lock held by another run makes both Restore and Delete refuse with the same text.
  // Once the lock is released, a restore goes through and leaves no lock file behind.
  void anotherRunOnTheStoreStopsRestoreAndDelete() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", original);
    application app;
    app.config->rb_conf_backup_same->setChecked(true);
    menu_action(app.main, "Operations", "Compact folders")->trigger();
    const std::string compacted = read_file(local + "Inbox");
    // The window is built directly instead of through the menu, so confirm and inform can be
    // replaced: every question is answered yes and every message is recorded in told.
    originals_window form(local, file_system::real(), app.progress);
    std::vector<QString> told;
    form.confirm = [](const QString&) { return true; };
    form.inform = [&told](const QString& text) { told.push_back(text); };
    QCOMPARE(form.grid_originals->topLevelItemCount(), 1);
    const std::string copy = form.entries()[0].copy;
    form.grid_originals->topLevelItem(0)->setSelected(true);
    {
      // The lock is taken in this same process, so the expected refusal names getpid() along with
      // the holder's label. The lock lives only until the end of this block.
      const store_lock other = store_lock::try_take(file_system::real(), local, lock_kind::shared, "quorvane-cli scan");
      QVERIFY(other.granted());
      form.button_restoreClick();
      form.button_deleteClick();
      const QString refusal = QString(
                                  "Another Quorvane run is reading this store (process %1, quorvane-cli scan); "
                                  "try again when it has ended")
                                  .arg(::getpid());
      // Exactly two refusals, one for each click, and neither the folder nor the kept copy is
      // touched.
      QCOMPARE(told, (std::vector<QString>{refusal, refusal}));
      QCOMPARE(read_file(local + "Inbox"), compacted);
      QVERIFY(file_exists(copy));
    }
    form.button_restoreClick();
    QCOMPARE(told.back(), QString("Restored [Inbox]."));
    QCOMPARE(read_file(local + "Inbox"), original);
    // Outside the block the lock is gone, so the restore goes through, and afterwards no lock file
    // is left in the store.
    QVERIFY(!file_exists(local + store_lock::file_name));
  }

  // On a store that may not be changed (an IMAP account's) the window still
  // lists, but Restore and Delete are refused with the account's reason.
  void aStoreThatMayNotBeChangedRefusesRestoreAndDelete() {
    // This test makes no profile and runs no compaction. It writes the folder and a kept copy by
    // hand, using the _beforecompact_ naming, into a store directory of its own.
    const std::string store = env->path("imap");
    const std::string copy = store + "/INBOX_beforecompact_2020_01_01_00_00_00";
    write_file(store + "/INBOX", original);
    write_file(copy, original);
    reporter log;
    originals_window form(store, file_system::real(), log);
    QStringList told;
    form.inform = [&told](const QString& text) { told << text; };
    form.confirm = [](const QString&) { return true; };
    // change_refusal is set before reload, and the listing still shows the kept copy even though
    // changes are refused.
    form.change_refusal = "[imap] is an IMAP account";
    form.reload();
    QCOMPARE(form.grid_originals->topLevelItemCount(), 1);
    // The number is the journal's own.
    QCOMPARE(form.grid_originals->topLevelItem(0)->text(0), QString::number(form.entries()[0].id));
    form.grid_originals->topLevelItem(0)->setSelected(true);
    // Both buttons stay disabled after the row is selected. The click handlers are then called
    // directly, delete first and then restore, and each reports the refusal instead of touching
    // the files.
    QVERIFY(!form.button_restore->isEnabled());
    QVERIFY(!form.button_delete->isEnabled());
    form.button_deleteClick();
    form.button_restoreClick();
    QCOMPARE(told, QStringList({"[imap] is an IMAP account", "[imap] is an IMAP account"}));
    QCOMPARE(read_file(copy), original);
    QCOMPARE(read_file(store + "/INBOX"), original);
  }
};

// QTEST_MAIN creates the application and runs every private slot in turn, with init and cleanup
// around each one.
QTEST_MAIN(OriginalsWindowTest)
#include "originals_window_test.moc"
