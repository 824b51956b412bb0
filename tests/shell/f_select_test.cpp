// The selection dialog driven as a user would: it is answered from inside
// its own modal loop (the test queues the answer when the rows are filled),
// and what the entry points return, log and write into the records is
// checked afterwards.

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "mailbox/ops/selection.h"
#include "shell/f_select.h"
#include "shell/select_model.h"
#include "support/test_support.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;

namespace {

// An in-memory store: folders, messages and attachment parts as a scan
// would leave them, without any file behind them.
struct fixture_store {
  // The root folder has no parent and is named "Local Folders"; its filename is the directory
  // every child folder's path is built from.
  explicit fixture_store(const std::string& dir) : root(nullptr, "Local Folders", dir) {}

  mbox_folder& add_folder(mbox_folder& parent, const std::string& name) {
    // A child's filename is its parent's filename, "/" and the name; the folders are owned through
    // unique_ptr, so the references returned stay valid as the vector grows.
    folders.push_back(std::make_unique<mbox_folder>(&parent, name, parent.filename + "/" + name));
    add_to_ancestors(&parent, folders.back().get());
    return *folders.back();
  }

  // Every message gets a sender and subject derived from its id, a size of 1000 and 20 lines;
  // deleted messages get the other status string and are also listed in the folder's deleted list.
  static mbox_message& add_message(mbox_folder& folder, const std::string& id, const std::string& date = "",
                                   bool deleted = false) {
    auto m = std::make_unique<mbox_message>(&folder);
    m->message_id = id;
    m->date = date;
    m->from = "sender-" + id;
    m->subject = "subject " + id;
    m->status = deleted ? "0009" : "0001";
    m->size = 1000;
    m->linecount = 20;
    // The first part, with no parent part, is the message's own body; add_attachment hangs every
    // attachment under it, so it must exist before any attachment is added.
    m->parts.push_back(std::make_unique<message_part>(m.get(), nullptr));
    folder.messages.push_back(std::move(m));
    mbox_message& added = *folder.messages.back();
    if (deleted) folder.deleted.push_back(&added);
    return added;
  }

  static message_part& add_attachment(mbox_message& message, const std::string& name, std::int64_t size) {
    message.parts.push_back(std::make_unique<message_part>(&message, message.parts.front().get()));
    message_part& part = *message.parts.back();
    part.filename = name;
    part.size = size;
    // One line per 76 bytes, plus one: a 300-byte part has 300 / 76 + 1 = 4 lines, the value the
    // attachments test reads back.
    part.linecount = size / 76 + 1;
    message.attachments.push_back(&part);
    return part;
  }

  mbox_folder root;
  std::vector<std::unique_ptr<mbox_folder>> folders;
};

// Runs `answer` inside the dialog's modal loop, once, the next time the
// dialog is filled; `answer` must close it.
void when_shown(select_window& dialog, std::function<void(select_window&)> answer) {
  // The connection is kept in a shared_ptr that the lambda holds, so the handler can disconnect
  // itself on its first call; the answer therefore runs once, and each later fill of the same
  // dialog needs another when_shown.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&dialog, &select_window::about_to_choose, &dialog, [&dialog, connection, answer] {
    QObject::disconnect(*connection);
    // about_to_choose is emitted before the modal loop is running; queuing the answer with a zero
    // timer makes it run inside exec(), when the dialog is visible and can be closed.
    QTimer::singleShot(0, &dialog, [&dialog, answer] {
      QVERIFY(dialog.isVisible());
      answer(dialog);
      // Whatever the answer did, never leave the test hanging in exec().
      if (dialog.isVisible()) dialog.reject();
    });
  });
}

void click_header(select_window& dialog, int column) {
  QHeaderView* header = child<QTableView>(dialog, "grid_main")->horizontalHeader();
  // Clicks the middle of the column's section in the header viewport; sectionViewportPosition
  // already allows for any horizontal scrolling.
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Toggles the check box of a display row the way a keyboard user does.
void toggle_row(select_window& dialog, int row) {
  // The grid needs focus and a current index in the select column before Space toggles that row's
  // check box.
  child<QTableView>(dialog, "grid_main")->setFocus();
  child<QTableView>(dialog, "grid_main")->setCurrentIndex(dialog.model().index(row, select_model::COL_SELECT));
  QTest::keyClick(child<QTableView>(dialog, "grid_main"), Qt::Key_Space);
}

// Clicks a display row's check box with the mouse.
void click_check_box(select_window& dialog, int row) {
  // The click has to land on the check indicator itself, so its rectangle is computed by the
  // grid's style from an option built for that cell, and the click goes to the centre of it.
  const QModelIndex index = dialog.model().index(row, select_model::COL_SELECT);
  QStyleOptionViewItem option;
  option.initFrom(child<QTableView>(dialog, "grid_main")->viewport());
  option.rect = child<QTableView>(dialog, "grid_main")->visualRect(index);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box =
      child<QTableView>(dialog, "grid_main")
          ->style()
          ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, child<QTableView>(dialog, "grid_main"));
  QTest::mouseClick(child<QTableView>(dialog, "grid_main")->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
}

// Ticks in display order, after any sort, as 1 or 0, so expected vectors are read top to bottom as
// the user sees them.
std::vector<int> display_ticks(const select_model& model) {
  std::vector<int> ticks;
  for (int r = 0; r < model.rowCount(); ++r) ticks.push_back(model.ticked(r) ? 1 : 0);
  return ticks;
}

std::vector<std::string> column_texts(const select_model& model, int column) {
  std::vector<std::string> texts;
  for (int r = 0; r < model.rowCount(); ++r) texts.push_back(model.text(r, column).toStdString());
  return texts;
}

class scoped_tz {
 public:
  // TZ is set for the lifetime of the object and tzset makes the C library read it, so date
  // conversions in a test do not depend on the machine's zone.
  explicit scoped_tz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~scoped_tz() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set, in which case the destructor unsets it instead of restoring a
  // value.
  std::optional<std::string> old_;
};

}  // namespace

class f_select_test : public QObject {
  Q_OBJECT

 private slots:
  // A fresh test environment per test function; the fixture stores take their root directory from
  // it.
  void init() { env_ = std::make_unique<testing::scoped_test_env>(); }
  void cleanup() { env_.reset(); }

  void recover_ticks_only_what_the_user_ticked();
  void recover_cancel_and_nothing_to_choose();
  void attachments_mark_parts_and_their_messages();
  void attachments_cancel_and_nothing_to_choose();
  void keep_initial_ticks_and_red_separators();
  void keep_check_all_uncheck_all_and_empty_first_id();
  void keep_groups_show_id_and_why_and_check_first_keeps_other_content();
  void keep_after_date_sort_applies_each_row_to_its_own_message();
  void check_first_follows_display_order_after_date_sort();
  void number_columns_sort_by_value_and_text_columns_by_text();
  void date_sort_trace_only_at_debug_level_3();
  void fit_column_width_rules_data();
  void fit_column_width_rules();
  void fitted_columns_fill_the_grid_and_show_titles();
  void forders_too_large_box();
  void tab_order_follows_the_buttons();

 private:
  std::unique_ptr<testing::scoped_test_env> env_;
};

// Both deleted messages start with selected set; the recover entry must clear them and select only
// the message the user ticks.
void f_select_test::recover_ticks_only_what_the_user_ticked() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  mbox_folder& sub = store.add_folder(inbox, "Archive");
  fixture_store::add_message(inbox, "live");
  mbox_message& d1 = fixture_store::add_message(sub, "d1", "", true);
  mbox_message& d2 = fixture_store::add_message(sub, "d2", "", true);
  d1.selected = d2.selected = true;  // left over from an earlier run

  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    QCOMPARE(d.windowTitle(), QString("Select messages to recover"));
    QVERIFY(child<QPushButton>(d, "button_check_first")->isHidden());
    QVERIFY(!child<QPushButton>(d, "button_check_first")->isEnabled());
    const select_model& m = d.model();
    // recursive is true, so the deleted messages of Archive are listed; the live message in Inbox
    // is not, because only deleted messages are offered for recovery.
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(m.headerData(4, Qt::Horizontal).toString(), QString("Subject"));
    // Deleted messages only in the subfolder: the rows name the subfolder.
    QCOMPARE(m.text(0, select_model::COL_FOLDER), QString("Local Folders/Inbox/Archive"));
    QCOMPARE(m.text(0, select_model::COL_SIZE), QString("1000 bytes"));
    QCOMPARE(display_ticks(m), (std::vector<int>{0, 0}));
    // Row 1 is d2, so after OK d2 alone is selected and the count is 1.
    toggle_row(d, 1);
    QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
  });
  QCOMPARE(dialog.select_messages_to_recover(inbox, true), choice_result::chosen(1));
  QVERIFY(!d1.selected);
  QVERIFY(d2.selected);
  QCOMPARE(log.full_log(),
           (std::vector<std::string>{"Promting user to select messages to recover...", "1 messages selected."}));
}

void f_select_test::recover_cancel_and_nothing_to_choose() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  mbox_folder& sub = store.add_folder(inbox, "Archive");
  fixture_store::add_message(inbox, "live");
  mbox_message& d1 = fixture_store::add_message(sub, "d1", "", true);

  testing::recording_reporter log;
  select_window dialog(log);
  // Not recursive: the deleted message of the subfolder is out of reach.
  bool shown = false;
  // This handler only records whether the dialog was filled, and rejects it if it was, so the test
  // cannot block when the entry shows a dialog it should not.
  connect(&dialog, &select_window::about_to_choose, &dialog, [&] {
    shown = true;
    QTimer::singleShot(0, &dialog, &QDialog::reject);
  });
  // Not recursive and no deleted message in Inbox itself: the entry returns nothing_to_choose
  // without filling the dialog and logs "No deleted messages".
  QCOMPARE(dialog.select_messages_to_recover(inbox, false), choice_result::nothing_to_choose());
  QVERIFY(!shown);
  QCOMPARE(log.full_log(),
           (std::vector<std::string>{"Promting user to select messages to recover...", "No deleted messages"}));

  // Cancel after ticking: nothing is written back, no count line.
  QObject::disconnect(&dialog, &select_window::about_to_choose, nullptr, nullptr);
  when_shown(dialog, [](select_window& d) {
    child<QPushButton>(d, "button_check_all")->click();
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  // Check all, then Escape: the entry returns cancelled, the ticks are not written back to d1, and
  // no count line follows the prompt line.
  QCOMPARE(dialog.select_messages_to_recover(inbox, true), choice_result::cancelled());
  QVERIFY(!d1.selected);
  QCOMPARE(log.full_log().back(), std::string("Promting user to select messages to recover..."));
}

// m1 has two attachments, the deleted message gone has one, m2 has one; only a.pdf, b.txt and
// d.png from live messages become rows.
void f_select_test::attachments_mark_parts_and_their_messages() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  mbox_message& m1 = fixture_store::add_message(inbox, "m1", "Tue, 15 Nov 1994 08:12:31 +0000");
  message_part& a = fixture_store::add_attachment(m1, "a.pdf", 5242880);
  message_part& b = fixture_store::add_attachment(m1, "b.txt", 300);
  mbox_message& gone = fixture_store::add_message(inbox, "gone", "", true);
  message_part& c = fixture_store::add_attachment(gone, "c.zip", 10);
  mbox_message& m2 = fixture_store::add_message(inbox, "m2");
  message_part& d = fixture_store::add_attachment(m2, "d.png", 10239);
  // These flags are set beforehand to show that the entry clears them before filling.
  gone.selected = c.selected = m2.selected = true;  // cleared by the entry

  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& dlg) {
    QCOMPARE(dlg.windowTitle(), QString("Select attachments to delete"));
    const select_model& m = dlg.model();
    QCOMPARE(m.headerData(4, Qt::Horizontal).toString(), QString("Attachment"));
    QCOMPARE(column_texts(m, select_model::COL_TEXT), (std::vector<std::string>{"a.pdf", "b.txt", "d.png"}));
    // Size and lines are the part's, not the message's.
    QCOMPARE(column_texts(m, select_model::COL_SIZE), (std::vector<std::string>{"5.0 MiB", "300 bytes", "10 KiB"}));
    QCOMPARE(m.text(1, select_model::COL_LINES), QString("4"));
    QCOMPARE(m.text(0, select_model::COL_DATE), QString("Tue, 15 Nov 1994 08:12:31 +0000"));
    QCOMPARE(m.text(0, select_model::COL_SENDER), QString("sender-m1"));
    click_check_box(dlg, 0);
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 0, 0}));
    QTest::mouseClick(child<QPushButton>(dlg, "button_ok"), Qt::LeftButton);
  });
  // Ticking a.pdf selects that part and its message m1; the other parts and messages, including
  // those of the deleted message, end up unselected.
  QCOMPARE(dialog.select_attachments(inbox, false), choice_result::chosen(1));
  QVERIFY(a.selected);
  QVERIFY(!b.selected);
  QVERIFY(m1.selected);
  QVERIFY(!d.selected);
  QVERIFY(!m2.selected);
  QVERIFY(!gone.selected);
  QVERIFY(!c.selected);
  QCOMPARE(log.full_log(),
           (std::vector<std::string>{"Prompting user to select attachments to delete...", "1 attachments selected."}));
}

// The only attachment belongs to a deleted message, so nothing is offered, yet the flags of the
// message, its attachment and its body part are still cleared.
void f_select_test::attachments_cancel_and_nothing_to_choose() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  mbox_message& gone = fixture_store::add_message(inbox, "gone", "", true);
  message_part& c = fixture_store::add_attachment(gone, "c.zip", 10);
  gone.selected = c.selected = gone.parts.front()->selected = true;

  testing::recording_reporter log;
  select_window dialog(log);
  // Only a deleted message carries an attachment.
  QCOMPARE(dialog.select_attachments(inbox, true), choice_result::nothing_to_choose());
  QVERIFY(!gone.selected && !c.selected && !gone.parts.front()->selected);
  QCOMPARE(log.full_log(),
           (std::vector<std::string>{"Prompting user to select attachments to delete...", "No attachments"}));

  // A live message with an attachment gives one row; Check all then Cancel leaves its flags false
  // and logs the cancel line.
  mbox_message& live = fixture_store::add_message(inbox, "live");
  message_part& e = fixture_store::add_attachment(live, "e.doc", 10);
  when_shown(dialog, [](select_window& d) {
    child<QPushButton>(d, "button_check_all")->click();
    QTest::mouseClick(child<QPushButton>(d, "button_cancel"), Qt::LeftButton);
  });
  QCOMPARE(dialog.select_attachments(inbox, true), choice_result::cancelled());
  QVERIFY(!e.selected && !live.selected);
  QCOMPARE(log.full_log().back(), std::string("Attachment selection cancelled."));
}

// Ids A, A, B, A: a row is ticked when its id differs from the row above, giving 1 0 1 1, and the
// separator line sits above rows 2 and 3, where the id changes.
void f_select_test::keep_initial_ticks_and_red_separators() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  std::vector<mbox_message*> list;
  for (const char* id : {"A", "A", "B", "A"}) list.push_back(&fixture_store::add_message(inbox, id));

  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    QCOMPARE(d.windowTitle(), QString("Select the messages to keep"));
    QVERIFY(child<QPushButton>(d, "button_check_first")->isVisible());
    QVERIFY(child<QPushButton>(d, "button_ok")->isDefault());
    QVERIFY(!child<QPushButton>(d, "button_check_first")->isDefault());
    const select_model& m = d.model();
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 0, 1, 1}));
    const std::vector<bool> expected{false, false, true, true};
    // The grab is taken once, and each cell's top edge at its horizontal centre is compared with
    // the grid's text colour; the variable red is true when that pixel matches.
    QImage image = child<QTableView>(d, "grid_main")->viewport()->grab().toImage();
    for (int r = 0; r < 4; ++r) {
      QCOMPARE(m.separator_above(r), expected[static_cast<std::size_t>(r)]);
      // What the user sees: a line in the text colour along the top edge
      // of every cell of the row.
      const QColor line = child<QTableView>(d, "grid_main")->palette().color(QPalette::Text);
      for (int c = 0; c < select_model::COLUMN_COUNT; ++c) {
        const QRect cell = child<QTableView>(d, "grid_main")->visualRect(m.index(r, c));
        const bool red = image.pixelColor(cell.center().x(), cell.top()) == line;
        QVERIFY2(red == expected[static_cast<std::size_t>(r)], qPrintable(QString("row %1 column %2").arg(r).arg(c)));
      }
    }
    // The user's own ticks (row 1 too); Enter in the grid confirms them
    // as they are and never puts the proposal back.
    toggle_row(d, 1);
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 1, 1, 1}));
    QTest::keyClick(child<QTableView>(d, "grid_main"), Qt::Key_Return);
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 1, 1, 1}));
  });
  // In keep mode a ticked row is kept and selected marks the message for removal, so with all four
  // ticked nothing is selected and the count is 0.
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::chosen(0));
  QCOMPARE(std::vector<bool>({list[0]->selected, list[1]->selected, list[2]->selected, list[3]->selected}),
           (std::vector<bool>{false, false, false, false}));
  QCOMPARE(log.full_log(), (std::vector<std::string>{"Promting user to select which messages to keep...",
                                                     "4 messages selected to keep. 0 messages will be removed"}));

  // The separators are a keep-mode affair: recovery rows have none.
  for (mbox_message* m : list) inbox.deleted.push_back(m);
  when_shown(dialog, [](select_window& d) {
    QVERIFY(child<QPushButton>(d, "button_check_first")->isHidden());
    for (int r = 0; r < 4; ++r) QVERIFY(!d.model().separator_above(r));
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_recover(inbox, false), choice_result::cancelled());
}

// Ids "", "", X, X: the first row's empty id equals the empty id assumed before it, so only the X
// after the empty ids is ticked, giving 0 0 1 0.
void f_select_test::keep_check_all_uncheck_all_and_empty_first_id() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  std::vector<mbox_message*> list;
  for (const char* id : {"", "", "X", "X"}) list.push_back(&fixture_store::add_message(inbox, id));

  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    // An empty id equals the empty id before the first row.
    QCOMPARE(display_ticks(d.model()), (std::vector<int>{0, 0, 1, 0}));
    child<QPushButton>(d, "button_uncheck_all")->click();
    QCOMPARE(display_ticks(d.model()), (std::vector<int>{0, 0, 0, 0}));
    child<QPushButton>(d, "button_check_all")->click();
    QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::chosen(0));
  for (mbox_message* m : list) QVERIFY(!m->selected);
  QCOMPARE(log.full_log().back(), std::string("4 messages selected to keep. 0 messages will be removed"));

  when_shown(dialog, [](select_window& d) {
    child<QPushButton>(d, "button_uncheck_all")->click();
    // With every row unticked, accept keeps none, so all four messages are selected for removal
    // and chosen(4) is returned.
    d.accept();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::chosen(4));
  for (mbox_message* m : list) QVERIFY(m->selected);
  QCOMPARE(log.full_log().back(), std::string("0 messages selected to keep. 4 messages will be removed"));

  // Cancel: -1, no count line, the fill's cleared `selected` stays.
  const std::size_t lines = log.full_log().size();
  when_shown(dialog, [](select_window& d) { child<QPushButton>(d, "button_cancel")->click(); });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::cancelled());
  QCOMPARE(log.full_log().size(), lines + 1);
  for (mbox_message* m : list) QVERIFY(!m->selected);
  // An empty list returns nothing_to_choose and logs "No duplicate messages".
  QCOMPARE(dialog.select_messages_to_keep({}), choice_result::nothing_to_choose());
  QCOMPARE(log.full_log().back(), std::string("No duplicate messages"));
}

void f_select_test::keep_groups_show_id_and_why_and_check_first_keeps_other_content() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  // Group 0: found by content, ids differ (one has none); group 1: one id,
  // the third copy with other content.
  const auto row = [&](const char* id, int group, bool ticked, const char* note, bool different = false) {
    selection_row r = selection_row::of(&fixture_store::add_message(inbox, id));
    r.group = group;
    r.ticked = ticked;
    r.note = note;
    r.different_content = different;
    return r;
  };
  // Group 0 is rows 0 and 1 and group 1 is rows 2 to 4; the separator therefore lies only above
  // row 2, though rows 0 and 1 have different ids.
  std::vector<selection_row> rows{row("<a@x>", 0, true, "kept: in:Archive"), row("", 0, false, "same content"),
                                  row("<b@x>", 1, true, "kept: most lines"), row("<b@x>", 1, false, "same content"),
                                  row("<b@x>", 1, true, "same Message-ID, different content", true)};
  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    const select_model& m = d.model();
    QVERIFY(!child<QTableView>(d, "grid_main")->isColumnHidden(select_model::COL_MESSAGE_ID));
    QCOMPARE(m.headerData(select_model::COL_MESSAGE_ID, Qt::Horizontal).toString(), QString("ID"));
    QCOMPARE(m.headerData(select_model::COL_WHY, Qt::Horizontal).toString(), QString("Why"));
    QCOMPARE(m.text(1, select_model::COL_MESSAGE_ID), QString(""));
    // Every row of the group with other content is marked, its kept copy too.
    QCOMPARE(m.text(0, select_model::COL_WHY), QString("kept: in:Archive"));
    QCOMPARE(m.text(1, select_model::COL_WHY), QString("same content"));
    QCOMPARE(m.text(2, select_model::COL_WHY), QString::fromUtf8("\u2260 kept: most lines"));
    QCOMPARE(m.text(4, select_model::COL_WHY), QString::fromUtf8("\u2260 same Message-ID, different content"));
    // The line separates groups, not ids.
    const std::vector<bool> separators{false, false, true, false, false};
    for (int r = 0; r < 5; ++r) QCOMPARE(m.separator_above(r), separators[static_cast<std::size_t>(r)]);
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 0, 1, 0, 1}));
    child<QPushButton>(d, "button_uncheck_all")->click();
    // After Uncheck all, Check first ticks 1 0 1 0 1 again: the first row of each group and also
    // the row with different content.
    child<QPushButton>(d, "button_check_first")->click();
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 0, 1, 0, 1}));
    child<QPushButton>(d, "button_ok")->click();
  });
  // Rows 1 and 3 are unticked, so their messages are selected for removal and the count is 2.
  QCOMPARE(dialog.select_copies_to_keep(rows), choice_result::chosen(2));
  QVERIFY(!rows[0].message->selected && rows[1].message->selected && rows[3].message->selected &&
          !rows[4].message->selected);

  // Other selections have no such columns.
  fixture_store::add_message(inbox, "gone", "", true);
  when_shown(dialog, [](select_window& d) {
    QVERIFY(child<QTableView>(d, "grid_main")->isColumnHidden(select_model::COL_MESSAGE_ID));
    QVERIFY(child<QTableView>(d, "grid_main")->isColumnHidden(select_model::COL_WHY));
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_recover(inbox, false), choice_result::cancelled());
}

void f_select_test::keep_after_date_sort_applies_each_row_to_its_own_message() {
  // With TZ at UTC, 08:00 -0500 is 13:00 and sorts after 12:00 +0000 on the same day.
  scoped_tz utc("UTC0");
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  // Candidate order is latest first; one date is unreadable and sorts first.
  std::vector<mbox_message*> list{
      &fixture_store::add_message(inbox, "A", "Thu, 17 Nov 1994 08:00:00 +0000"),
      &fixture_store::add_message(inbox, "A", "Wed, 16 Nov 1994 08:00:00 +0000"),
      &fixture_store::add_message(inbox, "B", "Tue, 15 Nov 1994 08:00:00 -0500"),
      &fixture_store::add_message(inbox, "B", "Tue, 15 Nov 1994 12:00:00 +0000"),
      &fixture_store::add_message(inbox, "C", "garbage"),
  };
  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    select_model& m = d.model();
    // The first click sorts by date ascending: the unreadable date (candidate 4) first, then 15
    // Nov 12:00 (3), 15 Nov 13:00 (2), 16 Nov (1), 17 Nov (0).
    click_header(d, select_model::COL_DATE);
    QCOMPARE(child<QTableView>(d, "grid_main")->horizontalHeader()->sortIndicatorSection(),
             int(select_model::COL_DATE));
    // 12:00 GMT is before 08:00 -0500 (13:00 GMT) although its text sorts after.
    QCOMPARE(std::vector<int>(
                 {m.candidate_at(0), m.candidate_at(1), m.candidate_at(2), m.candidate_at(3), m.candidate_at(4)}),
             (std::vector<int>{4, 3, 2, 1, 0}));
    // The second click reverses the order, which here is the candidates' own order; the third
    // sorts ascending again.
    click_header(d, select_model::COL_DATE);
    QCOMPARE(m.candidate_at(0), 0);
    QCOMPARE(m.candidate_at(4), 4);
    click_header(d, select_model::COL_DATE);
    // Ticks as first filled (1 0 1 0 1 in candidate order), now shown
    // reversed. The user keeps the earlier message of each pair instead.
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 0, 1, 0, 1}));
    toggle_row(d, 1);  // 15 Nov 12:00 B: keep
    toggle_row(d, 2);  // 15 Nov 13:00 B: remove
    toggle_row(d, 3);  // 16 Nov A: keep
    toggle_row(d, 4);  // 17 Nov A: remove
    QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
  });
  // Display rows 1 to 4 are candidates 3, 2, 1, 0; after the toggles candidates 3 and 1 are kept,
  // and 2 and 0 are removed, so list[0] and list[2] are selected and the count is 2.
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::chosen(2));
  QCOMPARE(std::vector<bool>(
               {list[0]->selected, list[1]->selected, list[2]->selected, list[3]->selected, list[4]->selected}),
           (std::vector<bool>{true, false, true, false, false}));

  // The next use shows the candidates in their own order again, and the
  // direction the user left carries over to the next click on a title.
  when_shown(dialog, [](select_window& d) {
    // A new fill starts in candidate order again with no sort indicator, although the dialog
    // object is the same.
    QCOMPARE(d.model().candidate_at(0), 0);
    QCOMPARE(child<QTableView>(d, "grid_main")->horizontalHeader()->sortIndicatorSection(), -1);
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::cancelled());
}

void f_select_test::check_first_follows_display_order_after_date_sort() {
  scoped_tz utc("UTC0");
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  std::vector<mbox_message*> list{
      &fixture_store::add_message(inbox, "A", "Sat, 3 Dec 2005 10:00:00 +0000"),
      &fixture_store::add_message(inbox, "A", "Thu, 1 Dec 2005 10:00:00 +0000"),
      &fixture_store::add_message(inbox, "B", "Fri, 2 Dec 2005 10:00:00 +0000"),
      &fixture_store::add_message(inbox, "B", "Sun, 4 Dec 2005 10:00:00 +0000"),
  };
  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    select_model& m = d.model();
    QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
    // The direction carries over from earlier clicks, so the indicator is reset to ascending
    // first; the single click that follows then sorts ascending.
    if (header->sortIndicatorOrder() != Qt::AscendingOrder) header->setSortIndicator(-1, Qt::AscendingOrder);
    click_header(d, select_model::COL_DATE);
    // Display order A(1st) B(2nd) A(3rd) B(4th): every group is split.
    QCOMPARE(m.text(0, select_model::COL_DATE), QString("Thu, 1 Dec 2005 10:00:00 +0000"));
    // Display order is 1 Dec A, 2 Dec B, 3 Dec A, 4 Dec B: each row's id differs from the one
    // above, so Check first ticks all four and every row after the first has a separator.
    child<QPushButton>(d, "button_uncheck_all")->click();
    child<QPushButton>(d, "button_check_first")->click();
    QCOMPARE(display_ticks(m), (std::vector<int>{1, 1, 1, 1}));
    QVERIFY(m.separator_above(1) && m.separator_above(2) && m.separator_above(3));
    d.accept();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::chosen(0));
}

void f_select_test::number_columns_sort_by_value_and_text_columns_by_text() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  struct row_values {
    const char* id;
    const char* from;
    std::int64_t size;
    std::int64_t lines;
  };
  // Sizes of 20971520, 300, 921600 and 10239 bytes show as "20 MiB", "300 bytes", "900 KiB" and
  // "10 KiB"; sorted as text these would not come in value order.
  const row_values rows[] = {
      {"1", "bob", 20971520, 9}, {"2", "Alice", 300, 100}, {"3", "carol", 921600, 10}, {"4", "alice", 10239, 2}};
  for (const row_values& s : rows) {
    mbox_message& m = fixture_store::add_message(inbox, s.id, "", true);
    m.from = s.from;
    m.size = s.size;
    m.linecount = s.lines;
  }
  testing::recording_reporter log;
  select_window dialog(log);
  when_shown(dialog, [](select_window& d) {
    QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
    header->setSortIndicator(-1, Qt::AscendingOrder);
    const select_model& m = d.model();
    click_header(d, select_model::COL_SIZE);
    QCOMPARE(column_texts(m, select_model::COL_SIZE),
             (std::vector<std::string>{"300 bytes", "10 KiB", "900 KiB", "20 MiB"}));
    click_header(d, select_model::COL_SIZE);
    QCOMPARE(column_texts(m, select_model::COL_SIZE),
             (std::vector<std::string>{"20 MiB", "900 KiB", "10 KiB", "300 bytes"}));
    click_header(d, select_model::COL_LINES);  // the descending direction carries over
    // Lines sort by number too: 100 before 10 before 9 when descending.
    QCOMPARE(column_texts(m, select_model::COL_LINES), (std::vector<std::string>{"100", "10", "9", "2"}));
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The sender sort starts from the line order, in which Alice (100 lines) comes before alice (2
    // lines); that order survives because the two keys compare equal.
    click_header(d, select_model::COL_SENDER);
    // Letter case does not split the alphabet; equal keys keep the last order.
    QCOMPARE(column_texts(m, select_model::COL_SENDER), (std::vector<std::string>{"Alice", "alice", "bob", "carol"}));
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_recover(inbox, false), choice_result::cancelled());
}

void f_select_test::date_sort_trace_only_at_debug_level_3() {
  scoped_tz utc("UTC0");
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  fixture_store::add_message(inbox, "x", "Tue, 15 Nov 1994 08:12:31 -0500 (EST)", true);
  fixture_store::add_message(inbox, "y", "nonsense", true);
  // Run at levels 1 and 3: only at level 3 each parsed date is logged with its conversion, so the
  // log has the prompt line plus two traces there and the prompt line alone at level 1.
  for (int level : {1, 3}) {
    testing::recording_reporter log(level);
    select_window dialog(log);
    when_shown(dialog, [](select_window& d) {
      click_header(d, select_model::COL_DATE);
      click_header(d, select_model::COL_SENDER);
      d.reject();
    });
    QCOMPARE(dialog.select_messages_to_recover(inbox, false), choice_result::cancelled());
    // Under UTC, 08:12:31 -0500 converts to 13:12:31 on the same day.
    const bool traced = log.has_line("Tue, 15 Nov 1994 08:12:31 -0500 (EST) -> 1994_11_15 13:12:31");
    QCOMPARE(traced, level == 3);
    QCOMPARE(log.has_line("nonsense -> 1899_12_30 00:00:00"), level == 3);
    QCOMPARE(log.full_log().size(), level == 3 ? 3u : 1u);
  }
}

// Each row gives cell widths, the title width and the grid width; in every row the expected result
// is the chosen width plus 5, for example widest cell 30 gives 35, and with no rows the title 40
// gives 45.
void f_select_test::fit_column_width_rules_data() {
  QTest::addColumn<std::vector<int>>("cells");
  QTest::addColumn<int>("title");
  QTest::addColumn<int>("grid");
  QTest::addColumn<int>("width");
  QTest::newRow("widest cell") << std::vector<int>{10, 20, 30} << 5 << 1000 << 35;
  // Average 57 (integer division), so one long cell is cut to 171.
  QTest::newRow("three times the average") << std::vector<int>{10, 10, 10, 200} << 5 << 1000 << 176;
  // Half of a 601-pixel grid is 300, which caps both 400-pixel cells: 300 + 5 = 305; in the next
  // row a 320-pixel title is above that cap and gives 325.
  QTest::newRow("half the grid") << std::vector<int>{400, 400} << 5 << 601 << 305;
  QTest::newRow("title wins over all") << std::vector<int>{400, 400} << 320 << 601 << 325;
  QTest::newRow("title wider than cells") << std::vector<int>{10, 12} << 50 << 1000 << 55;
  QTest::newRow("no rows") << std::vector<int>{} << 40 << 1000 << 45;
}

void f_select_test::fit_column_width_rules() {
  QFETCH(std::vector<int>, cells);
  QFETCH(int, title);
  QFETCH(int, grid);
  QFETCH(int, width);
  QCOMPARE(fit_column_width(cells, title, grid), width);
}

void f_select_test::fitted_columns_fill_the_grid_and_show_titles() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  std::vector<mbox_message*> list{&fixture_store::add_message(inbox, "A"), &fixture_store::add_message(inbox, "A")};
  testing::recording_reporter log;
  select_window dialog(log);

  // Short texts: every title readable, and the spare room shared out so
  // that the columns end at the grid's right edge.
  when_shown(dialog, [](select_window& d) {
    QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
    const QFontMetrics fm(header->font());
    int total = 0;
    for (int c = 0; c < select_model::COLUMN_COUNT; ++c) {
      const QString title = d.model().headerData(c, Qt::Horizontal).toString();
      QVERIFY2(header->sectionSize(c) > fm.horizontalAdvance(title), qPrintable(title));
      total += header->sectionSize(c);
    }
    const int room = child<QTableView>(d, "grid_main")->viewport()->width();
    // The columns must fit the viewport and fall short of it by fewer pixels than there are
    // columns, so at most a rounding pixel per column is left over.
    QVERIFY2(total <= room && total > room - select_model::COLUMN_COUNT,
             qPrintable(QString("columns %1, room %2").arg(total).arg(room)));
    QCOMPARE(d.size(), QSize(676, 527));
    QCOMPARE(child<QTableView>(d, "grid_main")->geometry(), QRect(16, 8, 640, 464));
    QCOMPARE(child<QPushButton>(d, "button_ok")->geometry(), QRect(504, 484, 75, 30));
    QCOMPARE(child<QPushButton>(d, "button_check_first")->geometry(), QRect(256, 484, 111, 30));
    // Resizing keeps the anchors.
    d.resize(800, 600);
    QCOMPARE(child<QTableView>(d, "grid_main")->geometry(), QRect(16, 8, 764, 537));
    QCOMPARE(child<QPushButton>(d, "button_cancel")->geometry(), QRect(707, 557, 75, 30));
    QCOMPARE(child<QPushButton>(d, "button_check_all")->geometry(), QRect(16, 557, 112, 30));
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::cancelled());
  // The size the user left is kept by the dialog object and used by its next fill.
  QCOMPARE(dialog.size(), QSize(800, 600));  // kept for the next use

  // A sender and a subject far wider than the grid: the dialog grows as far
  // as the screen allows, and the long text columns give up width so that
  // subject, size and lines are all in view without scrolling sideways.
  dialog.resize(676, 527);
  list[0]->subject = std::string(400, 'W');
  list[0]->from = std::string(400, 'W');
  list[0]->subject += " end";
  when_shown(dialog, [](select_window& d) {
    const int screen = d.screen()->availableGeometry().width();
    // The dialog must widen beyond 676, unless nine tenths of the screen's available width is
    // already no wider than that, and never exceed the larger of those two widths.
    QVERIFY2(d.width() > 676 || screen * 9 / 10 <= 676, qPrintable(QString::number(d.width())));
    QVERIFY(d.width() <= std::max(676, screen * 9 / 10));
    QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
    const int end = header->sectionPosition(select_model::COL_LINES) + header->sectionSize(select_model::COL_LINES);
    QVERIFY2(end <= child<QTableView>(d, "grid_main")->viewport()->width(),
             qPrintable(QString("columns end at %1, viewport %2")
                            .arg(end)
                            .arg(child<QTableView>(d, "grid_main")->viewport()->width())));
    QVERIFY(!child<QTableView>(d, "grid_main")->horizontalScrollBar()->isVisible());
    // The subject column keeps more than 60 pixels, and size, lines and date keep room for their
    // titles, while the lines column ends inside the viewport.
    QVERIFY(header->sectionSize(select_model::COL_TEXT) > 60);
    for (int c : {select_model::COL_SIZE, select_model::COL_LINES, select_model::COL_DATE}) {
      const QString title = d.model().headerData(c, Qt::Horizontal).toString();
      QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(title), qPrintable(title));
    }
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::cancelled());
}

// Tab goes where the eye reads: the grid, then the buttons left to right;
// OK answers Enter.
void f_select_test::tab_order_follows_the_buttons() {
  fixture_store store(env_->dir());
  mbox_folder& inbox = store.add_folder(store.root, "Inbox");
  std::vector<mbox_message*> list{&fixture_store::add_message(inbox, "A"), &fixture_store::add_message(inbox, "A")};
  testing::recording_reporter log;
  select_window dialog(log);
  QStringList order;
  when_shown(dialog, [&](select_window& d) {
    QApplication::setActiveWindow(&d);
    QWidget* at = child<QTableView>(d, "grid_main");
    at->setFocus();
    // Six focus names are recorded, starting at the grid, each Tab moving on from whatever widget
    // has focus at that moment.
    for (int i = 0; i < 6; ++i) {
      order << QApplication::focusWidget()->objectName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    d.reject();
  });
  QCOMPARE(dialog.select_messages_to_keep(list), choice_result::cancelled());
  QCOMPARE(order, (QStringList{"grid_main", "button_check_all", "button_uncheck_all", "button_check_first", "button_ok",
                               "button_cancel"}));
}

void f_select_test::forders_too_large_box() {
  testing::recording_reporter log;
  QWidget owner;
  // The dialog is given an owner, and the message box it opens must be parented to that owner.
  select_window dialog(log, &owner);
  for (auto button : {QMessageBox::Ok, QMessageBox::Cancel}) {
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool both_buttons = false;
    QWidget* parent = nullptr;
    // The timer is queued before the call, so it fires inside the message box's modal loop, reads
    // its title, text, icon, parent and buttons, and clicks the button of this pass;
    // confirm_uncompressed_backup returns true only for OK.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      parent = box->parentWidget();
      both_buttons = box->button(QMessageBox::Ok) && box->button(QMessageBox::Cancel);
      box->button(button)->click();
    });
    QCOMPARE(dialog.confirm_uncompressed_backup(), button == QMessageBox::Ok);
    QCOMPARE(title, QString("Folders too large"));
    QCOMPARE(text, QString("The selected folders are too large to compress. They will be backed-up uncompressed."));
    QCOMPARE(icon, QMessageBox::Information);
    QVERIFY(both_buttons);
    QCOMPARE(parent, &owner);
  }
}

QTEST_MAIN(f_select_test)
#include "f_select_test.moc"
