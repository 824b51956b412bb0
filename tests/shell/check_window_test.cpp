// The "Check store" window of the desktop application: opened from the
// Operations menu on the selected folder, it lists the findings of that
// folder, and of the folders below it only when "Recurse sub-folders" is
// ticked, and changes nothing.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "shell/f_check.h"
#include "shell/f_main.h"
#include "shell_fixtures.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;
using quorvane::testing::menu_action;

const std::string good = "From - Mon Jan  1 00:00:00 2024\nSubject: a\nTo: b\n\nbody\n";
const std::string with_nuls = good + std::string(40, '\0') + "\n" + good;

QTreeWidgetItem* child_named(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  return nullptr;
}

void click_item(QTreeWidget* tree, QTreeWidgetItem* item) {
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

}  // namespace

class CheckWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  void listsTheFindingsOfTheSelectedFolderAndBelow() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", good);
    write_file(local + "Inbox.sbd/Old", with_nuls);
    application app;
    main_window& w = app.main;
    w.show();
    QTreeWidgetItem* inbox = child_named(w.tv_main->topLevelItem(0), "Inbox");
    QVERIFY(inbox != nullptr);
    click_item(w.tv_main, inbox);
    QAction* open = menu_action(w, "Operations", "Check store...");
    QVERIFY(open != nullptr);

    // Inbox alone is sound.
    w.cb_subfolders->setChecked(false);
    bool checked = false;
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<check_window*>(modal);
      QVERIFY(form != nullptr);
      QCOMPARE(form->result().count(finding_severity::error), 0);
      QVERIFY2(form->label_summary->text().startsWith("Checked 1 folders: 0 errors, 0 warnings"),
               qPrintable(form->label_summary->text()));
      checked = true;
      form->button_close->click();
    });
    open->trigger();
    QVERIFY(checked);

    // With the folders below it, the NUL bytes in Old are an error row.
    w.cb_subfolders->setChecked(true);
    checked = false;
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<check_window*>(modal);
      QVERIFY(form != nullptr);
      QTreeWidgetItem* row = nullptr;
      for (int i = 0; i < form->grid_findings->topLevelItemCount(); ++i)
        if (form->grid_findings->topLevelItem(i)->text(check_window::COL_SEVERITY) == "error")
          row = form->grid_findings->topLevelItem(i);
      QVERIFY(row != nullptr);
      QCOMPARE(row->text(check_window::COL_FOLDER), QString("Inbox/Old"));
      QCOMPARE(row->text(check_window::COL_LINE), QString("6"));
      QVERIFY(row->text(check_window::COL_TEXT).startsWith("40 NUL bytes from byte "));
      QVERIFY(!row->text(check_window::COL_ACTION).isEmpty());
      QVERIFY2(form->label_summary->text().startsWith("Checked 2 folders: 1 errors"),
               qPrintable(form->label_summary->text()));
      checked = true;
      form->button_close->click();
    });
    open->trigger();
    QVERIFY(checked);
    QCOMPARE(read_file(local + "Inbox.sbd/Old"), with_nuls);
  }
};

QTEST_MAIN(CheckWindowTest)
#include "check_window_test.moc"
