// The "Where the space goes" window: after the page's run it shows each
// folder's figures in the grid and the picture, and a click on a part of a
// folder's bar selects that folder and offers the operation that frees the
// part (Remove Attachments with the size filled in); nothing runs by itself.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "mailbox/ops/space.h"
#include "shell/f_main.h"
#include "shell/f_select.h"
#include "shell/f_space.h"
#include "shell/select_model.h"
#include "shell/space_chart.h"
#include "shell/ui_text.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::folder_item;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;

const std::string kept =
    "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <k@x>\nSubject: keep\n\n";
const std::string gone = "From - Tue Jan  2 00:00:00 2024\nX-Mozilla-Status: 0009\nSubject: gone\n\ndeleted body\n";
// A true copy: only its separator line differs.
const std::string copy =
    "From - Wed Jan  3 00:00:00 2024\nX-Mozilla-Status: 0001\nMessage-ID: <k@x>\nSubject: keep\n\n";

// A message with one attachment of `lines` lines of 76 bytes.
std::string with_attachment(int lines) {
  std::string m =
      "From - Thu Jan  4 00:00:00 2024\nX-Mozilla-Status: 0001\nDate: Thu, 4 Jan 2024 12:00:00 +0000\n"
      "Content-Type: multipart/mixed; boundary=\"B\"\n\n--B\nContent-Type: text/plain\n\nhi\n--B\n"
      "Content-Type: image/png\nContent-Disposition: attachment; filename=\"big.png\"\n\n";
  for (int i = 0; i < lines; ++i) m += std::string(76, 'Q') + "\n";
  return m + "--B--\n";
}

int row_named(space_window& form, const QString& path) {
  for (int i = 0; i < child<QTreeWidget>(form, "grid_space")->topLevelItemCount(); ++i)
    if (child<QTreeWidget>(form, "grid_space")->topLevelItem(i)->text(0) == path) return i;
  return -1;
}

}  // namespace

class SpaceWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  void figuresAndTheClickThatOffersTheOperation() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", kept + gone + copy);
    write_file(local + "Inbox.sbd/Pictures", with_attachment(2000));
    const std::string inbox_before = read_file(local + "Inbox");
    application app;
    main_window& w = app.main;
    child<QTreeWidget>(w, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(w, "tv_main"), "Local Folders"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(true);
    QAction* space = w.findChild<QAction*>("a_run_space");
    QVERIFY(space != nullptr);

    // The figures, and a click on Inbox's deleted part.
    QString deleted_text, heading;
    bool compact_enabled = false;
    int rows = 0;
    when_modal([&](QWidget* d) {
      auto* form = qobject_cast<space_window*>(d);
      QVERIFY(form != nullptr);
      heading = child<QLabel>(form, "label_heading")->text();
      rows = child<space_chart>(form, "chart")->row_count();
      const int inbox = row_named(*form, "Inbox");
      QVERIFY(inbox >= 0);
      deleted_text = child<QTreeWidget>(form, "grid_space")->topLevelItem(inbox)->text(2);
      // The buttons act on the folder the picture shows.
      child<QTreeWidget>(form, "grid_space")
          ->setCurrentItem(child<QTreeWidget>(form, "grid_space")->topLevelItem(inbox));
      QCOMPARE(form->current_row(), inbox);
      compact_enabled = child<QPushButton>(form, "button_compact")->isEnabled();
      QVERIFY(!child<QPushButton>(form, "button_strip")->isEnabled());  // Inbox has no attachments
      const QRect part = child<space_chart>(form, "chart")->segment_rect(inbox, space_chart::deleted);
      QVERIFY(!part.isEmpty());
      QTest::mouseClick(child<space_chart>(form, "chart"), Qt::LeftButton, {}, part.center());
    });
    space->trigger();
    QVERIFY2(heading.startsWith("Where the space goes in [Local Folders]"), qPrintable(heading));
    QCOMPARE(rows, 2);  // Inbox and Pictures; the root has no file of its own
    QCOMPARE(deleted_text, QString::fromStdString(display_size(gone.size())));
    QVERIFY(compact_enabled);
    QCOMPARE(w.selected_folder->name, std::string("Inbox"));
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 4);  // Compact, offered, not run
    QCOMPARE(read_file(local + "Inbox"), inbox_before);

    // Duplicates: the copy of <k@x> in Inbox.
    child<QTreeWidget>(w, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(w, "tv_main"), "Local Folders"));
    when_modal([&](QWidget* d) {
      auto* form = qobject_cast<space_window*>(d);
      const int inbox = row_named(*form, "Inbox");
      QCOMPARE(form->row(inbox).figures.duplicate_bytes, static_cast<std::int64_t>(copy.size()));
      QTest::mouseClick(child<space_chart>(form, "chart"), Qt::LeftButton, {},
                        child<space_chart>(form, "chart")->segment_rect(inbox, space_chart::duplicates).center());
    });
    space->trigger();
    QCOMPARE(w.selected_folder->name, std::string("Inbox"));
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 6);  // Find duplicates

    // Attachments: Remove Attachments for Pictures, with the largest size
    // that frees something filled in (the picture is 150 KB: 100 KB).
    child<QTreeWidget>(w, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(w, "tv_main"), "Local Folders"));
    when_modal([&](QWidget* d) {
      auto* form = qobject_cast<space_window*>(d);
      const int pictures = row_named(*form, "Inbox/Pictures");
      QVERIFY(pictures >= 0);
      QVERIFY(form->row(pictures).figures.band_frees[0] > 0);
      QCOMPARE(form->row(pictures).figures.band_frees[1], 0);
      QTest::mouseClick(child<space_chart>(form, "chart"), Qt::LeftButton, {},
                        child<space_chart>(form, "chart")->segment_rect(pictures, space_chart::attachments).center());
    });
    space->trigger();
    QCOMPARE(w.selected_folder->name, std::string("Pictures"));
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 5);
    QCOMPARE(child<QSpinBox>(w, "sb_strip_min_size")->value(), 100);

    // Closed without a choice: the selection stays as it was.
    when_modal([&](QWidget* d) { child<QPushButton>(d, "button_close")->click(); });
    space->trigger();
    QCOMPARE(w.selected_folder->name, std::string("Pictures"));
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 7);  // the run shows its own page
  }

  // The Remove Attachments page's size ticks those attachments in the dialog.
  void theFilledInSizeTicksTheLargeAttachments() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", with_attachment(2000) + with_attachment(10));
    application app;
    main_window& w = app.main;
    child<QTreeWidget>(w, "tv_main")->setCurrentItem(folder_item(child<QTreeWidget>(w, "tv_main"), "Inbox"));
    child<QSpinBox>(w, "sb_strip_min_size")->setValue(100);
    QList<bool> ticks;
    when_modal([&](QWidget* d) {
      auto* select = qobject_cast<select_window*>(d);
      QVERIFY(select != nullptr);
      for (int r = 0; r < select->model().rowCount(); ++r) ticks << select->model().ticked(r);
      select->reject();
    });
    child<QAction>(w, "a_run_removeattachments")->trigger();
    QCOMPARE(ticks, (QList<bool>{true, false}));
  }

  // Sizes follow the font: at twice the size every row is twice as tall,
  // and the picture's text takes the palette's colours.
  void followsTheFontAndThePalette() {
    space_report report;
    mbox_folder root(nullptr, "Local Folders", "/nowhere");
    mbox_folder inbox(&root, "Inbox", "/nowhere/Inbox");
    inbox.exists = true;
    report.folders.push_back({&inbox, {}});
    report.folders.back().figures.file_bytes = 1000;
    report.folders.back().figures.deleted_bytes = 100;
    space_window form(report, "[Inbox]");
    const int h1 = child<space_chart>(form, "chart")->segment_rect(0, space_chart::deleted).height();
    QFont big = form.font();
    big.setPointSizeF(big.pointSizeF() * 2);
    child<space_chart>(form, "chart")->setFont(big);
    const int h2 = child<space_chart>(form, "chart")->segment_rect(0, space_chart::deleted).height();
    QVERIFY2(h2 >= 2 * h1 - 2 && h2 <= 2 * h1 + 2, qPrintable(QString("%1 then %2").arg(h1).arg(h2)));
    QPalette dark;
    dark.setColor(QPalette::Base, Qt::black);
    dark.setColor(QPalette::Text, Qt::white);
    dark.setColor(QPalette::Mid, QColor(60, 60, 60));
    child<space_chart>(form, "chart")->setPalette(dark);
    QCOMPARE(child<space_chart>(form, "chart")->segment_color(space_chart::live), QColor(60, 60, 60));
    child<space_chart>(form, "chart")->resize(child<space_chart>(form, "chart")->sizeHint());
    const QImage picture = child<space_chart>(form, "chart")->grab().toImage();
    // Somewhere in the legend the text is drawn in the palette's light text colour.
    bool light = false;
    for (int y = 0; y < picture.height() && !light; ++y)
      for (int x = 0; x < picture.width() && !light; ++x) light = picture.pixelColor(x, y).lightness() > 200;
    QVERIFY(light);
  }
};

QTEST_MAIN(SpaceWindowTest)
#include "space_window_test.moc"
