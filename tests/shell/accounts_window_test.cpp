// The main window on a profile with several accounts: one tree root per
// store, the operations each store allows, and the remembered selection.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "mailbox/ops/operations.h"
#include "shell/settings.h"
#include "shell_fixtures.h"
#include "test_application.h"
#include "support/profile_fixture.h"

using namespace quorvane;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;

namespace {

using application = quorvane::testing::test_application;

QTreeWidgetItem* child_named(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  return nullptr;
}

void click_item(QTreeWidget* tree, QTreeWidgetItem* item) {
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

QStringList child_names(QTreeWidgetItem* item) {
  QStringList out;
  for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

// Which of the seven operations are offered, in page order.
QString offered(main_window& w) {
  QString out;
  for (QAction* a : {w.a_run_cleanup_msf, w.a_run_cleanup_mozmsgs, w.a_run_undelete, w.a_run_backup, w.a_run_compact,
                     w.a_run_removeattachments, w.a_run_findduplicates})
    out += a->isEnabled() ? 'y' : '-';
  return out;
}

QLabel* refusal_label(main_window& w, int page) {
  return w.pc_main->widget(page)->findChild<QLabel*>(QString("label_refusal_%1").arg(page));
}

}  // namespace

class AccountsWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;
  std::string profile;

 private slots:
  void init() {
    env = std::make_unique<scoped_test_env>();
    profile = quorvane::testing::write_accounts_home(env->path("home"));
  }
  void cleanup() { env.reset(); }

  void oneRootPerStoreLocalFoldersFirst() {
    application app;
    main_window& w = app.main;
    w.show();
    QStringList roots;
    for (int i = 0; i < w.tv_main->topLevelItemCount(); ++i) roots << w.tv_main->topLevelItem(i)->text(0);
    QCOMPARE(roots, (QStringList{"Local Folders", "anna@pop.example.com", "Blogs & News Feeds",
                                 "anna@example.org@imap.example.org", "Maildir POP"}));
    QCOMPARE(child_names(w.tv_main->topLevelItem(0)), (QStringList{"Inbox", "Trash"}));
    QCOMPARE(child_names(w.tv_main->topLevelItem(1)), (QStringList{"Inbox", "Sent", "Trash"}));
    QCOMPARE(child_names(w.tv_main->topLevelItem(2)), (QStringList{"Planet", "Trash"}));
    QCOMPARE(child_names(w.tv_main->topLevelItem(3)), (QStringList{"INBOX"}));
    QCOMPARE(w.tv_main->topLevelItem(4)->childCount(), 0);
    // Each root's subfolders are its own store's folders only.
    QCOMPARE(w.tree.roots.size(), size_t(5));
    QCOMPARE(w.tree.root->descendants.size(), size_t(3));
    QCOMPARE(w.tree.roots[1]->descendants.size(), size_t(4));
    QVERIFY(app.progress.full_log().end() !=
            std::find(app.progress.full_log().begin(), app.progress.full_log().end(), "   Found 11 message folders"));

    // Nothing chosen yet: Local Folders, with every operation.
    QCOMPARE(w.label_name->text(), QString("[Local Folders] and 3 subfolders"));
    QCOMPARE(offered(w), QString("yyyyyyy"));

    click_item(w.tv_main, w.tv_main->topLevelItem(1));
    QCOMPARE(w.label_name->text(), QString("[anna@pop.example.com] and 4 subfolders"));
    QCOMPARE(w.label_compact->text(), QString("Compact [anna@pop.example.com] and 4 subfolders"));
    QCOMPARE(offered(w), QString("yyyyyyy"));
    for (int page = 0; page < 7; ++page) QVERIFY(refusal_label(w, page)->isHidden());
  }

  void storesThatMayNotChangeSayWhy() {
    application app;
    main_window& w = app.main;
    w.show();
    const std::string inbox = profile + "ImapMail/imap.example.org/INBOX";
    const std::string before = read_file(inbox);

    click_item(w.tv_main, child_named(w.tv_main->topLevelItem(3), "INBOX"));
    QCOMPARE(w.label_name->text(), QString("[INBOX] and 1 subfolder"));
    QCOMPARE(offered(w), QString("---y---"));
    QLabel* why = refusal_label(w, 4);
    QVERIFY(!why->isHidden());
    QVERIFY2(why->text().startsWith("[anna@example.org@imap.example.org] is an IMAP account: its folders are "
                                    "Thunderbird's offline copies"),
             qPrintable(why->text()));
    QVERIFY(refusal_label(w, 3)->isHidden());
    // Even when asked directly the window refuses, and says so.
    w.a_run_compactExecute();
    QCOMPARE(app.messages.size(), size_t(1));
    QCOMPARE(app.messages[0], why->text());
    QCOMPARE(read_file(inbox), before);

    click_item(w.tv_main, w.tv_main->topLevelItem(4));
    QCOMPARE(w.label_name->text(), QString("[Maildir POP]"));
    QCOMPARE(offered(w), QString("-------"));
    QVERIFY(refusal_label(w, 3)->text().contains("maildir store"));

    // Back on a POP folder everything is offered again, and runs.
    click_item(w.tv_main, child_named(w.tv_main->topLevelItem(1), "Inbox"));
    QCOMPARE(offered(w), QString("yyyyyyy"));
    w.cb_subfolders->setChecked(false);
    app.config->rb_conf_backup_no->setChecked(true);
    w.a_run_compactExecute();
    app.progress.button_okClick();
    const std::string pop_inbox = read_file(profile + "Mail/pop.example.com/Inbox");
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
    click_item(w.tv_main, child_named(w.tv_main->topLevelItem(3), "INBOX"));  // an IMAP account's folder
    QMenu* menu = nullptr;
    for (QAction* a : w.menuBar()->actions())
      if (a->text() == "&Operations") menu = a->menu();
    QVERIFY(menu != nullptr);
    QStringList tabs;
    for (int i = 0; i < w.pc_main->count(); ++i) tabs << w.pc_main->tabText(i);
    int with_page = 0;
    for (const operation_info& op : operations()) {
      if (op.page == nullptr) continue;
      ++with_page;
      const QString title = QString::fromUtf8(op.page);
      QVERIFY2(tabs.count(title) == 1, op.command);
      const int index = tabs.indexOf(title);
      QWidget* page = w.pc_main->widget(index);
      auto* button = page->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
      QVERIFY2(button != nullptr && button->defaultAction() != nullptr, op.command);
      QVERIFY2(menu->actions().contains(button->defaultAction()), op.command);
      QVERIFY2(button->defaultAction()->isEnabled() == !op.changes_store, op.command);
      QVERIFY2(refusal_label(w, index)->isHidden() == !op.changes_store, op.command);
    }
    QCOMPARE(w.pc_main->count(), with_page);
  }

  void theChosenAccountAndFolderAreRemembered() {
    {
      application app;
      app.main.show();
      click_item(app.main.tv_main, child_named(child_named(app.main.tv_main->topLevelItem(1), "Inbox"), "Archive"));
      QCOMPARE(app.main.label_name->text(), QString("[Archive]"));
      app.main.shutdown();
    }
    const std::string ini = read_file(shell::settings_file().toStdString());
    QVERIFY2(ini.find("account=server1\n") != std::string::npos, ini.c_str());
    QVERIFY2(ini.find("folder=Inbox/Archive\n") != std::string::npos, ini.c_str());
    {
      application app;
      QVERIFY(app.main.selected_folder != nullptr);
      QCOMPARE(app.main.selected_folder->filename, profile + "Mail/pop.example.com/Inbox.sbd/Archive");
      QCOMPARE(app.main.label_name->text(), QString("[Archive]"));
    }
    // A folder that is gone leaves the selection at Local Folders.
    std::filesystem::remove_all(profile + "Mail/pop.example.com/Inbox.sbd");
    {
      application app;
      QCOMPARE(app.main.selected_folder, app.main.tree.root);
    }
  }
};

QTEST_MAIN(AccountsWindowTest)
#include "accounts_window_test.moc"
