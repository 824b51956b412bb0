// Undelete, duplicate removal and attachment removal started from the
// Operations menu on a store in a temporary profile, the selection dialog
// answered as a user would, and the folder files checked afterwards.

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/select_model.h"
#include "shell_fixtures.h"
#include "test_application.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::list_names;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

// Each test builds this fixture; the window is shown at once so the tree has a laid-out viewport
// whose item rectangles a mouse click can hit.
struct application : quorvane::testing::test_application {
  application() { main.show(); }

  // Selects the folder, then runs the menu item; `answer` gets the dialog.
  void run(const QString& folder, bool recursive, const QString& item, std::function<void(select_window&)> answer) {
    // The store root is the tree's first top-level item, and only its direct children are
    // searched, so `folder` must name a top-level folder; with two children of the same name the
    // last one wins.
    QTreeWidgetItem* root = child<QTreeWidget>(main, "tv_main")->topLevelItem(0);
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < root->childCount(); ++i)
      if (root->child(i)->text(0) == folder) node = root->child(i);
    QVERIFY(node);
    // Scrolling first keeps the item's rectangle inside the viewport, so the click at its centre
    // lands on that row and not on another one or on empty space.
    child<QTreeWidget>(main, "tv_main")->scrollToItem(node);
    QTest::mouseClick(child<QTreeWidget>(main, "tv_main")->viewport(), Qt::LeftButton, {},
                      child<QTreeWidget>(main, "tv_main")->visualItemRect(node).center());
    // The subfolder box keeps its state between runs of one application, so every run sets it
    // explicitly.
    child<QCheckBox>(main, "cb_subfolders")->setChecked(recursive);
    // Cleared before each run so a dialog answered in an earlier run cannot make this one pass.
    answered = false;
    // Every modal widget passes through here: only a select_window is handed to `answer`, and any
    // modal still visible afterwards is rejected, so no question leaves the run waiting.
    when_modal([this, answer](QWidget* w) {
      auto* dialog = qobject_cast<select_window*>(w);
      if (dialog != nullptr) {
        answered = true;
        answer(*dialog);
      }
      if (w->isVisible()) static_cast<QDialog*>(w)->reject();
    });
    // The action is found by menu title and item text, so the test goes through the labels the
    // user sees.
    QAction* action = quorvane::testing::menu_action(main, "Operations", item);
    QVERIFY(action);
    // The checks that follow rely on trigger returning only once the run has ended.
    action->trigger();
    QVERIFY(answered);
    // The run counts as done whether the dialog was confirmed or cancelled; OK then dismisses the
    // progress window before the next run.
    QCOMPARE(progress.progress_state(), int(PROGRESS_DONE));
    child<QPushButton>(progress, "button_ok")->click();
  }

  bool answered = false;
};

// The display row whose cell in `column` reads `text`, or -1.
int row_of(const select_model& model, int column, const QString& text) {
  for (int r = 0; r < model.rowCount(); ++r)
    if (model.text(r, column) == text) return r;
  return -1;
}

// Looking a row up by its text rather than by index keeps a tick on the intended message after a
// sort; a missing text fails with the text as message.
void set_tick(select_model& model, const QString& subject, bool ticked, int column = select_model::COL_TEXT) {
  const int row = row_of(model, column, subject);
  QVERIFY2(row >= 0, qPrintable(subject));
  // Writing Qt::Checked through CheckStateRole on the select column is what a click on that row's
  // checkbox would write.
  model.setData(model.index(row, select_model::COL_SELECT), ticked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// An mbox entry: a "From - " separator, the given status, id and date, then `body_lines` lines,
// for example 3 gives "body of x long 0" to "body of x long 2", and a closing blank line.
std::string message(const std::string& id, const std::string& subject, const std::string& status,
                    const std::string& date, int body_lines = 1) {
  std::string text = "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: " + status +
                     "\nFrom: Ann <ann@example.org>\nDate: " + date + "\nMessage-ID: <" + id +
                     "@example.org>\nSubject: " + subject + "\n\n";
  for (int i = 0; i < body_lines; ++i) text += "body of " + subject + " " + std::to_string(i) + "\n";
  return text + "\n";
}

// The text of the message whose Subject line is `subject`, from its
// separator line to the next one.
std::string message_in(const std::string& file, const std::string& subject) {
  // Searches back from the Subject line to its separator and forward to the next "\nFrom - "; for
  // the last message the text runs to the end of the file, and an absent subject yields an empty
  // string.
  const std::size_t at = file.find("Subject: " + subject + "\n");
  if (at == std::string::npos) return {};
  const std::size_t begin = file.rfind("From - ", at);
  const std::size_t end = file.find("\nFrom - ", at);
  // The length end + 1 - begin keeps the newline before the next separator: with begin 100 and end
  // 180, 81 characters are taken.
  return file.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

}  // namespace

class SelectEndToEndTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  // Three messages, of which two carry other status values than "kept"; only those two appear in
  // the dialog.
  void undeleteRecoversOnlyTheTickedMessage() {
    const std::string local = make_profile(*env);
    const std::string inbox = message("k", "kept", "0001", "Mon, 1 Jan 2024 00:00:00 +0000") +
                              message("d1", "first gone", "0009", "Tue, 2 Jan 2024 00:00:00 +0000") +
                              message("d2", "second gone", "000b", "Wed, 3 Jan 2024 00:00:00 +0000");
    write_file(local + "Inbox", inbox);
    application app;

    // Cancelled: nothing is created.
    app.run("Inbox", false, "Recover deleted messages", [](select_window& d) {
      QCOMPARE(d.model().rowCount(), 2);
      child<QPushButton>(d, "button_check_all")->click();
      QTest::mouseClick(child<QPushButton>(d, "button_cancel"), Qt::LeftButton);
    });
    QVERIFY(app.logged("No files were recovered"));
    // Beside the window's own mark on the store it shows.
    QCOMPARE(list_names(local), (std::vector<std::string>{window_presence::file_name, "Inbox"}));

    app.run("Inbox", false, "Recover deleted messages", [](select_window& d) {
      QCOMPARE(d.windowTitle(), QString("Select messages to recover"));
      QCOMPARE(d.model().rowCount(), 2);
      QCOMPARE(d.model().text(0, select_model::COL_FOLDER), QString("Local Folders/Inbox"));
      set_tick(d.model(), "second gone", true);
      QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
    });
    QVERIFY(app.logged("1 messages selected."));
    QVERIFY(app.logged("Recovered 1 files"));
    QCOMPARE(read_file(local + "Inbox"), inbox);  // recovery never touches the folder
    // A recovery writes one new file under Inbox.sbd holding only the ticked message.
    const auto made = list_names(local + "Inbox.sbd");
    QCOMPARE(made.size(), std::size_t{1});
    const std::string recovered = read_file(local + "Inbox.sbd/" + made[0]);
    QVERIFY(recovered.find("Subject: second gone\n") != std::string::npos);
    QVERIFY(recovered.find("X-Mozilla-Status: 0003\n") != std::string::npos);
    QVERIFY(recovered.find("first gone") == std::string::npos);
    QVERIFY(recovered.find("Subject: kept") == std::string::npos);
  }

  // Two copies of id x, two of id y and one z; x long has three body lines, so it has the most
  // lines of its group.
  void duplicateRemovalMarksTheUntickedCopies() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", message("x", "x long", "0001", "Fri, 5 Jan 2024 00:00:00 +0000", 3) +
                                    message("y", "y one", "0001", "Tue, 2 Jan 2024 00:00:00 +0000") +
                                    message("x", "x short", "0001", "Mon, 1 Jan 2024 00:00:00 +0000") +
                                    message("y", "y two", "0001", "Wed, 3 Jan 2024 00:00:00 +0000") +
                                    message("z", "z single", "0001", "Thu, 4 Jan 2024 00:00:00 +0000"));
    application app;
    app.run("Inbox", false, "Find duplicates", [](select_window& d) {
      select_model& m = d.model();
      QCOMPARE(d.windowTitle(), QString("Select the messages to keep"));
      QCOMPARE(m.rowCount(), 4);  // the single z is no candidate
      // The copies of one id differ in subject and date: other content, so
      // every row stays ticked and says why; the user decides.
      QVERIFY(m.ticked(row_of(m, select_model::COL_TEXT, "x long")));
      QVERIFY(m.ticked(row_of(m, select_model::COL_TEXT, "x short")));
      QCOMPARE(m.text(row_of(m, select_model::COL_TEXT, "x short"), select_model::COL_WHY),
               QString::fromUtf8("\u2260 same Message-ID, different content"));
      QCOMPARE(m.text(row_of(m, select_model::COL_TEXT, "x long"), select_model::COL_WHY),
               QString::fromUtf8("\u2260 kept: most lines"));
      // Each y counts 1 when ticked, so the sum 2 means neither y copy starts unticked.
      QCOMPARE(
          m.ticked(row_of(m, select_model::COL_TEXT, "y one")) + m.ticked(row_of(m, select_model::COL_TEXT, "y two")),
          2);
      // Sorted by date the groups interleave; the user keeps the short x
      // and the later y, whatever the display order.
      QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
      // Clicking 5 pixels inside the date header sorts by date; ascending gives x short (1 Jan), y
      // one (2 Jan), y two (3 Jan), x long (5 Jan), which puts x short at row 0.
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(select_model::COL_DATE) + 5, header->height() / 2));
      QCOMPARE(m.text(0, select_model::COL_TEXT), QString("x short"));
      set_tick(m, "x short", true);
      set_tick(m, "x long", false);
      set_tick(m, "y one", false);
      set_tick(m, "y two", true);
      QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
    });
    QVERIFY(app.logged("2 messages selected to keep. 2 messages will be removed"));
    QVERIFY(app.logged("Removed 2 duplicate messages"));
    const std::string file = read_file(local + "Inbox");
    // All five messages stay in the file; only the status of the two unticked copies changes,
    // while the kept copies and z keep 0001.
    const std::pair<const char*, const char*> expected[] = {
        {"x long", "0009"}, {"y one", "0009"}, {"x short", "0001"}, {"y two", "0001"}, {"z single", "0001"}};
    for (const auto& [subject, status] : expected) {
      const std::string text = message_in(file, subject);
      QVERIFY2(text.find(std::string("X-Mozilla-Status: ") + status + "\n") != std::string::npos, subject);
    }
  }

  // A CRLF multipart message with a text body and two attachments; only the attachments become
  // rows.
  void attachmentRemovalCutsOnlyTheTickedPart() {
    const std::string local = make_profile(*env);
    const std::string original =
        "From - Mon Jan  1 00:00:00 2024\r\n"
        "X-Mozilla-Status: 0001\r\n"
        "From: Ann <ann@example.org>\r\n"
        "Date: Mon, 1 Jan 2024 00:00:00 +0000\r\n"
        "Message-ID: <att@example.org>\r\n"
        "Subject: with files\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"BOUND\"\r\n"
        "\r\n"
        "--BOUND\r\n"
        "Content-Type: text/plain\r\n"
        "\r\n"
        "the letter itself\r\n"
        "--BOUND\r\n"
        "Content-Type: text/plain; name=\"keep.txt\"\r\n"
        "Content-Disposition: attachment; filename=\"keep.txt\"\r\n"
        "\r\n"
        "content worth keeping\r\n"
        "--BOUND\r\n"
        "Content-Type: application/octet-stream; name=\"big.bin\"\r\n"
        "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\r\n"
        "QkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJC\r\n"
        "--BOUND--\r\n"
        "\r\n";
    write_file(local + "Inbox", original);
    application app;

    // Cancelling the selection leaves the folder byte for byte as written.
    app.run("Inbox", false, "Remove attachments",
            [](select_window& d) { child<QPushButton>(d, "button_cancel")->click(); });
    QVERIFY(app.logged("Attachment selection cancelled."));
    QCOMPARE(read_file(local + "Inbox"), original);

    app.run("Inbox", false, "Remove attachments", [](select_window& d) {
      select_model& m = d.model();
      QCOMPARE(d.windowTitle(), QString("Select attachments to delete"));
      // The check-first button is hidden in attachment mode.
      QVERIFY(child<QPushButton>(d, "button_check_first")->isHidden());
      QCOMPARE(m.rowCount(), 2);
      // Sorted by size the bigger part comes last; the tick follows its part.
      QHeaderView* header = child<QTableView>(d, "grid_main")->horizontalHeader();
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                        QPoint(header->sectionViewportPosition(select_model::COL_SIZE) + 5, header->height() / 2));
      QCOMPARE(m.text(1, select_model::COL_TEXT), QString("big.bin"));
      set_tick(m, "big.bin", true);
      QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
    });
    QVERIFY(app.logged("1 attachments selected."));
    QVERIFY(app.logged("Removed 1 attachments"));
    const std::string file = read_file(local + "Inbox");
    // The body and keep.txt stay, the base64 lines of big.bin are gone, and the closing boundary
    // remains, so the multipart structure still ends correctly.
    QVERIFY(file.find("the letter itself\r\n") != std::string::npos);
    QVERIFY(file.find("content worth keeping\r\n") != std::string::npos);
    QVERIFY(file.find("QUFBQUFB") == std::string::npos);
    QVERIFY(file.find("QkJCQkJC") == std::string::npos);
    QVERIFY(file.find("--BOUND--\r\n") != std::string::npos);

    // With "Save the attachments to:" ticked the other one is saved first
    // and its place links the file.
    child<QCheckBox>(app.main, "cb_save_attachments")->setChecked(true);
    QVERIFY(child<QLineEdit>(app.main, "de_attachments_folder")->isEnabled());
    const std::string saved = env->path("saved files");
    child<QLineEdit>(app.main, "de_attachments_folder")->setText(QString::fromStdString(saved));
    QTest::qWait(1100);  // the moved-aside copy's name carries the second
    app.run("Inbox", false, "Remove attachments", [](select_window& d) {
      set_tick(d.model(), "keep.txt", true);
      QTest::mouseClick(child<QPushButton>(d, "button_ok"), Qt::LeftButton);
    });
    // The saved file sits under the save folder at the store and folder path, here "Local
    // Folders/Inbox".
    const std::string path = saved + "/Local Folders/Inbox/keep.txt";
    QVERIFY(testing::file_exists(path));
    QCOMPARE(read_file(path), std::string("content worth keeping"));
    // 21 bytes is the length of "content worth keeping": 7 + 1 + 5 + 1 + 7.
    QVERIFY(app.logged("Saved attachment [keep.txt] to " + path + " (21 bytes, identity)"));
    QVERIFY(app.logged("Saved 1 attachments (21 bytes) to " + saved));
    // Spaces in the link are percent-encoded, so "saved files" becomes "saved%20files" and "Local
    // Folders" becomes "Local%20Folders".
    QVERIFY(read_file(local + "Inbox")
                .find("X-Mozilla-External-Attachment-URL: file://" + env->path("saved%20files") +
                      "/Local%20Folders/Inbox/keep.txt\r\n") != std::string::npos);

    // Ticked without a folder: nothing runs, the user is told.
    child<QLineEdit>(app.main, "de_attachments_folder")->clear();
    const std::string before = read_file(local + "Inbox");
    QString told;
    // The message box is answered by this hook, which keeps its text and returns Ok, so no real
    // dialog is shown.
    app.main.answer_message = [&told](const QString& text) {
      told = text;
      return QMessageBox::Ok;
    };
    // The action is triggered directly, without the menu and without a selection dialog, because
    // the run must stop before reaching one.
    child<QAction>(app.main, "a_run_removeattachments")->trigger();
    QCOMPARE(told, QString("Remove attachments: choose the folder to save the attachments to"));
    // The folder is compared with its state after the saving run, so the refused run changed
    // nothing.
    QCOMPARE(read_file(local + "Inbox"), before);
  }
};

QTEST_MAIN(SelectEndToEndTest)
#include "select_end_to_end_test.moc"
