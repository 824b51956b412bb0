// The main window on a profile with several accounts: one tree root per
// store, the operations each store allows, the remembered selection, and
// Kept originals naming its store and offering every other one.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "mailbox/ops/operations.h"
#include "shell/settings.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"
#include "test_application.h"
#include "support/profile_fixture.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::child_named;
using quorvane::testing::click_item;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;

namespace {

using application = quorvane::testing::test_application;

// Collects the column-0 text of an item's direct children in tree order, so one QCOMPARE can check
// a whole folder list at once.
QStringList child_names(QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

// Which of the seven operations are offered, in page order.
QString offered(main_window& w) {
  // Builds one character per action in the same order as the pages: 'y' if enabled, '-' if not.
  // For example, "---y---" means only the fourth action, a_run_backup, is enabled.
  QString out;
  for (QAction* a :
       {child<QAction>(w, "a_run_cleanup_msf"), child<QAction>(w, "a_run_cleanup_mozmsgs"),
        child<QAction>(w, "a_run_undelete"), child<QAction>(w, "a_run_backup"), child<QAction>(w, "a_run_compact"),
        child<QAction>(w, "a_run_removeattachments"), child<QAction>(w, "a_run_findduplicates")})
    out += a->isEnabled() ? 'y' : '-';
  return out;
}

// Finds label_refusal_<page> anywhere under the stack's page at that index, so refusal indices
// follow the same page order that offered() uses.
QLabel* refusal_label(main_window& w, int page) {
  return child<QStackedWidget>(w, "pc_main")->widget(page)->findChild<QLabel*>(QString("label_refusal_%1").arg(page));
}

}  // namespace

// QtTest calls init before every test function and cleanup after it. Each test therefore starts
// from a freshly written accounts profile and builds its own application. profile is joined to
// relative paths without adding a separator.
class AccountsWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;
  std::string profile;

 private slots:
  void init() {
    env = std::make_unique<scoped_test_env>();
    // Creates the profile under the scoped environment's home directory, so reset() in cleanup
    // discards everything the test changed.
    profile = quorvane::testing::write_accounts_home(env->path("home"));
  }
  void cleanup() { env.reset(); }

  void oneRootPerStoreLocalFoldersFirst() {
    application app;
    main_window& w = app.main;
    w.show();
    QStringList roots;
    for (int i = 0; i < child<QTreeWidget>(w, "tv_main")->topLevelItemCount(); ++i)
      roots << child<QTreeWidget>(w, "tv_main")->topLevelItem(i)->text(0);
    QCOMPARE(roots, (QStringList{"Local Folders", "anna@pop.example.com", "Blogs & News Feeds",
                                 "anna@example.org@imap.example.org", "Maildir POP"}));
    QCOMPARE(child_names(child<QTreeWidget>(w, "tv_main")->topLevelItem(0)), (QStringList{"Inbox", "Trash"}));
    QCOMPARE(child_names(child<QTreeWidget>(w, "tv_main")->topLevelItem(1)), (QStringList{"Inbox", "Sent", "Trash"}));
    QCOMPARE(child_names(child<QTreeWidget>(w, "tv_main")->topLevelItem(2)), (QStringList{"Planet", "Trash"}));
    QCOMPARE(child_names(child<QTreeWidget>(w, "tv_main")->topLevelItem(3)), (QStringList{"INBOX"}));
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->topLevelItem(4)->childCount(), 0);
    // Each root's subfolders are its own store's folders only.
    QCOMPARE(w.tree.roots.size(), size_t(5));
    QCOMPARE(w.tree.root->descendants.size(), size_t(3));
    QCOMPARE(w.tree.roots[1]->descendants.size(), size_t(4));
    // The 11 folders match 3 + 4 + Planet and Trash + INBOX and its one subfolder, provided the
    // feeds store has no deeper folders.
    QVERIFY(app.progress.full_log().end() !=
            std::find(app.progress.full_log().begin(), app.progress.full_log().end(), "   Found 11 message folders"));

    // Nothing chosen yet: Local Folders, with every operation.
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Local Folders] and 3 subfolders"));
    QCOMPARE(offered(w), QString("yyyyyyy"));

    click_item(child<QTreeWidget>(w, "tv_main"), child<QTreeWidget>(w, "tv_main")->topLevelItem(1));
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[anna@pop.example.com] and 4 subfolders"));
    // The compact page's caption repeats the selection text, so it follows the tree choice too.
    QCOMPARE(child<QLabel>(w, "label_compact")->text(), QString("Compact [anna@pop.example.com] and 4 subfolders"));
    QCOMPARE(offered(w), QString("yyyyyyy"));
    // On a POP store that may change, none of the seven refusal labels shows.
    for (int page = 0; page < 7; ++page) QVERIFY(refusal_label(w, page)->isHidden());
  }

  void storesThatMayNotChangeSayWhy() {
    application app;
    main_window& w = app.main;
    w.show();
    const std::string inbox = profile + "ImapMail/imap.example.org/INBOX";
    // Kept so the test can prove byte-for-byte that a refused run leaves the IMAP file untouched.
    const std::string before = read_file(inbox);

    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(3), "INBOX"));
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[INBOX] and 1 subfolder"));
    // On an IMAP folder only the backup action stays enabled.
    QCOMPARE(offered(w), QString("---y---"));
    QLabel* why = refusal_label(w, 4);
    QVERIFY(!why->isHidden());
    QVERIFY2(why->text().startsWith("[anna@example.org@imap.example.org] is an IMAP account: its folders are "
                                    "Thunderbird's offline copies"),
             qPrintable(why->text()));
    QVERIFY(refusal_label(w, 3)->isHidden());
    // Even when asked directly the window refuses, and says so.
    w.run_page(operation_id::compact);
    QCOMPARE(app.messages.size(), size_t(1));
    QCOMPARE(app.messages[0], why->text());
    QCOMPARE(read_file(inbox), before);

    click_item(child<QTreeWidget>(w, "tv_main"), child<QTreeWidget>(w, "tv_main")->topLevelItem(4));
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Maildir POP]"));
    // Under the Maildir root even backup is disabled, and its refusal names the maildir store.
    QCOMPARE(offered(w), QString("-------"));
    QVERIFY(refusal_label(w, 3)->text().contains("maildir store"));

    // Back on a POP folder everything is offered again, and runs.
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(1), "Inbox"));
    QCOMPARE(offered(w), QString("yyyyyyy"));
    // Unchecking subfolders limits the run to Inbox itself. Choosing "no backup" in the config
    // form keeps the run from writing an original.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    child<QRadioButton>(app.config, "rb_conf_backup_no")->setChecked(true);
    w.run_page(operation_id::compact);
    // Confirms the progress form so the compaction completes before the file is read back.
    app.progress.button_okClick();
    const std::string pop_inbox = read_file(profile + "Mail/pop.example.com/Inbox");
    // After compaction "Pop two" is gone and "Pop one" remains, which shows the run rewrote the
    // mbox.
    QVERIFY2(pop_inbox.find("Pop two") == std::string::npos && pop_inbox.find("Pop one") != std::string::npos,
             pop_inbox.c_str());
  }

  // The window's pages, menu entries and refusals come from the operation
  // table: each operation with a page has one tab of that name, its button
  // runs an entry of the Operations menu, and on a store that may be read
  // but not changed it is refused exactly when the table says it changes
  // the store.
  void pagesFollowTheOperationTable() {
    application app;
    main_window& w = app.main;
    w.show();
    // INBOX belongs to a store that may be read but not changed, which is what the changes_store
    // checks rely on.
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(3), "INBOX"));  // an IMAP account's folder
    QMenu* menu = nullptr;
    // Matches the menu title including its '&' mnemonic marker.
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == "&Operations") menu = a->menu();
    QVERIFY(menu != nullptr);
    QStringList tabs;
    for (int i = 0; i < child<QListWidget>(w, "lb_pages")->count(); ++i)
      tabs << child<QListWidget>(w, "lb_pages")->item(i)->text();
    int with_page = 0;
    for (const operation_info& op : operations()) {
      // Operations without a page in the table have no tab, and are skipped and not counted.
      if (op.page == nullptr) continue;
      ++with_page;
      const QString title = QString::fromUtf8(op.page);
      QVERIFY2(tabs.count(title) == 1, op.command);
      const int index = tabs.indexOf(title);
      // The tab index doubles as the stack index, so tabs and pages must share one order. Each
      // page is a scroll area, and its inner widget holds the controls.
      QWidget* page = qobject_cast<QScrollArea*>(child<QStackedWidget>(w, "pc_main")->widget(index))->widget();
      // Only a tool button that is a direct child of the page counts as the page's run button.
      auto* button = page->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
      QVERIFY2(button != nullptr && button->defaultAction() != nullptr, op.command);
      QVERIFY2(menu->actions().contains(button->defaultAction()), op.command);
      QVERIFY2(button->defaultAction()->isEnabled() == !op.changes_store, op.command);
      QVERIFY2(refusal_label(w, index)->isHidden() == !op.changes_store, op.command);
    }
    // Equal counts rule out pages that no table entry accounts for.
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->count(), with_page);
  }

  // Each block destroys its application before the next starts, so the second and third instances
  // can only know the selection from the settings file.
  void theChosenAccountAndFolderAreRemembered() {
    {
      application app;
      app.main.show();
      click_item(
          child<QTreeWidget>(app.main, "tv_main"),
          child_named(child_named(child<QTreeWidget>(app.main, "tv_main")->topLevelItem(1), "Inbox"), "Archive"));
      QCOMPARE(child<QLabel>(app.main, "label_name")->text(), QString("[Archive]"));
      // shutdown() is what writes the selection, so the ini file is read only after it.
      app.main.shutdown();
    }
    const std::string ini = read_file(shell::settings_file().toStdString());
    QVERIFY2(ini.find("account=server1\n") != std::string::npos, ini.c_str());
    // The folder is stored relative to its account with '/' separators. On disk, Inbox/Archive
    // maps to Inbox.sbd/Archive.
    QVERIFY2(ini.find("folder=Inbox/Archive\n") != std::string::npos, ini.c_str());
    {
      application app;
      // No click and no show(): the selection is restored while the application is being built.
      QVERIFY(app.main.selected_folder != nullptr);
      QCOMPARE(app.main.selected_folder->filename, profile + "Mail/pop.example.com/Inbox.sbd/Archive");
      QCOMPARE(child<QLabel>(app.main, "label_name")->text(), QString("[Archive]"));
    }
    // A folder that is gone leaves the selection at Local Folders.
    std::filesystem::remove_all(profile + "Mail/pop.example.com/Inbox.sbd");
    {
      application app;
      // Once Inbox.sbd is removed the saved folder cannot be found, so the selection falls back to
      // the tree root.
      QCOMPARE(app.main.selected_folder, app.main.tree.root);
    }
  }

  // With the POP account selected, Kept originals says it lists that store
  // and that Local Folders keeps one; chosen, Local Folders' original is
  // listed, and Down selects the only row.
  void keptOriginalsNamesItsStoreAndOffersTheOthers() {
    const std::string local = profile + "Mail/Local Folders/";
    // An mbox with two messages, so compacting it has something to drop and, with a backup in the
    // same store, leaves one kept original in Local Folders.
    quorvane::testing::write_file(local + "Old",
                                  "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nSubject: keep\n\nkept\n\n"
                                  "From - Tue Jan  2 00:00:00 2024\nX-Mozilla-Status: 0009\nSubject: gone\n\ngone\n\n");
    application app;
    main_window& w = app.main;
    w.show();
    auto* tree = child<QTreeWidget>(w, "tv_main");
    // The "same" backup choice is what makes Local Folders report one original further down.
    child<QRadioButton>(app.config, "rb_conf_backup_same")->setChecked(true);
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    click_item(tree, child_named(tree->topLevelItem(0), "Old"));
    child<QAction>(w, "a_run_compact")->trigger();
    // Polls until the compaction finishes, because triggering the action does not wait for it.
    QTRY_VERIFY(!app.progress.running());
    // Selecting the POP Inbox first means the originals form should open on the POP store, not on
    // Local Folders.
    click_item(tree, child_named(tree->topLevelItem(1), "Inbox"));

    bool seen = false;
    // The form runs modally and blocks trigger(), so all checks run inside this callback while the
    // form is open.
    quorvane::testing::when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<originals_window*>(modal);
      QVERIFY(form != nullptr);
      auto* stores = child<QComboBox>(form, "cb_store");
      auto* grid = child<QTreeWidget>(form, "grid_originals");
      QVERIFY(!stores->isHidden());
      // The POP store is listed with 0 originals and starts as the current choice, so the grid is
      // empty.
      QVERIFY2(stores->currentText().startsWith("anna@pop.example.com (0 "), qPrintable(stores->currentText()));
      QCOMPARE(grid->topLevelItemCount(), 0);
      int local_index = -1;
      for (int i = 0; i < stores->count(); ++i)
        if (stores->itemText(i).startsWith("Local Folders (1 ")) local_index = i;
      QVERIFY2(local_index >= 0, qPrintable(stores->itemText(0)));
      stores->setCurrentIndex(local_index);
      // setCurrentIndex does not emit activated, which fires only on user choice, so it is emitted
      // by hand to reload the grid.
      emit stores->activated(local_index);
      // Trailing slashes are stripped on both sides so the comparison does not depend on how each
      // path was written.
      QCOMPARE(QString::fromStdString(form->store()).remove(QRegularExpression("/$")),
               QString::fromStdString(local).remove(QRegularExpression("/$")));
      QCOMPARE(grid->topLevelItemCount(), 1);
      QCOMPARE(grid->topLevelItem(0)->text(1), QString("Old"));
      grid->setFocus();
      // With no row selected, Down selects the first and only row, and that selection enables
      // Restore.
      QTest::keyClick(grid, Qt::Key_Down);
      QVERIFY(grid->topLevelItem(0)->isSelected());
      QVERIFY(child<QPushButton>(form, "button_restore")->isEnabled());
      seen = true;
      // Closing ends the modal loop so trigger() below can return.
      child<QPushButton>(form, "button_close")->click();
    });
    child<QAction>(w, "a_file_originals")->trigger();
    // Fails if the callback never ran, which would mean no modal form appeared.
    QVERIFY(seen);
  }
};

// Q_OBJECT in a .cpp file needs the generated moc file included after the class.
QTEST_MAIN(AccountsWindowTest)
#include "accounts_window_test.moc"
