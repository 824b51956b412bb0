// The "Check store" window of the desktop application: opened from the
// Operations menu on the selected folder, it lists the findings of that
// folder, and of the folders below it only when "Recurse sub-folders" is
// ticked, errors first, and changes nothing until Repair... is asked for,
// which says what the repair will change, repairs and checks again.

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <memory>

#include "shell/f_check.h"
#include "shell/f_main.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::child_named;
using quorvane::testing::click_item;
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
// A note (a separator without a date) on line 1 before the error (the NUL
// run) on line 6: the error must still come first.
const std::string note_then_nuls = "From \nSubject: a\nTo: b\n\nbody\n" + std::string(40, '\0') + "\n" + good;

QStringList severities(QTreeWidget* grid) {
  QStringList out;
  for (int i = 0; i < grid->topLevelItemCount(); ++i) out << grid->topLevelItem(i)->text(check_window::COL_SEVERITY);
  return out;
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
    QTreeWidgetItem* inbox = child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox");
    QVERIFY(inbox != nullptr);
    click_item(child<QTreeWidget>(w, "tv_main"), inbox);
    QAction* open = menu_action(w, "Operations", "Check store...");
    QVERIFY(open != nullptr);

    // Inbox alone is sound.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    bool checked = false;
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<check_window*>(modal);
      QVERIFY(form != nullptr);
      QCOMPARE(form->result().count(finding_severity::error), 0);
      QVERIFY2(child<QLabel>(form, "label_summary")->text().startsWith("Checked 1 folders: 0 errors, 0 warnings"),
               qPrintable(child<QLabel>(form, "label_summary")->text()));
      checked = true;
      child<QPushButton>(form, "button_close")->click();
    });
    open->trigger();
    QVERIFY(checked);

    // With the folders below it, the NUL bytes in Old are an error row.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(true);
    checked = false;
    when_modal([&](QWidget* modal) {
      auto* form = qobject_cast<check_window*>(modal);
      QVERIFY(form != nullptr);
      QTreeWidgetItem* row = nullptr;
      for (int i = 0; i < child<QTreeWidget>(form, "grid_findings")->topLevelItemCount(); ++i)
        if (child<QTreeWidget>(form, "grid_findings")->topLevelItem(i)->text(check_window::COL_SEVERITY) == "error")
          row = child<QTreeWidget>(form, "grid_findings")->topLevelItem(i);
      QVERIFY(row != nullptr);
      QCOMPARE(row->text(check_window::COL_FOLDER), QString("Inbox/Old"));
      QCOMPARE(row->text(check_window::COL_LINE), QString("6"));
      QVERIFY(row->text(check_window::COL_TEXT).startsWith("40 NUL bytes from byte "));
      QVERIFY(!row->text(check_window::COL_ACTION).isEmpty());
      QVERIFY2(child<QLabel>(form, "label_summary")->text().startsWith("Checked 2 folders: 1 errors"),
               qPrintable(child<QLabel>(form, "label_summary")->text()));
      checked = true;
      child<QPushButton>(form, "button_close")->click();
    });
    open->trigger();
    QVERIFY(checked);
    QCOMPARE(read_file(local + "Inbox.sbd/Old"), with_nuls);
    // The findings are the check's outcome: no finished progress window is
    // left behind.
    QVERIFY(!app.progress.isVisible());
  }

  // Errors first, and the advice of the selected row whole in the pane
  // below the list; then Repair...: declined, nothing changes and the
  // findings come back; accepted, the question has named the change, the
  // folder is repaired and the window that comes back checked it again.
  void repairRoundTripOnADamagedFolder() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", note_then_nuls);
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);

    QStringList seen;  // what each check window showed, in turn
    std::function<void(QWidget*)> on_window = [&](QWidget* modal) {
      auto* form = qobject_cast<check_window*>(modal);
      QVERIFY(form != nullptr);
      auto* grid = child<QTreeWidget>(form, "grid_findings");
      const QStringList order = severities(grid);
      QStringList sorted = order;
      std::stable_sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        const QStringList rank{"error", "warning", "note"};
        return rank.indexOf(a) < rank.indexOf(b);
      });
      QCOMPARE(order, sorted);
      QVERIFY(grid->currentItem() != nullptr);
      const QString detail = child<QLabel>(form, "label_detail")->text();
      QVERIFY2(detail.contains(grid->currentItem()->text(check_window::COL_ACTION)), qPrintable(detail));
      const bool repair = child<QPushButton>(form, "button_repair")->isEnabled();
      seen << QString("%1 errors, repair %2, %3")
                  .arg(form->result().count(finding_severity::error))
                  .arg(repair ? "on" : "off")
                  .arg(child<QLabel>(form, "label_outcome")->isVisible() ? "outcome shown" : "no outcome");
      if (seen.size() <= 2 && repair) {
        app.answer = seen.size() == 1 ? QMessageBox::Cancel : QMessageBox::Ok;
        when_modal(on_window, 30000);
        child<QPushButton>(form, "button_repair")->click();
      } else {
        child<QPushButton>(form, "button_close")->click();
      }
    };
    when_modal(on_window);
    menu_action(w, "Operations", "Check store...")->trigger();

    QCOMPARE(seen, (QStringList{"1 errors, repair on, no outcome", "1 errors, repair on, no outcome",
                                "0 errors, repair off, outcome shown"}));
    // Both questions named what would change, from the repair's dry run.
    QCOMPARE(app.messages.size(), size_t{2});
    for (const QString& question : app.messages)
      QVERIFY2(question.contains("Would remove 40 NUL bytes in 1 runs from [Inbox]"), qPrintable(question));
    QCOMPARE(read_file(local + "Inbox"), "From \nSubject: a\nTo: b\n\nbody\n" + good);
    QVERIFY(!app.progress.isVisible());
  }
};

QTEST_MAIN(CheckWindowTest)
#include "check_window_test.moc"
