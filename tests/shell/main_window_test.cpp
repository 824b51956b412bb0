// The main window driven as a user would: start-up and settings, the
// command line, the folder tree and its labels, the pages, and whole
// operation runs started from the menus.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStatusBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include "mailbox/run/platform.h"
#include "mailbox/run/store_lock.h"
#include "shell/f_choose.h"
#include "shell/f_config.h"
#include "shell/f_edittext.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/help_window.h"
#include "shell/operation_pages.h"
#include "shell/ui_text.h"
#include "mailbox/model/mail_text.h"
#include "shell/settings.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::child_named;
using quorvane::testing::click_item;
using quorvane::testing::file_exists;
using quorvane::testing::list_names;
using quorvane::testing::make_profile;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;
using quorvane::testing::menu_action;
using quorvane::testing::status_outcome;

// Whether `wanted` appears in `log` in this order (other lines between).
bool in_order(const std::vector<std::string>& log, const std::vector<std::string>& wanted) {
  // The iterator only moves forward, and each search starts just after the previous match, so the
  // wanted lines must appear in that order. For example, log {A, B, A} with wanted {A, A} finds A
  // at 0, searches again from 1 and finds A at 2, giving true; wanted {B, A, B} finds B at 1 and A
  // at 2, then finds no B after that and fails.
  auto at = log.begin();
  for (const auto& w : wanted) {
    at = std::find(at, log.end(), w);
    if (at == log.end()) {
      // The warning names the first wanted line that was not found, so a failed QVERIFY on the
      // result shows which step of the run is missing or out of place.
      qWarning("missing in order: %s", w.c_str());
      return false;
    }
    // Stepping past the match keeps one log line from satisfying two wanted entries. The
    // compaction log has "Completed" twice, and each must match its own line.
    ++at;
  }
  return true;
}

// An mbox message with a "From -" separator line, headers, a blank line and a body, ending in a
// blank line so that messages can be joined one after another. The runs keep this one: compaction
// leaves "Subject: keep" in place.
const std::string kept_message =
    "From - Mon Jan  1 00:00:00 2024\n"
    "X-Mozilla-Status: 0001\n"
    "From: Ann <ann@example.org>\n"
    "Date: Mon, 1 Jan 2024 00:00:00 +0000\n"
    "Message-ID: <keep@example.org>\n"
    "Subject: keep\n"
    "\n"
    "kept body\n"
    "\n";
// The same shape as kept_message but with a different status header value. The runs count it as
// deleted: the compaction log reports "1 messages + 1 deleted messages", and compacting removes
// "Subject: gone".
const std::string deleted_message =
    "From - Tue Jan  2 00:00:00 2024\n"
    "X-Mozilla-Status: 0009\n"
    "From: Bob <bob@example.org>\n"
    "Date: Tue, 2 Jan 2024 00:00:00 +0000\n"
    "Message-ID: <gone@example.org>\n"
    "Subject: gone\n"
    "\n"
    "deleted body\n"
    "\n";

// Inbox (one deleted message), Inbox.sbd/Sub, Trash, and files that are
// not folders.
void fill_store(const std::string& local) {
  // The kept message comes first and the deleted one last, so a compaction has to drop the tail of
  // the file. Tests check the result by searching for "Subject: gone".
  write_file(local + "Inbox", kept_message + deleted_message);
  // Each folder gets an empty .msf index beside it. These files are not folders, so the tree
  // counts only Inbox, Sub, Trash and archive, which is the "4 subfolders" the labels expect.
  write_file(local + "Inbox.msf", "");
  // The Inbox.sbd directory holds Inbox's subfolders, so Sub appears as the only child of Inbox in
  // the tree, and "[Inbox] and 1 subfolder" follows from it.
  write_file(local + "Inbox.sbd/Sub", kept_message);
  write_file(local + "Inbox.sbd/Sub.msf", "");
  write_file(local + "Trash", "");
  write_file(local + "Trash.msf", "");
  // msgFilterRules.dat and popstate.dat are files in the store directory that must not turn into
  // folders in the tree.
  write_file(local + "msgFilterRules.dat", "");
  write_file(local + "popstate.dat", "");
  write_file(local + "filterlog.html", "");  // Thunderbird's filter log: no folder
  // An empty file with no extension and no index still counts as a folder: the tree lists
  // "archive" beside Inbox and Trash.
  write_file(local + "archive", "");
}

// Every read fails, as on a failing disk.
class failing_reads : public file_system {
 public:
  // Every read fails with errno set to EIO before returning -1, so the error text the run reports
  // carries the system's message for EIO. driverErrorIsShownAndTheRunStillEnds looks for
  // "Input/output error".
  ssize_t read(int, void*, size_t) override {
    errno = EIO;
    return -1;
  }
};

// Presses Cancel right after a rewrite has deleted the folder's index,
// that is once its new file is in place: the cancel comes too late for it.
class cancel_after_index_deleted : public file_system {
 public:
  // Set by the test to click the progress window's Cancel button. While it is empty, remove_file
  // only deletes.
  std::function<void()> press_cancel;
  // The real deletion happens first, so by the time Cancel is pressed the index is already gone
  // and the rewritten folder is in place.
  bool remove_file(const std::string& path) override {
    const bool removed = file_system::remove_file(path);
    // Compares the last 9 characters of the path with "Inbox.msf", so only Inbox's index triggers
    // the cancel and Sub.msf does not. Requiring a length above 9 leaves a bare "Inbox.msf" with
    // no directory unmatched.
    if (path.size() > 9 && path.compare(path.size() - 9, 9, "Inbox.msf") == 0 && press_cancel) press_cancel();
    // Returns the base class's result unchanged, so the run sees the same success or failure it
    // would have seen without the cancel.
    return removed;
  }
};

}  // namespace

// A Qt Test class: each private slot is one test, with init run before it and cleanup after it. A
// slot ending in _data supplies the rows for the slot of the same name without that suffix.
class MainWindowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  // Each test gets a new scoped_test_env. Tests such as startsWithTheDefaultsOnEmptySettings
  // expect no settings file, which depends on nothing being left over from
  // settingsAreWrittenAtExitAndReadBack.
  void init() { env = std::make_unique<scoped_test_env>(); }
  // Destroys the environment after each test, before the next init makes a new one.
  void cleanup() { env.reset(); }

  // A first start with no settings and no profile: every control shows its default, and the log
  // holds only the start-up lines.
  void startsWithTheDefaultsOnEmptySettings() {
    application app;
    main_window& w = app.main;
    QCOMPARE(w.windowTitle(), QString("Quorvane"));
    QVERIFY(child<QCheckBox>(w, "cb_subfolders")->isChecked());
    QVERIFY(child<QRadioButton>(w, "rb_backup_where_same")->isChecked());
    QVERIFY(!child<QRadioButton>(w, "rb_backup_where_move")->isChecked());
    // The backup directory field starts at the platform's temporary directory. It stays disabled
    // while "same" is the chosen backup place.
    QCOMPARE(child<QLineEdit>(w, "de_backup_folder")->text(), QString::fromStdString(platform::temp_dir()));
    QVERIFY(!child<QLineEdit>(w, "de_backup_folder")->isEnabled());
    // Page index 4 is the first-start page; pc_main holds 8 pages in all, the count
    // pageListAndPageTextsFit also relies on.
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 4);
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->count(), 8);
    // With no debuglevel argument the level is 1, and the first log line records it.
    QCOMPARE(app.progress.debug_level(), 1);
    QVERIFY(app.logged("debug level: 1"));
    // No profile is named on the command line or in the settings, so the lookup runs with an empty
    // name.
    QVERIFY(app.logged("Looking for selected profile \"\""));
    // No profile: only the root, which is then the selected folder.
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->topLevelItemCount(), 1);
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->topLevelItem(0)->childCount(), 0);
    // With no folders below it, the root is the selected folder, and its label carries no "and N
    // subfolders" part.
    QCOMPARE(w.selected_folder, w.tree.root);
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Local Folders]"));
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
    // The progress window stays hidden until an operation runs.
    QVERIFY(!app.progress.isVisible());
  }

  // No profile anywhere: the tree's place says so and offers a way on,
  // a directory of the user's or the sample store.
  void withoutAProfileTheTreeSaysWhatToDo() {
    // With no store, panel_no_store takes the tree's place; its buttons either pick a directory
    // through answer_directory or load the sample store.
    application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(child<QWidget>(w, "panel_no_store")->isVisible());
    QVERIFY(!child<QTreeWidget>(w, "tv_main")->isVisible());
    QVERIFY(child<QLabel>(w, "label_no_store")->text().startsWith("No Thunderbird profile was found"));

    // Cancelled: nothing changes.
    w.answer_directory = [] { return QString(); };
    child<QPushButton>(w, "sb_choose_store")->click();
    QVERIFY(child<QWidget>(w, "panel_no_store")->isVisible());

    // A directory name with a space in it, holding a single folder file, is enough for the tree to
    // show Inbox under the root.
    const std::string store = env->path("my store");
    write_file(store + "/Inbox", kept_message);
    // The lambda captures store by reference. That works because store outlives every call made
    // during this test.
    w.answer_directory = [&] { return QString::fromStdString(store); };
    child<QPushButton>(w, "sb_choose_store")->click();
    QVERIFY(!child<QWidget>(w, "panel_no_store")->isVisible());
    QVERIFY(child<QTreeWidget>(w, "tv_main")->isVisible());
    QTreeWidgetItem* root = child<QTreeWidget>(w, "tv_main")->topLevelItem(0);
    QVERIFY(root != nullptr && child_named(root, "Inbox") != nullptr);
    // store_dir_of returns the chosen directory with a trailing slash added.
    QCOMPARE(w.store_dir_of(w.selected_folder), store + "/");

    // The sample store, from a fresh start.
    application fresh;
    fresh.main.show();
    QVERIFY(child<QWidget>(fresh.main, "panel_no_store")->isVisible());
    // The sample-store button sets demo_mode and fills the tree with the sample folders.
    child<QPushButton>(fresh.main, "sb_sample_store")->click();
    QVERIFY(!child<QWidget>(fresh.main, "panel_no_store")->isVisible());
    QVERIFY(fresh.main.demo_mode);
    QVERIFY(child<QTreeWidget>(fresh.main, "tv_main")->topLevelItem(0)->childCount() > 0);
  }

  void settingsAreWrittenAtExitAndReadBack() {
    // The profile is named "work", and settings written at exit must record that name.
    const std::string local = make_profile(*env, "work");
    fill_store(local);
    {
      application app;
      QCOMPARE(app.main.lookup.profile_name, std::string("work"));
      child<QCheckBox>(app.main, "cb_subfolders")->setChecked(false);
      // Choosing "move" enables the directory field, which starts disabled.
      child<QRadioButton>(app.main, "rb_backup_where_move")->click();
      QVERIFY(child<QLineEdit>(app.main, "de_backup_folder")->isEnabled());
      child<QLineEdit>(app.main, "de_backup_folder")->setText("/srv/backups/");
      // backup_verify and save_attachments both start unticked. The attachments field is enabled
      // only while its box is ticked.
      QVERIFY(!child<QCheckBox>(app.main, "cb_backup_verify")->isChecked());
      child<QCheckBox>(app.main, "cb_backup_verify")->setChecked(true);
      QVERIFY(!child<QCheckBox>(app.main, "cb_save_attachments")->isChecked());
      QVERIFY(!child<QLineEdit>(app.main, "de_attachments_folder")->isEnabled());
      child<QCheckBox>(app.main, "cb_save_attachments")->setChecked(true);
      QVERIFY(child<QLineEdit>(app.main, "de_attachments_folder")->isEnabled());
      child<QLineEdit>(app.main, "de_attachments_folder")->setText("/srv/attachments");
      // shutdown writes the settings file. It is called here because the file is read right after
      // this block.
      app.main.shutdown();
    }
    const std::string ini = read_file(shell::settings_file().toStdString());
    // The settings come out as one [setup] group with its keys in alphabetical order. Ticked boxes
    // are written as -1 and unticked ones as 0, "move" as backup_where=1, and the account as
    // server2. The search is for a substring, so other groups may come before or after the block.
    QVERIFY2(ini.find("[setup]\naccount=server2\nattachments_folder=/srv/attachments\nbackup_folder=/srv/backups/\n"
                      "backup_verify=-1\nbackup_where=1\nfolder=\nsave_attachments=-1\nsubfolders="
                      "0\nthunderbirdprofile=work\n") != std::string::npos,
             ini.c_str());
    {
      application app;
      QVERIFY(!child<QCheckBox>(app.main, "cb_subfolders")->isChecked());
      QVERIFY(child<QRadioButton>(app.main, "rb_backup_where_move")->isChecked());
      QCOMPARE(child<QLineEdit>(app.main, "de_backup_folder")->text(), QString("/srv/backups/"));
      QVERIFY(child<QCheckBox>(app.main, "cb_backup_verify")->isChecked());
      QVERIFY(child<QCheckBox>(app.main, "cb_save_attachments")->isChecked());
      QVERIFY(child<QLineEdit>(app.main, "de_attachments_folder")->isEnabled());
      QCOMPARE(child<QLineEdit>(app.main, "de_attachments_folder")->text(), QString("/srv/attachments"));
      QVERIFY(app.logged("Looking for selected profile \"work\""));
    }
    // A value neither button stands for selects neither.
    write_file(shell::settings_file().toStdString(), "[setup]\nbackup_where=7\nsubfolders=-1\n");
    {
      application app;
      QVERIFY(!child<QRadioButton>(app.main, "rb_backup_where_same")->isChecked());
      QVERIFY(!child<QRadioButton>(app.main, "rb_backup_where_move")->isChecked());
      // With neither button chosen, the directory field stays disabled, as it does for "same".
      QVERIFY(!child<QLineEdit>(app.main, "de_backup_folder")->isEnabled());
      QVERIFY(child<QCheckBox>(app.main, "cb_subfolders")->isChecked());
      app.main.shutdown();
    }
    // After a start where neither button was chosen, the settings file still gets backup_where=1
    // written at exit.
    QVERIFY(read_file(shell::settings_file().toStdString()).find("backup_where=1\n") != std::string::npos);
  }

  // The window opens where and as the user left it: size, page, splitter.
  void windowPlacePageAndSplitterAreRemembered() {
    QSize size;
    QList<int> sizes;
    {
      application app;
      // The page index with no settings, before anything is remembered.
      QCOMPARE(child<QStackedWidget>(app.main, "pc_main")->currentIndex(), 4);  // first start: Compact
      app.main.show();
      // Growing the window by 60x40 makes its size differ from the default, so matching it after
      // the restart shows that the size was remembered and not simply recomputed.
      app.main.resize(app.main.size() + QSize(60, 40));
      // Index 2 differs from the first-start page 4.
      child<QStackedWidget>(app.main, "pc_main")->setCurrentIndex(2);
      // The first pane gets 300 pixels and the second gets the rest, minus the handle, so the
      // sizes add up to the splitter's width. Otherwise the splitter would adjust them itself.
      child<QSplitter>(app.main, "splitter_main")
          ->setSizes({300, child<QSplitter>(app.main, "splitter_main")->width() - 300 -
                               child<QSplitter>(app.main, "splitter_main")->handleWidth()});
      // The sizes are recorded as the splitter actually set them, not as requested, because that
      // is what the restarted window must reproduce.
      size = app.main.size();
      sizes = child<QSplitter>(app.main, "splitter_main")->sizes();
      app.main.shutdown();
    }
    application app;
    app.main.show();
    QCOMPARE(child<QStackedWidget>(app.main, "pc_main")->currentIndex(), 2);
    QCOMPARE(app.main.size(), size);
    QCOMPARE(child<QSplitter>(app.main, "splitter_main")->sizes(), sizes);
  }

  void commandLineParameters() {
    // One command-line case: the arguments, the debug level expected, and the profile name
    // expected in lookup.profile_name.
    struct row {
      std::vector<std::string> args;
      int level;
      std::string wanted;  // profile asked for ("" = none)
    };
    // Both "debuglevel" and "profile" are recognised with or without a leading dash, and with two
    // debuglevel arguments the last one wins. debuglevel9 and debuglevel-7 both give 3, while
    // debuglevel-2147483648 gives 0. The profile rows show the name as the argument with "profile"
    // taken out wherever it stands: -profileWork gives -Work, and C:\profiles\x gives C:\s\x.
    const row table[] = {
        {{}, 1, ""},
        {{"debuglevel2"}, 2, ""},
        {{"-debuglevel3"}, 3, ""},
        {{"debuglevel9"}, 3, ""},
        {{"debuglevel-7"}, 3, ""},
        {{"-debuglevel2"}, 2, ""},
        {{"debuglevel1", "debuglevel3"}, 3, ""},
        {{"debuglevel-2147483648"}, 0, ""},
        {{"debuglevel=2"}, 1, ""},  // not a number: ignored
        {{"profileWork"}, 1, "Work"},
        {{"profileMy Mail"}, 1, "My Mail"},
        {{"-profileWork"}, 1, "-Work"},
        {{"C:\\profiles\\x"}, 1, "C:\\s\\x"},
    };
    for (const auto& r : table) {
      // Each row starts a whole new application with its own arguments, so nothing from one row
      // reaches the next.
      application app(r.args);
      // The last argument labels a failure, because that argument decides the row.
      const std::string what = r.args.empty() ? "(none)" : r.args.back();
      QVERIFY2(app.progress.debug_level() == r.level, what.c_str());
      // No profiles.ini: the wanted name is kept as it was asked for.
      QVERIFY2(app.main.lookup.profile_name == r.wanted, what.c_str());
      // At level 0 nothing is logged at all, so the log-line checks apply only to positive levels.
      if (r.level > 0) {
        QVERIFY2(app.logged(strf("debug level: %d", r.level)), what.c_str());
        // The "set via command line" line is expected only when the first argument is one of the
        // numeric debuglevel forms. For {debuglevel1, debuglevel3} that is true, and the line must
        // show the final level, 3.
        const bool set_here =
            !r.args.empty() && r.args[0].find("debuglevel") != std::string::npos && r.args[0] != "debuglevel=2";
        QCOMPARE(app.logged(strf("Debug level = %d, set via command line parameter", r.level)), set_here);
        // Every row that names a profile must log that the name came from the command line.
        if (!r.wanted.empty())
          QVERIFY2(app.logged("profile = " + r.wanted + ", set via command line parameter"), what.c_str());
      } else {
        // At level 0 even the start-up lines are missing, so the whole log is empty.
        QVERIFY(app.progress.full_log().empty());
      }
    }
  }

  void treeAndLabelsFollowTheSelection() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->topLevelItemCount(), 1);
    QTreeWidgetItem* root = child<QTreeWidget>(w, "tv_main")->topLevelItem(0);
    // The single top-level item is the root, shown as "Local Folders", and it opens expanded.
    QCOMPARE(root->text(0), QString("Local Folders"));
    QVERIFY(root->isExpanded());
    QStringList top;
    for (int i = 0; i < root->childCount(); ++i) top << root->child(i)->text(0);
    // Siblings keep the order of folder_list (the directory's listing order).
    QStringList in_list;
    // folder_list holds the folder records in the order they were found. Only those whose parent
    // is the root are collected, to compare with the root's children on screen.
    for (const auto& f : w.tree.folder_list)
      if (f->parent == w.tree.root) in_list << QString::fromStdString(f->name);
    QCOMPARE(top, in_list);
    // QStringList::sort is case-sensitive, so capital letters sort before small ones and "archive"
    // comes last.
    top.sort();
    QCOMPARE(top, (QStringList{"Inbox", "Trash", "archive"}));
    QTreeWidgetItem* inbox = child_named(root, "Inbox");
    QCOMPARE(inbox->childCount(), 1);
    QCOMPARE(inbox->child(0)->text(0), QString("Sub"));
    // Subfolders start collapsed: Inbox has its child but is not expanded.
    QVERIFY(!inbox->isExpanded());

    // "4 subfolders" counts every folder below the root, Sub included, not only the root's three
    // direct children.
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Local Folders] and 4 subfolders"));
    QCOMPARE(child<QLabel>(w, "label_compact")->text(), QString("Compact [Local Folders] and 4 subfolders"));
    QVERIFY(app.logged("   Found 4 message folders"));

    // After the click the selection moves to Inbox. With one subfolder, the label uses "subfolder"
    // without the s.
    click_item(child<QTreeWidget>(w, "tv_main"), inbox);
    QCOMPARE(w.selected_folder->name, std::string("Inbox"));
    // Each page's label wraps the same "[Inbox] and 1 subfolder" phrase in its own wording, so one
    // selection change has to reach all eight.
    const std::pair<QLabel*, const char*> labels[] = {
        {child<QLabel>(w, "label_name"), "[Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_cleanup_msf"), "Cleanup index files in [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_cleanup_mozmsgs"), "Cleanup Windows search files in [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_undelete"), "Undelete messages in [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_backup"), "Backup messages in [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_compact"), "Compact [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_removeattachments"), "Remove attachments from [Inbox] and 1 subfolder"},
        {child<QLabel>(w, "label_duplicates"), "Remove duplicate messages in [Inbox] and 1 subfolder"},
    };
    // The loop checks every page's label, including those of pages not shown.
    for (const auto& [label, text] : labels) QCOMPARE(label->text(), QString(text));
    // Unticking subfolders removes the "and N subfolder" part from every label, and the folder
    // name stays.
    child<QCheckBox>(w, "cb_subfolders")->click();
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Inbox]"));
    QCOMPARE(child<QLabel>(w, "label_duplicates")->text(), QString("Remove duplicate messages in [Inbox]"));
  }

  void pagesAndBackupDestination() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    const std::string elsewhere = env->path("elsewhere/");
    std::filesystem::create_directories(elsewhere);
    // Counts the names in a directory that end in ".zip".
    auto zips_in = [](const std::string& dir) {
      int n = 0;
      // The length test keeps a name that is only ".zip" from counting, and it also keeps substr
      // in range.
      for (const auto& name : list_names(dir)) n += name.size() > 4 && name.substr(name.size() - 4) == ".zip";
      return n;
    };

    // Starting an operation from the menu shows that operation's page: the window leaves page 3
    // for the compaction page, 4.
    child<QStackedWidget>(w, "pc_main")->setCurrentIndex(3);
    menu_action(w, "Operations", "Compact folders")->trigger();
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 4);
    // Each run leaves the progress window waiting. OK closes it before the next operation starts.
    child<QPushButton>(app.progress, "button_ok")->click();

    // "Leave ... in messages folder" ignores the directory field.
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    // With subfolders unticked, only Inbox goes into the archive.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    child<QLineEdit>(w, "de_backup_folder")->setText(QString::fromStdString(elsewhere));
    menu_action(w, "Operations", "Backup")->trigger();
    // The backup page is index 3. Under "same", the archive goes beside the folders, so the local
    // directory gains it and the typed directory stays empty.
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 3);
    QCOMPARE(zips_in(local), 1);
    QCOMPARE(zips_in(elsewhere), 0);
    child<QPushButton>(app.progress, "button_ok")->click();

    // Choosing "move" enables the field, and its text now becomes the destination.
    child<QRadioButton>(w, "rb_backup_where_move")->click();
    QVERIFY(child<QLineEdit>(w, "de_backup_folder")->isEnabled());
    // 1100 ms rather than 1000 makes sure the clock's second has turned. Otherwise the new archive
    // could take the same name as the last one.
    QTest::qWait(1100);  // the archive's name carries the second
    child<QAction>(w, "a_run_backup")->trigger();
    QCOMPARE(zips_in(elsewhere), 1);
    child<QPushButton>(app.progress, "button_ok")->click();

    // An emptied field is an empty destination: beside the folders again.
    child<QLineEdit>(w, "de_backup_folder")->clear();
    QTest::qWait(1100);
    child<QAction>(w, "a_run_backup")->trigger();
    QCOMPARE(zips_in(local), 2);
    QCOMPARE(zips_in(elsewhere), 1);
    child<QPushButton>(app.progress, "button_ok")->click();

    // Ticked, the new archive is read back against the folder.
    QVERIFY(!app.logged("[Local Folders/Inbox] is the same as in the archive"));
    child<QCheckBox>(w, "cb_backup_verify")->setChecked(true);
    QTest::qWait(1100);
    child<QAction>(w, "a_run_backup")->trigger();
    QCOMPARE(zips_in(local), 3);
    QVERIFY(app.logged("[Local Folders/Inbox] is the same as in the archive"));
    // None of the four backups raised a message box.
    QVERIFY(app.messages.empty());  // backing up asks nothing
  }

  void compactionRunFromTheMenu() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    // The original kept by the compaction lands in the store directory, where list_names below can
    // count it.
    set_radio(child<QRadioButton>(app.config, "rb_conf_backup_same"),
              true);  // copies beside the folder, where the test finds them
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    // Only Inbox takes part in this run, as "Scanned 1 folders" in the log confirms.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);

    menu_action(w, "Operations", "Compact folders")->trigger();

    // The expected lines must match the program's log text character for character. in_order
    // allows other lines between them, such as per-message detail.
    QVERIFY(in_order(app.progress.full_log(),
                     {"Compacting folders...", "Scanning [Inbox]...",
                      "[Inbox] contains 1 messages + 1 deleted messages. Number of attachments: 0", "Completed",
                      "Scanned 1 folders, 2 messages", "Compacting [Inbox]...", "Folder [Inbox] contains 1 messages",
                      "Completed", "Sucessfully compacted 1 folders", "0 Errors!", "Compacting folders... OK"}));
    // The log ends with an empty line after the final OK.
    QCOMPARE(app.progress.full_log().back(), std::string(""));
    const std::string inbox = read_file(local + "Inbox");
    QVERIFY(inbox.find("Subject: keep\n") != std::string::npos);
    QVERIFY(inbox.find("Subject: gone") == std::string::npos);
    QCOMPARE(read_file(local + "Inbox.sbd/Sub"), kept_message);  // not recursive
    int copies = 0;
    // The kept original is named with an "Inbox_" prefix. Exactly one copy shows that the run kept
    // Inbox once.
    for (const auto& name : list_names(local)) copies += name.rfind("Inbox_", 0) == 0;
    QCOMPARE(copies, 1);
    // The progress window waits for OK; the main window is ready again.
    QCOMPARE(app.progress.progress_state(), int(PROGRESS_DONE));
    QVERIFY(app.progress.isVisible());
    QVERIFY(child<QPushButton>(app.progress, "button_ok")->isEnabled());
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Inbox]"));
  }

  void openingAStoreTidiesWhatAKilledRunLeft() {
    // A rewrite killed half-way left its hidden new files; the folders
    // themselves are whole.
    const std::string local = make_profile(*env);
    fill_store(local);
    // Hidden ".name.quorvane-new" files, cut short, one at the top of the store and one inside
    // Inbox.sbd. Opening the store has to remove both and leave the real folders alone.
    write_file(local + ".Inbox.quorvane-new", "From - cut sh");
    write_file(local + "Inbox.sbd/.Sub.quorvane-new", "From - cut");
    application app;
    app.main.show();
    QVERIFY(!file_exists(local + ".Inbox.quorvane-new"));
    QVERIFY(!file_exists(local + "Inbox.sbd/.Sub.quorvane-new"));
    // Inbox still holds both of its messages, so tidying up did not touch the folder itself.
    QCOMPARE(read_file(local + "Inbox"), kept_message + deleted_message);
    const auto& log = app.progress.full_log();
    // The log names the removed file by its full path and says why it was removed.
    QVERIFY(std::find(log.begin(), log.end(),
                      "Removed " + local + ".Inbox.quorvane-new, left half-written by a run that did not finish") !=
            log.end());
  }

  void noSelectedFolderOnlyLogs() {
    application app;
    main_window& w = app.main;
    // Emptying the tree and calling update_selection leaves no selected folder, and the page
    // labels become empty.
    child<QTreeWidget>(w, "tv_main")->clear();
    w.update_selection();
    QVERIFY(w.selected_folder == nullptr);
    QCOMPARE(child<QLabel>(w, "label_compact")->text(), QString());
    // Starting from page 0, the run still switches to its own page, 6, even though it does nothing
    // else.
    child<QStackedWidget>(w, "pc_main")->setCurrentIndex(0);
    child<QAction>(w, "a_run_findduplicates")->trigger();
    QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 6);
    QCOMPARE(app.progress.full_log().back(), std::string("Find duplicates: No selected folder"));
    // The progress window never leaves its idle state. The only trace is the log line naming the
    // operation.
    QCOMPARE(app.progress.progress_state(), int(PROGRESS_IDLE));
  }

  void storeInUseAsksBeforeChangingIt() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    // A live Thunderbird's lock: a link to this host and a running process.
    const std::string lock = env->path("home/.thunderbird/Profiles/abc.default/lock");
    // The lock is a symbolic link whose target names this host and the test's own process id, so
    // the process it points to is running. symlink returns 0 on success.
    QCOMPARE(::symlink(("127.0.0.1:+" + std::to_string(::getpid())).c_str(), lock.c_str()), 0);
    const std::string before = read_file(local + "Inbox");

    // app.answer is the button the message box hooks return, and app.messages collects each box's
    // text. Cancel here declines the run.
    app.answer = QMessageBox::Cancel;
    child<QAction>(w, "a_run_compact")->trigger();
    QCOMPARE(int(app.messages.size()), 1);
    QVERIFY(app.messages[0].contains("Thunderbird is running"));
    QVERIFY(!app.logged("Compacting folders..."));
    // The declined compaction left Inbox byte for byte as it was.
    QCOMPARE(read_file(local + "Inbox"), before);

    // A backup only reads the store, so no question is asked, and the message count stays at 1.
    child<QAction>(w, "a_run_backup")->trigger();  // reads only: no question
    QCOMPARE(int(app.messages.size()), 1);
    QVERIFY(app.logged("Backing up messages..."));
    child<QPushButton>(app.progress, "button_ok")->click();

    // Answering OK lets the compaction go on despite the running mail client, and the deleted
    // message goes.
    app.answer = QMessageBox::Ok;
    child<QAction>(w, "a_run_compact")->trigger();
    QCOMPARE(int(app.messages.size()), 2);
    QVERIFY(app.logged("Compacting folders... OK"));
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") == std::string::npos);
  }

  void anotherRunOnTheStoreIsNamedAndNothingStarts() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    const std::string before = read_file(local + "Inbox");
    {
      // A command-line compaction of this store, as its lock names it.
      const store_lock other =
          store_lock::try_take(file_system::real(), local, lock_kind::exclusive, "quorvane-cli compact");
      QVERIFY(other.granted());
      child<QAction>(w, "a_run_compact")->trigger();
      QCOMPARE(int(app.messages.size()), 1);
      // The refusal names the process holding the lock, which is this test's own pid, and the
      // label it gave.
      QCOMPARE(app.messages[0], QString("Another Quorvane run is changing this store (process %1, quorvane-cli "
                                        "compact); try again when it has ended")
                                    .arg(::getpid()));
      QVERIFY(!app.logged("Compacting folders..."));
      QCOMPARE(app.progress.progress_state(), int(PROGRESS_IDLE));
      // Even a backup is refused while an exclusive lock is held on the store.
      child<QAction>(w, "a_run_backup")->trigger();  // only reads, but not while another run changes the store
      QCOMPARE(int(app.messages.size()), 2);
      QVERIFY(!app.logged("Backing up messages..."));
    }
    QCOMPARE(read_file(local + "Inbox"), before);
    {
      // Another desktop window on this store, in the middle of a run.
      const store_lock other =
          store_lock::try_take(file_system::real(), local, lock_kind::exclusive, "quorvane: Compacting folders");
      QVERIFY(other.granted());
      child<QAction>(w, "a_run_undelete")->trigger();
      QCOMPARE(app.messages.back(),
               QString("This store is open in another Quorvane window, which is busy with \"Compacting folders\" "
                       "(process %1). Try again when it has ended.")
                   .arg(::getpid()));
      QVERIFY(!app.logged("Recovering deleted messages..."));
    }
    QCOMPARE(read_file(local + "Inbox"), before);

    // The window's own run holds the store while it runs (here while the
    // selection dialog is up) and lets go when it ends.
    std::string seen;
    // When undelete's selection dialog comes up, the run holds the store. A shared probe is
    // refused, and its refusal text is kept before the dialog is rejected.
    when_modal([&](QWidget* dialog) {
      seen = store_lock::try_take(file_system::real(), local, lock_kind::shared, "probe").refusal();
      static_cast<QDialog*>(dialog)->reject();
    });
    child<QAction>(w, "a_run_undelete")->trigger();
    QCOMPARE(seen, "another Quorvane run is changing this store (process " + std::to_string(::getpid()) +
                       ", quorvane: Recovering deleted messages)");
    // Once the run has ended, no lock file is left in the store directory.
    QVERIFY(!file_exists(local + store_lock::file_name));
    child<QPushButton>(app.progress, "button_ok")->click();
    // The lock has been released, so a compaction can start and finish.
    child<QAction>(w, "a_run_compact")->trigger();
    QVERIFY(app.logged("Compacting folders... OK"));
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") == std::string::npos);
  }

  void driverErrorIsShownAndTheRunStillEnds() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    // The window's file_system pointer is swapped before the trigger and put back right after, so
    // only this one run meets the failing reads.
    failing_reads broken;
    w.fs = &broken;
    child<QAction>(w, "a_run_compact")->trigger();
    w.fs = &file_system::real();
    QCOMPARE(int(app.messages.size()), 1);
    // The message box starts with the operation and "stopped", names the file that could not be
    // read, and ends with the system's error text.
    QVERIFY2(app.messages[0].startsWith("Compacting folders stopped: Cannot read /") &&
                 app.messages[0].contains("Input/output error"),
             qPrintable(app.messages[0]));
    // The run still goes through its normal end: the OK line, the empty last line and the done
    // state all follow the error.
    QVERIFY(app.logged("Compacting folders... OK"));
    QCOMPARE(app.progress.full_log().back(), std::string(""));
    QCOMPARE(app.progress.progress_state(), int(PROGRESS_DONE));
    // The status bar's outcome line carries the same reason as the message box.
    QVERIFY(status_outcome(w).startsWith("Compacting folders stopped: Cannot read /"));
    // Nothing could be read, so Inbox still has its deleted message.
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") != std::string::npos);
    // The window is free for the next run.
    child<QAction>(w, "a_run_compact")->trigger();
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") == std::string::npos);
  }

  // While a run goes on, the operations, the profile choice and the
  // configuration are disabled (the page buttons with their actions), and
  // a second start changes nothing on screen; all come back afterwards.
  void controlsAreDisabledDuringARun() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    // The root pointer is kept to show later that the tree was never rebuilt, which a profile
    // change during the run would have done.
    mbox_folder* root = w.tree.root;
    // Nine actions that must all be disabled while the compaction runs.
    const QList<QAction*> off = {
        child<QAction>(w, "a_run_cleanup_msf"),    child<QAction>(w, "a_run_cleanup_mozmsgs"),
        child<QAction>(w, "a_run_undelete"),       child<QAction>(w, "a_run_compact"),
        child<QAction>(w, "a_run_findduplicates"), child<QAction>(w, "a_run_removeattachments"),
        child<QAction>(w, "a_run_backup"),         child<QAction>(w, "a_file_selectprofile"),
        child<QAction>(w, "a_file_config")};
    // Every tool button on every page. Only those with a default action are expected to go
    // disabled along with that action.
    QList<QToolButton*> page_buttons;
    for (int i = 0; i < child<QStackedWidget>(w, "pc_main")->count(); ++i)
      page_buttons += child<QStackedWidget>(w, "pc_main")->widget(i)->findChildren<QToolButton*>();
    bool checked = false;
    bool chooser_shown = false;
    // Delivered by the pump while the compaction runs.
    QTimer::singleShot(0, &w, [&] {
      // checked records that the callback ran at all. Without it, a run that never pumped events
      // would skip every check inside and still pass.
      checked = true;
      for (QAction* a : off) QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
      for (QToolButton* b : page_buttons)
        if (b->defaultAction() != nullptr) QVERIFY(!b->isEnabled());
      QVERIFY(child<QAction>(w, "a_run_showlog")->isEnabled());
      QVERIFY(child<QAction>(w, "a_file_exit")->isEnabled());
      // Watches for a modal dialog for up to 300 ms. If the profile chooser opens anyway, it is
      // noted and rejected.
      when_modal([&](QWidget* d) { chooser_shown = true, qobject_cast<QDialog*>(d)->reject(); }, 300);
      child<QAction>(w, "a_file_selectprofile")->trigger();  // disabled: nothing happens
      // Called directly, the handlers still refuse.
      w.a_file_selectprofileExecute();
      const QString status = w.statusBar()->currentMessage();
      // run_page for backup neither switches away from the compaction page nor changes the status
      // bar while the run goes on.
      w.run_page(operation_id::backup);
      QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), 4);
      QCOMPARE(w.statusBar()->currentMessage(), status);
    });
    child<QAction>(w, "a_run_compact")->trigger();
    QVERIFY(checked);
    QCOMPARE(int(app.messages.size()), 1);
    QVERIFY(app.messages[0].contains("operation is running"));
    QCOMPARE(w.tree.root, root);
    QVERIFY(app.logged("Compacting folders... OK"));
    QVERIFY(!app.logged("Backing up messages..."));
    // Every action in the list is enabled again once the run is over.
    for (QAction* a : off) QVERIFY(a->isEnabled());
    // Waiting longer than the 300 ms watch makes sure a chooser opened late would have been seen.
    QTest::qWait(400);
    QVERIFY(!chooser_shown);
  }

  // The folder the operations act on is the tree's current item, however
  // it moved: click one folder, walk to another with the keyboard, and the
  // labels and the backup follow the highlight.
  void keyboardMovesTheSelectedFolder() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTreeWidgetItem* root = child<QTreeWidget>(w, "tv_main")->topLevelItem(0);
    // Siblings in name order, letter case ignored: archive, Inbox, Trash.
    click_item(child<QTreeWidget>(w, "tv_main"), child_named(root, "archive"));
    // The walk starts from archive, so the keys have somewhere to go up and down.
    QCOMPARE(w.selected_folder->name, std::string("archive"));
    // Each key and the folder it must select. Home reaches the root and End reaches the last
    // sibling.
    const struct {
      Qt::Key key;
      const char* folder;
    } steps[] = {{Qt::Key_Down, "Inbox"},
                 {Qt::Key_Down, "Trash"},
                 {Qt::Key_Up, "Inbox"},
                 {Qt::Key_Home, "Local Folders"},
                 {Qt::Key_End, "Trash"}};
    for (const auto& step : steps) {
      QTest::keyClick(child<QTreeWidget>(w, "tv_main"), step.key);
      QCOMPARE(w.selected_folder->name, std::string(step.folder));
      // Moving by keyboard keeps the tree's current item and the window's selected_node the same
      // item.
      QCOMPARE(child<QTreeWidget>(w, "tv_main")->currentItem(), w.selected_node);
      QVERIFY(child<QLabel>(w, "label_backup")->text().startsWith(QString("Backup messages in [") + step.folder + "]"));
    }
    // With subfolders unticked, the backup covers only the folder the keys left selected.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    menu_action(w, "Operations", "Backup")->trigger();
    int trash = 0, others = 0;
    for (const auto& name : list_names(local))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".zip")
        (name.rfind("backup_Trash_", 0) == 0 ? trash : others)++;
    QCOMPARE(trash, 1);
    QCOMPARE(others, 0);
  }

  // Undelete makes a folder file; the tree shows it at once, with the
  // folder the user had selected still selected, and the outcome line says
  // where the messages went.
  void treeIsRebuiltAfterUndeleteKeepingTheSelection() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    // Undelete opens its selection dialog. The handler ticks everything and confirms, so the
    // deleted message is recovered.
    when_modal([](QWidget* d) {
      auto* select = qobject_cast<select_window*>(d);
      QVERIFY(select != nullptr);
      child<QPushButton>(select, "button_check_all")->click();
      child<QPushButton>(select, "button_ok")->click();
    });
    menu_action(w, "Operations", "Recover deleted messages")->trigger();
    QVERIFY(app.logged("Recovered 1 files"));

    QString recovered;
    // The recovered messages go into a new folder file in Inbox.sbd, named with an
    // "Inbox_recovered_" prefix followed by more text.
    for (const auto& name : list_names(local + "Inbox.sbd"))
      if (name.rfind("Inbox_recovered_", 0) == 0) recovered = QString::fromStdString(name);
    QVERIFY(!recovered.isEmpty());
    QTreeWidgetItem* inbox = child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox");
    QVERIFY(inbox != nullptr);
    QVERIFY(child_named(inbox, recovered) != nullptr);
    // Inbox is expanded so its new child shows, and it stays the current item and the selected
    // folder.
    QVERIFY(inbox->isExpanded());
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->currentItem(), inbox);
    QCOMPARE(w.selected_folder->name, std::string("Inbox"));
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Inbox]"));
    // The new records are the ones the tree shows.
    QCOMPARE(w.tree.root->descendants.size(), size_t(5));

    const QString outcome = "Recovering deleted messages: 1 message recovered into " + recovered;
    QCOMPARE(status_outcome(w), outcome);
    // The status bar, the progress window's Label2 and last_outcome all carry the same outcome
    // line.
    QCOMPARE(child<QLabel>(app.progress, "Label2")->text(), outcome);
    QCOMPARE(w.last_outcome(), outcome);
  }

  // Index clean-up on a folder whose state only its index knows (the
  // folder and index as Thunderbird left them): the log and the outcome
  // line say what was carried into which folder.
  void cleanupIndexFilesSaysWhatWasCarried() {
    const std::string local = make_profile(*env);
    // QUORVANE_FIXTURES is a build-time path to the fixture files. The folder and its index are
    // copied byte for byte into the profile's store.
    const std::string fixtures = std::string(QUORVANE_FIXTURES) + "/thunderbird-index/foreign-store/";
    for (const char* name : {"Foreign", "Foreign.msf"}) write_file(local + name, read_file(fixtures + name));
    // The folder file's time as the index recorded it.
    const struct timespec times[2] = {{0x6b2311c4, 0}, {0x6b2311c4, 0}};
    // Access and modification times are both set to the same value. utimensat with AT_FDCWD and
    // flags 0 sets them on the file the path names.
    QCOMPARE(utimensat(AT_FDCWD, (local + "Foreign").c_str(), times, 0), 0);
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Foreign"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    // "temp" sends the kept original to the temporary directory, not beside the folder.
    set_radio(child<QRadioButton>(app.config, "rb_conf_backup_temp"), true);
    child<QAction>(w, "a_run_cleanup_msf")->trigger();
    // The carried counts, 3 flags, 1 tag and 4 deletions, come from the fixture index.
    QVERIFY(app.logged("Carried 3 flags, 1 tags and 4 deletions from the index into [Foreign]"));
    // The index file is deleted once its state has been carried into the folder.
    QVERIFY(!file_exists(local + "Foreign.msf"));
    const QString outcome = status_outcome(w);
    QVERIFY2(outcome.startsWith("Deleting .msf folders: 1 file deleted; flags, tags and deletions carried from the "
                                "index into Foreign; original kept as "),
             qPrintable(outcome));
    child<QPushButton>(app.progress, "button_ok")->click();
  }

  // The outcome line after runs that keep, make or change nothing, and
  // after a cancel (the progress window is gone, the status bar says it).
  void outcomeLineAfterEachKindOfEnd() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);

    // With "temp" chosen, the original kept by the compaction is looked for in the platform's
    // temporary directory.
    set_radio(child<QRadioButton>(app.config, "rb_conf_backup_temp"), true);
    child<QAction>(w, "a_run_compact")->trigger();
    const QString tmp = QString::fromStdString(platform::temp_dir());
    QString kept;
    for (const auto& name : list_names(tmp.toStdString()))
      if (name.rfind("Inbox_", 0) == 0) kept = tmp + QString::fromStdString(name);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(status_outcome(w), "Compacting folders: 1 folder compacted; original kept as " + kept);
    child<QPushButton>(app.progress, "button_ok")->click();

    // Nothing left to compact.
    child<QAction>(w, "a_run_compact")->trigger();
    QCOMPARE(status_outcome(w), QString("Compacting folders: nothing changed"));
    child<QPushButton>(app.progress, "button_ok")->click();

    // With the default "same" place, the archive goes into the store directory, named with a
    // "backup_Inbox_" prefix and ending in .zip.
    child<QAction>(w, "a_run_backup")->trigger();
    QString archive;
    for (const auto& name : list_names(local))
      if (name.rfind("backup_Inbox_", 0) == 0) archive = QString::fromStdString(local + name);
    QVERIFY(archive.endsWith(".zip"));
    QCOMPARE(status_outcome(w), "Backing up messages: 1 file backed up to " + archive);
    QCOMPARE(child<QLabel>(app.progress, "Label2")->text(), status_outcome(w));
    child<QPushButton>(app.progress, "button_ok")->click();

    // The queued click runs once the event loop turns during the clean-up run, which cancels it.
    // Afterwards the progress window is gone and the status bar says the run was cancelled.
    QTimer::singleShot(0, &w, [&] { child<QPushButton>(app.progress, "button_cancel")->click(); });
    child<QAction>(w, "a_run_cleanup_msf")->trigger();
    QVERIFY(!app.progress.isVisible());
    QVERIFY2(status_outcome(w).startsWith("Deleting .msf folders cancelled"), qPrintable(status_outcome(w)));
  }

  // A cancel that comes once Inbox was rewritten: the log, the label and
  // the status bar say Inbox was compacted, not that nothing changed.
  void cancelAfterARewriteNamesWhatChanged() {
    const std::string local = make_profile(*env);
    fill_store(local);
    // Sub gets a deleted message too, so it would have changed had the run gone on to it.
    write_file(local + "Inbox.sbd/Sub", kept_message + deleted_message);
    application app;
    main_window& w = app.main;
    w.show();
    set_radio(child<QRadioButton>(app.config, "rb_conf_backup_temp"), true);
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    // Subfolders are ticked, so both Inbox and Sub belong to the run, with Inbox first.
    child<QCheckBox>(w, "cb_subfolders")->setChecked(true);
    cancel_after_index_deleted late;
    late.press_cancel = [&] { child<QPushButton>(app.progress, "button_cancel")->click(); };
    // The swapped file system presses Cancel as soon as Inbox.msf is removed. The real one is put
    // back right after the run.
    w.fs = &late;
    child<QAction>(w, "a_run_compact")->trigger();
    w.fs = &file_system::real();

    // Inbox lost its deleted message, but Sub kept its own, so the cancel stopped the run between
    // the two.
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") == std::string::npos);
    QVERIFY(read_file(local + "Inbox.sbd/Sub").find("Subject: gone") != std::string::npos);
    // After "Cancelled", the log still reports the one compacted folder and names it as changed
    // before the cancel took effect.
    QVERIFY(in_order(app.progress.full_log(), {"Cancelled", "Sucessfully compacted 1 folders",
                                               "Changed before the cancel took effect: [Inbox]", "0 Errors!"}));
    const QString tmp = QString::fromStdString(platform::temp_dir());
    QString kept;
    for (const auto& name : list_names(tmp.toStdString()))
      if (name.rfind("Inbox_", 0) == 0) kept = tmp + QString::fromStdString(name);
    QVERIFY(!kept.isEmpty());
    QCOMPARE(status_outcome(w), "Compacting folders cancelled; 1 folder compacted (Inbox); original kept as " + kept);
  }

  // Folders too large for the archive, and the question declined: nothing
  // is written, and the run says why and counts it as an error.
  void declinedTooLargeBackupIsAnError() {
    const std::string local = make_profile(*env);
    fill_store(local);
    const std::string big = local + "Big";
    {
      write_file(big, "");
      // truncate makes the file 2147483649 bytes long without writing data, two bytes above the
      // 2147483647 that the log gives as the ZIP limit. The label's "2,048 Mb" is 2147483649 /
      // 1048576 = 2048.000…, shown with a thousands separator.
      QVERIFY(::truncate(big.c_str(), 2147483649LL) == 0);  // sparse: nothing on disk
    }
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"), child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Big"));
    child<QCheckBox>(w, "cb_subfolders")->setChecked(false);
    QString asked;
    // The size question is answered Cancel, so no uncompressed copy is made. The box's title is
    // kept so the test can check which question was asked.
    when_modal([&](QWidget* d) {
      auto* box = qobject_cast<QMessageBox*>(d);
      QVERIFY(box != nullptr);
      asked = box->windowTitle();
      box->button(QMessageBox::Cancel)->click();
    });
    child<QAction>(w, "a_run_backup")->trigger();
    QCOMPARE(asked, QString("Folders too large"));
    QVERIFY(
        app.logged("Cannot back up [Big] (2,048 Mb, 2147483649 bytes): the selected folders come to 2147483649 "
                   "bytes, more than the 2147483647 a ZIP archive holds, and no uncompressed copy was made"));
    // The refusal counts as one error in the run's summary line.
    QVERIFY(app.logged("Sucessully backed up 0 files. 1 errors."));
    const QString outcome =
        "Backing up messages: nothing changed, 1 error (Cannot back up [Big] (2,048 Mb, 2147483649 bytes): the "
        "selected folders come to 2147483649 bytes, more than the 2147483647 a ZIP archive holds, and no "
        "uncompressed copy was made)";
    QCOMPARE(status_outcome(w), outcome);
    QCOMPARE(app.messages.back(), outcome);
    // No file named "backup_…" exists afterwards, so not even a partial archive was written.
    for (const auto& name : list_names(local)) QVERIFY2(name.rfind("backup_", 0) != 0, name.c_str());
  }

  // A backup into a directory that is not there: the outcome gives the
  // reason, a message box shows it, and the progress window wraps the
  // line instead of cutting it.
  void backupToAMissingDirectorySaysWhy() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    const std::string missing = env->path("nowhere");
    // "move" with a directory that does not exist makes the backup fail on its destination.
    child<QRadioButton>(w, "rb_backup_where_move")->click();
    child<QLineEdit>(w, "de_backup_folder")->setText(QString::fromStdString(missing));
    child<QAction>(w, "a_run_backup")->trigger();
    const QString outcome = status_outcome(w);
    QVERIFY2(outcome.startsWith("Backing up messages: nothing changed, 1 error (Cannot use backup destination " +
                                QString::fromStdString(missing)),
             qPrintable(outcome));
    // The outcome ends with the system's error text inside the closing parenthesis.
    QVERIFY2(outcome.endsWith("No such file or directory)"), qPrintable(outcome));
    // Exactly one message box, with the same text as the outcome line.
    QCOMPARE(app.messages.size(), size_t(1));
    QCOMPARE(app.messages.back(), outcome);
    QVERIFY(app.progress.isVisible());
    QCOMPARE(child<QLabel>(app.progress, "Label2")->text(), outcome);
    // The outcome label wraps, and its height is at least what its text needs at its width, so no
    // line is cut off.
    QVERIFY(child<QLabel>(app.progress, "Label2")->wordWrap());
    // Processing events lets the progress window lay out the new text before its label is
    // measured.
    QCoreApplication::processEvents();
    QVERIFY2(child<QLabel>(app.progress, "Label2")->height() >=
                 child<QLabel>(app.progress, "Label2")->heightForWidth(child<QLabel>(app.progress, "Label2")->width()),
             qPrintable(QString("%1 < %2 at width %3")
                            .arg(child<QLabel>(app.progress, "Label2")->height())
                            .arg(child<QLabel>(app.progress, "Label2")
                                     ->heightForWidth(child<QLabel>(app.progress, "Label2")->width()))
                            .arg(child<QLabel>(app.progress, "Label2")->width())));
    // No live log was asked for: no empty pane.
    QVERIFY(!child<QPlainTextEdit>(app.progress, "memo_log")->isVisible());
    // Ticking the log box shows the live log pane.
    child<QCheckBox>(app.progress, "cb_log")->setChecked(true);
    QVERIFY(child<QPlainTextEdit>(app.progress, "memo_log")->isVisible());
  }

  // Each folder's size beside it: its own file, and with its subfolders
  // for a folder that has them; the root shows the whole store.
  void treeShowsFolderSizes() {
    const std::string local = make_profile(*env);
    fill_store(local);
    // 3000 bytes makes Trash's size differ from the empty files around it.
    write_file(local + "Trash", std::string(3000, 'x'));
    application app;
    main_window& w = app.main;
    QTreeWidgetItem* root = child<QTreeWidget>(w, "tv_main")->topLevelItem(0);
    // The test formats sizes with the same display_size the window uses, so the checks do not
    // depend on units or rounding.
    const auto size = [](std::int64_t n) {
      return QString::fromStdString(display_size(static_cast<std::uint64_t>(n)));
    };
    // Inbox holds both messages and Sub holds one, so Inbox's own size and its total with Sub
    // differ.
    const std::int64_t inbox = kept_message.size() + deleted_message.size();
    const std::int64_t sub = kept_message.size();
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->columnCount(), 2);
    QVERIFY(!child<QTreeWidget>(w, "tv_main")->isHeaderHidden());
    QCOMPARE(child_named(root, "Trash")->text(main_window::size_column), size(3000));
    // A folder with subfolders shows its own size, then its total with them in parentheses. A
    // folder without subfolders shows its own size only.
    QCOMPARE(child_named(root, "Inbox")->text(main_window::size_column), size(inbox) + " (" + size(inbox + sub) + ")");
    QCOMPARE(child_named(child_named(root, "Inbox"), "Sub")->text(main_window::size_column), size(sub));
    // The root shows the whole store: Inbox, Sub and Trash. The other files are empty.
    QCOMPARE(root->text(main_window::size_column), size(inbox + sub + 3000));
  }

  // Help > Contents opens the page in the application's own window, with
  // no web browser anywhere; links between pages are followed inside it.
  // The sizes stay whole and in view: at the tree's smallest width they
  // keep their width at the right edge and the names give way (cut with
  // "..."). A maildir store's root shows what its files take, not nothing.
  void treeColumnsKeepSizesInViewAndMaildirRootsHaveASize() {
    application app;
    main_window& w = app.main;
    // 1100 pixels wide leaves room for both tree columns beside the pages.
    w.resize(1100, w.height());  // room for both columns beside the pages
    w.startup({}, true);         // the sample store: Local Folders and other accounts' stores
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCoreApplication::processEvents();
    QHeaderView* header = child<QTreeWidget>(w, "tv_main")->header();
    // With room in the window, the tree is made wide enough for both columns.
    QVERIFY2(header->length() <= child<QTreeWidget>(w, "tv_main")->viewport()->width(),
             qPrintable(QString("columns %1, tree %2")
                            .arg(header->length())
                            .arg(child<QTreeWidget>(w, "tv_main")->viewport()->width())));
    child<QTreeWidget>(w, "tv_main")->expandAll();
    // The splitter gives the tree only its minimum width and gives the rest to the pages. The
    // columns must still fit in that.
    child<QSplitter>(w, "splitter_main")->setSizes({child<QTreeWidget>(w, "tv_main")->minimumWidth(), w.width()});
    QCoreApplication::processEvents();
    // Section 0 still starts at position 0, so the tree has not scrolled sideways to keep the
    // sizes in view.
    QCOMPARE(header->sectionPosition(0), 0);
    QVERIFY2(header->length() <= child<QTreeWidget>(w, "tv_main")->viewport()->width(),
             qPrintable(QString("columns %1, tree %2")
                            .arg(header->length())
                            .arg(child<QTreeWidget>(w, "tv_main")->viewport()->width())));
    // The size column is at least as wide as its widest entry, so no size gets cut.
    QVERIFY(
        header->sectionSize(main_window::size_column) >=
        static_cast<QAbstractItemView*>(child<QTreeWidget>(w, "tv_main"))->sizeHintForColumn(main_window::size_column));
    bool maildir_seen = false;
    for (int i = 0; i < child<QTreeWidget>(w, "tv_main")->topLevelItemCount(); ++i) {
      QTreeWidgetItem* root = child<QTreeWidget>(w, "tv_main")->topLevelItem(i);
      QVERIFY(root->textAlignment(main_window::size_column) & Qt::AlignRight);
      // root_accounts is indexed in step with the top-level items. The bounds check keeps the
      // index inside it.
      if (i < static_cast<int>(w.root_accounts.size()) && w.root_accounts[static_cast<size_t>(i)].maildir) {
        maildir_seen = true;
        // A maildir root must show what its files take, not "0 bytes".
        QVERIFY2(root->text(main_window::size_column) != "0 bytes", qPrintable(root->text(main_window::size_column)));
      }
    }
    QVERIFY(maildir_seen);
  }

  void helpOpensInItsOwnWindow() {
    application app;
    main_window& w = app.main;
    w.show();
    // BROWSER is set to a path that does not exist. Even so, Help > Contents must raise no message
    // and must show the help window.
    qputenv("BROWSER", "/nonexistent/browser");
    menu_action(w, "Help", "Contents...")->trigger();
    QVERIFY(app.messages.empty());
    QVERIFY(w.findChild<help_window*>("form_help") != nullptr && w.findChild<help_window*>("form_help")->isVisible());
    // The help window opens on welcome.html, at the path that help_file resolves.
    QCOMPARE(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->source().toLocalFile(),
             main_window::help_file("welcome.html"));
    QVERIFY(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->toPlainText().contains("Quorvane"));

    const std::string dir = env->path("pages/");
    // Two small pages, with a link from a.html to b.html, to test link following inside the
    // window.
    write_file(dir + "a.html", "<html><body><p>First page</p><p><a href=\"b.html\">next</a></p></body></html>");
    write_file(dir + "b.html", "<html><head><title>Second</title></head><body><p>Second page</p></body></html>");
    w.findChild<help_window*>("form_help")->show_page(QString::fromStdString(dir + "a.html"));
    child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->setFocus();
    QTest::keyClick(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser"),
                    Qt::Key_Tab);  // to the link
    QTest::keyClick(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser"), Qt::Key_Return);
    QCOMPARE(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->source().fileName(),
             QString("b.html"));
    QVERIFY(
        child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->toPlainText().contains("Second page"));
    // The window title comes from the <title> of the page shown.
    QCOMPARE(w.findChild<help_window*>("form_help")->windowTitle(), QString("Second"));
    QVERIFY(child<QPushButton>(w.findChild<help_window*>("form_help"), "button_back")->isEnabled());
    // Back returns to a.html, and it is enabled because there is history to go back to.
    child<QPushButton>(w.findChild<help_window*>("form_help"), "button_back")->click();
    QCOMPARE(child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser")->source().fileName(),
             QString("a.html"));
  }

  // The help page has a table of contents whose links lead to a section
  // per operation, per backup mode and on undoing; F1 on a page opens the
  // help at that page's section.
  void helpHasContentsAndF1OpensThePagesSection() {
    application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    menu_action(w, "Help", "Contents...")->trigger();
    QTextBrowser* browser = child<QTextBrowser>(w.findChild<help_window*>("form_help"), "browser");
    const QString html = browser->toHtml();
    QStringList anchors;
    // One section anchor per page, from help_section, plus six anchors for backup modes, undo,
    // attachments and accounts.
    for (int page = 0; page < child<QStackedWidget>(w, "pc_main")->count(); ++page)
      anchors << main_window::help_section(page);
    anchors << "mode-none"
            << "mode-temp"
            << "mode-same"
            << "undo"
            << "save-attachments"
            << "accounts";
    for (const QString& a : anchors) {
      QVERIFY2(!a.isEmpty(), "a page without a help section");
      // Each anchor needs both a contents link href="#name" and a target name="name" in the page.
      QVERIFY2(html.contains("href=\"#" + a + "\""), qPrintable("no link to " + a));
      QVERIFY2(html.contains("name=\"" + a + "\""), qPrintable("no section " + a));
    }
    // Following a contents link goes there, and Back comes back.
    browser->setSource(QUrl("#undo"));
    QVERIFY(child<QPushButton>(w.findChild<help_window*>("form_help"), "button_back")->isEnabled());
    w.findChild<help_window*>("form_help")->close();

    // For two different pages, F1 pressed from the tree must open the help at that page's section.
    for (int page : {3, 6}) {
      child<QStackedWidget>(w, "pc_main")->setCurrentIndex(page);
      QApplication::setActiveWindow(&w);
      child<QTreeWidget>(w, "tv_main")->setFocus();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
      QVERIFY(w.findChild<help_window*>("form_help")->isVisible());
      QCOMPARE(browser->source().fragment(), main_window::help_section(page));
      // A scroll position above 0 shows that the section was actually scrolled to, not merely set
      // as a fragment.
      QVERIFY(browser->verticalScrollBar()->value() > 0);
      w.findChild<help_window*>("form_help")->close();
    }
  }

  // A folder name longer than the tree is wide ends in "..." and leaves
  // the sizes in view; the tree does not grow into the pages for it.
  void aLongFolderNameLeavesTheSizesInView() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n");
    // A folder name far longer than the tree is wide.
    write_file(local + "Inbox_recovered_2024-01-01_a_name_far_longer_than_any_tree_is_wide_by_default",
               "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n");
    application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The short wait lets the tree lay out its columns after the window is exposed.
    QTest::qWait(50);
    auto* tree = child<QTreeWidget>(w, "tv_main");
    QHeaderView* header = tree->header();
    // The right edge of the size column in viewport coordinates. It must not pass the viewport's
    // width.
    const int size_right =
        header->sectionViewportPosition(main_window::size_column) + header->sectionSize(main_window::size_column);
    QVERIFY2(size_right <= tree->viewport()->width(),
             qPrintable(QString("%1 > %2").arg(size_right).arg(tree->viewport()->width())));
    QVERIFY(header->sectionSize(main_window::size_column) >=
            static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(main_window::size_column));
    // There is no horizontal scrolling: either the maximum is 0 or the bar is hidden.
    QVERIFY(tree->horizontalScrollBar()->maximum() == 0 || !tree->horizontalScrollBar()->isVisible());
    // The long name must not push the tree past half the window.
    QVERIFY2(tree->width() <= w.width() / 2, qPrintable(QString("%1 of %2").arg(tree->width()).arg(w.width())));
  }

  // A click or Up/Down in the page list chooses the page, and no entry
  // moves for it: the entry under the pointer stays the one it was.
  void thePageListChoosesThePageInPlace() {
    make_profile(*env);
    application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // At the minimum size the list is most likely to need scrolling, which would move entries.
    w.resize(w.minimumSize());
    QTest::qWait(50);
    auto* list = child<QListWidget>(w, "lb_pages");
    auto* pages = child<QStackedWidget>(w, "pc_main");
    QCOMPARE(list->count(), pages->count());
    std::vector<QRect> before;
    // Each entry's rectangle before any click, used both as the place to click and as the place it
    // must stay.
    for (int i = 0; i < list->count(); ++i) before.push_back(list->visualItemRect(list->item(i)));
    // Clicking from the last entry to the first, the page and the list row follow each click, and
    // after each one every entry's rectangle is checked against the one recorded before.
    for (int i = list->count() - 1; i >= 0; --i) {
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, before[static_cast<size_t>(i)].center());
      QCOMPARE(pages->currentIndex(), i);
      QCOMPARE(list->currentRow(), i);
      for (int j = 0; j < list->count(); ++j)
        QCOMPARE(list->visualItemRect(list->item(j)), before[static_cast<size_t>(j)]);
    }
    // The keys walk the list and stop at its ends; the window's own page
    // change shows in the list.
    const struct {
      Qt::Key key;
      int page;
    } keys[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0}, {Qt::Key_Up, 0}};
    for (const auto& k : keys) {
      QTest::keyClick(list, k.key);
      QCOMPARE(pages->currentIndex(), k.page);
    }
    // Changing the page directly moves the list's current row and selection to match.
    pages->setCurrentIndex(5);
    QCOMPARE(list->currentRow(), 5);
    QVERIFY(list->item(5)->isSelected());
  }

  // At the default size, at the smallest size and with a larger font,
  // every entry of the page list shows whole and every page shows all of
  // its text without scrolling.
  void pageListAndPageTextsFit() {
    const QFont normal = QApplication::font();
    // 0 keeps the normal font, and 14 enlarges it. Each pass builds a fresh application in that
    // font.
    for (const int points : {0, 14}) {
      if (points > 0) {
        QFont big = normal;
        big.setPointSize(points);
        QApplication::setFont(big);
      }
      application app;
      main_window& w = app.main;
      w.show();
      QVERIFY(QTest::qWaitForWindowExposed(&w));
      // The default window is at least 800x575.
      QVERIFY(w.width() >= 800 && w.height() >= 575);
      for (const QSize size : {w.size(), w.minimumSize()}) {
        w.resize(size);
        QTest::qWait(50);
        // The resize must be honoured exactly. Otherwise the later checks would measure some other
        // size.
        QCOMPARE(w.size(), size);
        QCOMPARE(child<QStackedWidget>(w, "pc_main")->count(), 8);
        auto* list = child<QListWidget>(w, "lb_pages");
        QVERIFY(!list->verticalScrollBar()->isVisible());
        for (int i = 0; i < list->count(); ++i) {
          const QRect entry = list->visualItemRect(list->item(i));
          const QString text = list->item(i)->text();
          // Each entry lies wholly inside the list's viewport. The failure message gives the
          // entry's place and size against the viewport and the window size.
          QVERIFY2(list->viewport()->rect().contains(entry), qPrintable(QString("%1 %2,%3 %4x%5 in %6x%7 size %8x%9")
                                                                            .arg(text)
                                                                            .arg(entry.x())
                                                                            .arg(entry.y())
                                                                            .arg(entry.width())
                                                                            .arg(entry.height())
                                                                            .arg(list->viewport()->width())
                                                                            .arg(list->viewport()->height())
                                                                            .arg(size.width())
                                                                            .arg(size.height())));
          // Each entry is wider than its text, so no entry is cut.
          QVERIFY2(entry.width() > list->fontMetrics().horizontalAdvance(text), qPrintable(text));
        }
        for (int i = 0; i < child<QStackedWidget>(w, "pc_main")->count(); ++i) {
          child<QStackedWidget>(w, "pc_main")->setCurrentIndex(i);
          QApplication::processEvents();
          // Each page in pc_main is a QScrollArea around the page widget.
          auto* scroll = qobject_cast<QScrollArea*>(child<QStackedWidget>(w, "pc_main")->widget(i));
          QWidget* page = scroll->widget();
          // Room for the whole page: nothing to scroll.
          QVERIFY2(!scroll->verticalScrollBar()->isVisible(),
                   qPrintable(child<QListWidget>(w, "lb_pages")->item(i)->text()));
          // Every control visible on the page lies inside the page's rectangle.
          for (QWidget* c : page->findChildren<QWidget*>()) {
            if (!c->isVisibleTo(page)) continue;
            const QRect at(c->mapTo(page, QPoint(0, 0)), c->size());
            QVERIFY2(page->rect().contains(at),
                     qPrintable(child<QListWidget>(w, "lb_pages")->item(i)->text() + " " + c->objectName()));
            // A wrapping label must be at least as tall as its text needs at its width.
            if (auto* label = qobject_cast<QLabel*>(c); label != nullptr && label->wordWrap())
              QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                       qPrintable(QString("%1 %2 at %3x%4")
                                      .arg(child<QListWidget>(w, "lb_pages")->item(i)->text(), c->objectName())
                                      .arg(size.width())
                                      .arg(size.height())));
          }
        }
      }
      if (points > 0) {
        // With the larger font the window keeps a positive minimum width. The normal font is put
        // back before the next pass or test.
        QVERIFY(w.minimumWidth() > 0);
        QApplication::setFont(normal);
      }
    }
  }

  // At the smallest size the screen allows (run again at 200 %, where the
  // window is clamped to a screen of 800x500, and with a large font, as a
  // desktop at that scale has), a page taller than its room scrolls, and
  // each control that takes the focus comes into view; a page with room for
  // all of it shows no scroll bar.
  void squeezedPagesReachEveryControl() {
    make_profile(*env);
    const QFont normal = QApplication::font();
    // 16 pt stands in for the large font that a desktop at 200 % scale would use.
    for (const int points : {0, 16}) {
      if (points > 0) {
        QFont big = normal;
        big.setPointSize(points);
        QApplication::setFont(big);
      }
      application app;
      main_window& w = app.main;
      w.show();
      QApplication::setActiveWindow(&w);
      QVERIFY(QTest::qWaitForWindowActive(&w));
      w.resize(w.minimumSize());
      QTest::qWait(50);
      // Every control of the pages reachable, the disabled ones included.
      child<QRadioButton>(w, "rb_backup_where_move")->setChecked(true);
      child<QCheckBox>(w, "cb_save_attachments")->setChecked(true);
      auto* pages = child<QStackedWidget>(w, "pc_main");
      int scrolling = 0;
      for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        auto* scroll = qobject_cast<QScrollArea*>(pages->widget(i));
        QWidget* page = scroll->widget();
        const QString name = child<QListWidget>(w, "lb_pages")->item(i)->text();
        // The height the page's layout needs at the page's current width.
        const int needed = page->layout()->totalHeightForWidth(page->width());
        // The scroll bar shows exactly when the page needs more height than the viewport has.
        QVERIFY2(scroll->verticalScrollBar()->isVisible() == (needed > scroll->viewport()->height()),
                 qPrintable(QString("%1: %2 of %3").arg(name).arg(needed).arg(scroll->viewport()->height())));
        if (scroll->verticalScrollBar()->isVisible()) ++scrolling;
        int controls = 0;
        for (QWidget* c : page->findChildren<QWidget*>()) {
          // Hidden, disabled and non-tab-focusable widgets are skipped, as are widgets that pass
          // their focus to a proxy. What is left are the stops Tab would reach.
          if (!c->isVisibleTo(page) || !c->isEnabled() || (c->focusPolicy() & Qt::TabFocus) == 0 ||
              c->focusProxy() != nullptr)
            continue;
          ++controls;
          // Focus is given as Tab would give it. After the events are processed, the control must
          // lie in view.
          c->setFocus(Qt::TabFocusReason);
          QApplication::processEvents();
          QVERIFY2(c->hasFocus(), qPrintable(name + " " + c->objectName()));
          const QRect at(c->mapTo(scroll->viewport(), QPoint(0, 0)), c->size());
          // A control wider than the view (a long text in a large font)
          // fills its width; any other shows whole.
          const QRect view = scroll->viewport()->rect();
          // A control wider than the view must span the viewport's whole width and still be whole
          // in height.
          const bool wide = at.width() > view.width();
          QVERIFY2(wide ? at.top() >= 0 && at.bottom() <= view.bottom() && at.left() <= 0 && at.right() >= view.right()
                        : view.contains(at),
                   qPrintable(QString("%1 %2 at %3,%4 %5x%6 in %7x%8")
                                  .arg(name, c->objectName())
                                  .arg(at.x())
                                  .arg(at.y())
                                  .arg(at.width())
                                  .arg(at.height())
                                  .arg(scroll->viewport()->width())
                                  .arg(scroll->viewport()->height())));
        }
        // Every page must offer at least one control that Tab can reach.
        QVERIFY2(controls > 0, qPrintable(name));
      }
      if (points > 0) QApplication::setFont(normal);
      // Squeezed by the screen, some page must scroll, or this saw nothing.
      if (points > 0 && w.devicePixelRatio() > 1.5) QVERIFY(scrolling > 0);
    }
  }

  // Every menu title and item, and every button of every dialog, has an
  // access key, none twice in one menu or window.
  void accessKeysAreThereAndUnique() {
    application app;
    main_window& w = app.main;
    // Returns the character after the first '&' in lower case, or a null QChar when there is none
    // or when '&' is the last character. "&File" gives f, and "Save &as" gives a.
    const auto key_of = [](const QString& text) {
      const int at = text.indexOf('&');
      return at < 0 || at + 1 >= text.size() ? QChar() : text.at(at + 1).toLower();
    };
    QStringList titles;
    QSet<QChar> title_keys;
    // Menu titles must have distinct keys across the menu bar, and items must have distinct keys
    // within each menu.
    for (QAction* m : w.menuBar()->actions()) {
      QVERIFY2(!key_of(m->text()).isNull(), qPrintable(m->text()));
      QVERIFY2(!title_keys.contains(key_of(m->text())), qPrintable(m->text()));
      title_keys.insert(key_of(m->text()));
      QSet<QChar> keys;
      for (QAction* a : m->menu()->actions()) {
        // Separators have no text and no key.
        if (a->isSeparator()) continue;
        const QChar k = key_of(a->text());
        QVERIFY2(!k.isNull() && !keys.contains(k), qPrintable(a->text()));
        keys.insert(k);
      }
    }
    QStringList captions;
    // The dialogs are built here only to read their buttons, together with the progress and
    // configuration windows.
    select_window select(app.progress, &w);
    edit_text_window edit;
    choose_window choose;
    help_window help;
    originals_window originals(env->path("home"), file_system::real(), app.progress);
    for (QWidget* form :
         std::initializer_list<QWidget*>{&app.progress, app.config.get(), &select, &edit, &choose, &help, &originals}) {
      QSet<QChar> keys;
      for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
        // Buttons without text, such as icon-only ones, need no access key.
        if (b->text().isEmpty()) continue;
        const QChar k = key_of(b->text());
        QVERIFY2(!k.isNull(), qPrintable(form->objectName() + ": " + b->text()));
        QVERIFY2(!keys.contains(k), qPrintable(form->objectName() + ": " + b->text()));
        keys.insert(k);
      }
    }
    // The attachments box on the main window must carry an access key as well.
    QVERIFY(!key_of(child<QCheckBox>(w, "cb_save_attachments")->text()).isNull());
  }

  void showLogBeforeAnyOperationShowsTheStartup() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    QString text;
    // When the log window opens, its text is kept and the window is cancelled, so the test can
    // read what it showed.
    when_modal([&](QWidget* w) {
      auto* form = qobject_cast<edit_text_window*>(w);
      text = child<QPlainTextEdit>(form, "memo_main")->toPlainText();
      child<QPushButton>(form, "button_cancel")->click();
    });
    menu_action(app.main, "Operations", "Show log...")->trigger();
    // Before any operation, the log starts with the debug level and the profile loading.
    QVERIFY2(text.startsWith("debug level: 1\nLoading Thunderbird profiles...\n"), qPrintable(text));
    QVERIFY(text.contains("\nLocal folders directory: " + QString::fromStdString(local) + "\n"));
    QVERIFY(text.contains("\n   Found 4 message folders\n"));
  }

  void anotherProfileRebuildsTheTree() {
    make_profile(*env);
    // A second profile whose store holds only Archive.
    const std::string home = env->path("home");
    // A second profile is appended to profiles.ini with an absolute path, so the chooser lists two
    // names.
    write_file(home + "/.thunderbird/profiles.ini", read_file(home + "/.thunderbird/profiles.ini") +
                                                        "\n[Profile1]\nName=work\nIsRelative=0\nPath=" + home +
                                                        "/work\n");
    // The second profile's prefs.js points the local-folders server at home/work/Mail, where the
    // only folder is Archive.
    write_file(home + "/work/prefs.js",
               "user_pref(\"mail.accountmanager.localfoldersserver\", \"server9\");\n"
               "user_pref(\"mail.server.server9.directory\", \"" +
                   home + "/work/Mail\");\n");
    write_file(home + "/work/Mail/Archive", kept_message);
    application app;
    main_window& w = app.main;
    // The profile names keep their order from profiles.ini.
    QCOMPARE(w.lookup.profile_names, (std::vector<std::string>{"default", "work"}));
    QStringList offered;
    when_modal([&](QWidget* d) {
      auto* c = qobject_cast<choose_window*>(d);
      for (int i = 0; i < child<QListWidget>(c, "list_main")->count(); ++i)
        offered << child<QListWidget>(c, "list_main")->item(i)->text();
      // The second entry, "work", is selected and confirmed.
      child<QListWidget>(c, "list_main")->item(1)->setSelected(true);
      child<QPushButton>(c, "button_ok")->click();
    });
    menu_action(w, "File", "Select Thunderbird Profile...")->trigger();
    QCOMPARE(offered, (QStringList{"default", "work"}));
    QCOMPARE(w.lookup.profile_name, std::string("work"));
    // The rebuilt tree holds the new store's single folder, and the root is selected again.
    QCOMPARE(w.tree.root->descendants.size(), size_t(1));
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->topLevelItem(0)->child(0)->text(0), QString("Archive"));
    QCOMPARE(w.selected_folder, w.tree.root);
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Local Folders] and 1 subfolder"));
    // Cancel in the chooser changes nothing.
    when_modal([](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); });
    child<QAction>(w, "a_file_selectprofile")->trigger();
    QCOMPARE(w.lookup.profile_name, std::string("work"));
  }

  // Choosing the same profile again reads its folders again: the selected
  // folder stays; one that is gone gives way to its parent, and the status
  // bar says so.
  void profileReloadKeepsTheSelectionOrNamesWhereItWent() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    QTreeWidgetItem* inbox = child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox");
    inbox->setExpanded(true);
    child<QTreeWidget>(w, "tv_main")->setCurrentItem(child_named(inbox, "Sub"));
    QCOMPARE(w.selected_folder->name, std::string("Sub"));
    const auto reload = [&] {
      // Pressing OK without changing the selection in the chooser reloads the profile already in
      // use.
      when_modal([](QWidget* d) { child<QPushButton>(d, "button_ok")->click(); });
      menu_action(w, "File", "Select Thunderbird Profile...")->trigger();
    };

    reload();
    QCOMPARE(w.selected_folder->name, std::string("Sub"));
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->currentItem()->text(0), QString("Sub"));
    QCOMPARE(child<QLabel>(w, "label_name")->text(), QString("[Sub]"));
    // When the folder survives the reload, the status bar says nothing.
    QVERIFY(w.statusBar()->currentMessage().isEmpty());

    // With Sub's file gone, the reload selects Sub's parent and says so in the status bar.
    std::filesystem::remove(local + "Inbox.sbd/Sub");
    reload();
    QCOMPARE(w.selected_folder->name, std::string("Inbox"));
    QCOMPARE(child<QTreeWidget>(w, "tv_main")->currentItem()->text(0), QString("Inbox"));
    QVERIFY(child<QTreeWidget>(w, "tv_main")->currentItem()->isSelected());
    QCOMPARE(w.statusBar()->currentMessage(),
             QString("The folder [Sub] is no longer there; [Inbox] is selected instead."));
  }

  // Tab walks the tree, the recurse box, the page list, the page's own
  // controls and its button, and comes back to the tree; Shift+Tab walks
  // back. The keys of the menus work from anywhere in the window.
  void keyboardReachesEveryPartOfTheWindow() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Records the focused widget's name before each key press, so the first entry is where the
    // walk starts. Shift+Tab is sent as Backtab with Shift held.
    const auto walk = [&](int steps, bool back = false) {
      QStringList seen;
      for (int i = 0; i < steps; ++i) {
        QWidget* at = QApplication::focusWidget();
        seen << (at != nullptr ? at->objectName() : QString("(none)"));
        // With nothing focused, the key goes to the window itself.
        QTest::keyClick(at != nullptr ? at : static_cast<QWidget*>(&w), back ? Qt::Key_Backtab : Qt::Key_Tab,
                        back ? Qt::ShiftModifier : Qt::NoModifier);
      }
      return seen;
    };
    struct {
      int page;
      QStringList order;
    } const pages[] = {
        {4, {"tv_main", "cb_subfolders", "lb_pages", "sb_compact", "tv_main"}},
        {0, {"tv_main", "cb_subfolders", "lb_pages", "sb_cleanup_msf_folder", "tv_main"}},
        {3,
         {"tv_main", "cb_subfolders", "lb_pages", "rb_backup_where_same", "cb_backup_verify", "sb_backup", "tv_main"}},
        {5,
         {"tv_main", "cb_subfolders", "lb_pages", "sb_strip_min_size", "cb_save_attachments", "sb_removeattachments",
          "tv_main"}},
        {7, {"tv_main", "cb_subfolders", "lb_pages", "sb_space", "tv_main"}},
    };
    // Each order begins and ends at tv_main. Walking it forward, then backward from tv_main, must
    // give the same stops in reverse.
    for (const auto& p : pages) {
      child<QStackedWidget>(w, "pc_main")->setCurrentIndex(p.page);
      child<QTreeWidget>(w, "tv_main")->setFocus();
      QCOMPARE(walk(static_cast<int>(p.order.size())), p.order);
      QStringList reversed(p.order.rbegin(), p.order.rend());
      child<QTreeWidget>(w, "tv_main")->setFocus();
      QCOMPARE(walk(static_cast<int>(p.order.size()), true), reversed);
    }
    // With a destination to type, the field and its button are on the way
    // (the radio pair is one stop; the arrows choose within it).
    child<QStackedWidget>(w, "pc_main")->setCurrentIndex(3);
    child<QRadioButton>(w, "rb_backup_where_move")->setChecked(true);
    child<QTreeWidget>(w, "tv_main")->setFocus();
    // With "move" chosen, the backup directory field and its browse button join the walk between
    // the radio pair and the verify box.
    QCOMPARE(walk(8), (QStringList{"tv_main", "cb_subfolders", "lb_pages", "rb_backup_where_same", "de_backup_folder",
                                   "de_backup_folder_browse", "cb_backup_verify", "sb_backup"}));

    // Page keys, from the tree as from anywhere.
    child<QStackedWidget>(w, "pc_main")->setCurrentIndex(4);
    child<QTreeWidget>(w, "tv_main")->setFocus();
    // Ctrl+PageDown and Ctrl+Tab move to the next page, and from 7 Ctrl+Tab wraps to 0.
    // Ctrl+PageUp and Ctrl+Shift+Backtab move back, with 0 wrapping to 7.
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers mods;
      int page;
    } steps[] = {
        {Qt::Key_PageDown, Qt::ControlModifier, 5}, {Qt::Key_Tab, Qt::ControlModifier, 6},
        {Qt::Key_Tab, Qt::ControlModifier, 7},      {Qt::Key_Tab, Qt::ControlModifier, 0},
        {Qt::Key_PageUp, Qt::ControlModifier, 7},   {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 6}};
    for (const auto& s : steps) {
      QTest::keyClick(QApplication::focusWidget(), s.key, s.mods);
      QCOMPARE(child<QStackedWidget>(w, "pc_main")->currentIndex(), s.page);
    }
    // The menus show the keys.
    QCOMPARE(menu_action(w, "File", "Exit")->shortcut(), QKeySequence("Ctrl+Q"));
    QCOMPARE(menu_action(w, "Help", "Help on this page...")->shortcut(), QKeySequence("F1"));
    QCOMPARE(menu_action(w, "View", "Rescan folders")->shortcut(), QKeySequence("F5"));
    QCOMPARE(menu_action(w, "View", "Next page")->shortcut(), QKeySequence("Ctrl+Tab"));

    // F5 reads the folders again: a new file shows, the selection stays.
    child<QTreeWidget>(w, "tv_main")
        ->setCurrentItem(child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Trash"));
    write_file(local + "Drafts", kept_message);
    // F5 reads the folders again. The new Drafts file shows, and Trash stays selected.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
    QVERIFY(child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Drafts") != nullptr);
    QCOMPARE(w.selected_folder->name, std::string("Trash"));
    // F1 opens the help.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QVERIFY(w.findChild<help_window*>("form_help") != nullptr && w.findChild<help_window*>("form_help")->isVisible());
    w.findChild<help_window*>("form_help")->close();
    // The window is made active again after the help window closes, so the next key reaches it.
    QApplication::setActiveWindow(&w);
    // Ctrl+Q quits.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q closes the main window.
    QVERIFY(!w.isVisible());
  }

  void closingDuringARunCancelsItFirst() {
    const std::string local = make_profile(*env);
    fill_store(local);
    application app;
    main_window& w = app.main;
    w.show();
    // The close is queued and reaches the window while the compaction runs. The run is cancelled
    // before the window goes.
    QTimer::singleShot(0, &w, [&] { w.close(); });
    child<QAction>(w, "a_run_compact")->trigger();
    QVERIFY(app.logged("Cancelled"));
    QVERIFY(!w.isVisible());
    QVERIFY(!app.progress.isVisible());
    // Cancelled before anything was rewritten: the folder is as it was.
    QVERIFY(read_file(local + "Inbox").find("Subject: gone") != std::string::npos);
  }

  void demoStartsOnTheSampleStoreAndKeepsTheWish() {
    // The settings name a profile, "Work", that the sample store replaces for this session.
    write_file(shell::settings_file().toStdString(), "[setup]\nthunderbirdprofile=Work\n");
    progress_window progress;
    // The window is made directly with its own progress window, outside the test application's
    // helpers.
    main_window w(progress);
    w.startup({}, true);
    const std::string demo = platform::data_dir() + "/demo";
    // The local folders directory lies under the platform's data directory, in "demo".
    QVERIFY(w.lookup.local_folders_dir.rfind(demo, 0) == 0);
    QVERIFY(w.tree.root->descendants.size() > 1);
    QVERIFY(child<QLabel>(w, "label_name")->text().startsWith("[Local Folders] and "));
    w.shutdown();
    // Shutdown keeps the named profile in the settings, so the next ordinary start can still use
    // it.
    QVERIFY(read_file(shell::settings_file().toStdString()).find("thunderbirdprofile=Work\n") != std::string::npos);
  }

  void helpPageIsFound() {
    const QString page = main_window::help_file("welcome.html");
    QVERIFY(!page.isEmpty());
    // help_file returns an empty path for a page that does not exist.
    QVERIFY(main_window::help_file("no-such-page.html").isEmpty());
  }

  // The help speaks the interface's language where a page in it exists,
  // and English otherwise; a page missing in that language falls back to
  // the English one rather than to nothing.
  void helpPageFollowsTheLanguage_data() {
    // Each row pairs a locale with the directory name the found page must lie in: "de" for German,
    // "html" for the English fallback.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("folder");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "de";
    QTest::newRow("German of Austria") << QLocale(QLocale::German, QLocale::Austria) << "de";
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "html";
    QTest::newRow("no page in Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "html";
    QTest::newRow("C locale") << QLocale::c() << "html";
  }
  void helpPageFollowsTheLanguage() {
    QFETCH(QLocale, locale);
    QFETCH(QString, folder);
    // The page exists as a file, and its directory shows which language was chosen.
    const QFileInfo page(main_window::help_file("welcome.html", locale));
    QVERIFY(page.isFile());
    QCOMPARE(page.dir().dirName(), folder);
    // A missing page gives an empty path in every locale, and QFileInfo reports that as not
    // existing.
    QCOMPARE(QFileInfo(main_window::help_file("no-such-page.html", locale)).exists(), false);
  }

  // F1 opens the section of the page shown: every anchor of the English
  // page is in the German one as well.
  void germanHelpHasEveryAnchor() {
    // Collects every id="…" value in a help file. A file that cannot be opened gives a single
    // "cannot read" entry instead, so the comparisons fail with the file's name.
    const auto anchors = [](const QString& file) {
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) return QStringList{"cannot read " + file};
      const QString html = QString::fromUtf8(f.readAll());
      QStringList ids;
      // \b stops matches inside longer attribute names such as valid=, while data-id= still
      // matches, because '-' ends a word.
      static const QRegularExpression id("\\bid=\"([^\"]+)\"");
      for (auto m = id.globalMatch(html); m.hasNext();) ids << m.next().captured(1);
      return ids;
    };
    const QStringList english = anchors(main_window::help_file("welcome.html", QLocale::c()));
    const QStringList german = anchors(main_window::help_file("welcome.html", QLocale(QLocale::German)));
    // More than 20 ids shows that the English page was actually read and parsed.
    QVERIFY(english.size() > 20);
    for (int i = 0; i < static_cast<int>(operation_pages().size()); ++i)
      QVERIFY2(english.contains(main_window::help_section(i)), qPrintable(main_window::help_section(i)));
    // Every English id must also be in the German page, so F1 lands on a section in either
    // language.
    for (const QString& a : english) QVERIFY2(german.contains(a), qPrintable(a));
  }

  // The help window draws its pages on the palette's own base colour: a
  // page that sets a text or background colour of its own is unreadable
  // on a dark palette (dark grey text on it).
  void helpPagesLeaveColoursToThePalette() {
    // Matches "color:" unless a '-' comes just before it, along with "background", "bgcolor" and
    // "<font" anywhere, in any letter case.
    static const QRegularExpression colour("(^|[^-])color\\s*:|background|bgcolor|<font",
                                           QRegularExpression::CaseInsensitiveOption);
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German)}) {
      const QString file = main_window::help_file("welcome.html", locale);
      QFile f(file);
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
      const QString html = QString::fromUtf8(f.readAll());
      const QRegularExpressionMatch m = colour.match(html);
      // The failure message shows 80 characters of the page around the match, starting 40 before
      // it, or at the start of the file when the match is nearer than that.
      QVERIFY2(!m.hasMatch(), qPrintable(file + ": " + html.mid(std::max<qsizetype>(0, m.capturedStart() - 40), 80)));
    }
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
