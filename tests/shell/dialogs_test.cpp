// The configuration dialog, the profile chooser and the stored forms of
// the settings.

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QScreen>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "shell/f_choose.h"
#include "mailbox/run/platform.h"
#include "shell/f_config.h"
#include "shell/f_select.h"
#include "shell/message_box.h"
#include <QTableView>
#include "shell/settings.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::read_file;
using quorvane::testing::scoped_test_env;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

// The checked states of the three backup radio buttons, in the order no, temp, same; comparing
// them as one value lets a single check cover every combination, including the one where none is
// checked.
struct checked {
  bool no, temp, same;
};

// Looks the three backup buttons up by object name in a config_window and reads whether each is
// checked, so the result reflects what the constructor or the dialog left on screen.
checked state(const config_window& c) {
  return {child<QRadioButton>(c, "rb_conf_backup_no")->isChecked(),
          child<QRadioButton>(c, "rb_conf_backup_temp")->isChecked(),
          child<QRadioButton>(c, "rb_conf_backup_same")->isChecked()};
}

// Field-by-field equality, needed because the tests compare checked values with == inside QVERIFY
// and QVERIFY2, for example a table row's expected triple against state(c).
bool operator==(checked a, checked b) { return a.no == b.no && a.temp == b.temp && a.same == b.same; }

}  // namespace

// Tab and Shift+Tab leave the selection grid for the buttons; the arrows
// move between cells.
class SelectKeysTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  // Each test function gets its own test environment; settings_file() lies under its directory, as
  // the first config test asserts, so a settings file written by one test is gone before the next
  // one starts.
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  // Runs the same check for Tab and for Shift+Tab, putting focus back on the grid before each
  // press so both directions start from the grid; only that some push button ends up with focus is
  // checked, not which one.
  void tabLeavesTheGrid() {
    reporter log;
    select_window d(log);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    for (const auto modifier : {Qt::NoModifier, Qt::ShiftModifier}) {
      child<QTableView>(d, "grid_main")->setFocus();
      QVERIFY(child<QTableView>(d, "grid_main")->hasFocus());
      QTest::keyClick(child<QTableView>(d, "grid_main"), Qt::Key_Tab, modifier);
      QVERIFY(!child<QTableView>(d, "grid_main")->hasFocus());
      QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()) != nullptr);
    }
  }
};

// config_window reads its radio buttons from the settings file when it is constructed, and
// run_config_dialog writes them back only when OK closes the dialog; each test builds fresh
// windows to see what a later start would read.
class ConfigDialogTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  // With no settings file at all, the temporary-directory choice is the one checked and mode()
  // reports it, and nothing is written until the user confirms with OK.
  void firstStartSelectsTempAndStoresNothingUntilOk() {
    config_window c;
    QVERIFY((state(c) == checked{false, true, false}));
    QVERIFY(c.mode() == backup_mode::temp);
    QVERIFY(shell::settings_file().startsWith(QString::fromStdString(env->dir())));
    QVERIFY(!QFile::exists(shell::settings_file()));
    // The choice names the directory the originals really go to.
    QString tmp = QString::fromStdString(platform::temp_dir());
    // chop(1) drops the last character of temp_dir() before the path is compared, because the
    // button's text in parentheses shows the directory without it.
    tmp.chop(1);
    QVERIFY(tmp.startsWith(QString::fromStdString(env->dir())));
    QCOMPARE(child<QRadioButton>(c, "rb_conf_backup_temp")->text(),
             "Backup original folders in the &temporary directory (" + tmp + ")");

    // Cancel after clicking "no": run_config_dialog returns false, the buttons go back to the temp
    // choice and the settings file is still not created.
    when_modal([](QWidget* w) {
      auto* d = qobject_cast<config_window*>(w);
      child<QRadioButton>(d, "rb_conf_backup_no")->click();
      child<QPushButton>(d, "button_cancel")->click();
    });
    QVERIFY(!c.run_config_dialog());
    QVERIFY((state(c) == checked{false, true, false}));
    QVERIFY(!QFile::exists(shell::settings_file()));

    // OK after clicking "same": run_config_dialog returns true, mode() becomes same and all three
    // keys are written as 0 or 1.
    when_modal([](QWidget* w) {
      auto* d = qobject_cast<config_window*>(w);
      child<QRadioButton>(d, "rb_conf_backup_same")->click();
      child<QPushButton>(d, "button_ok")->click();
    });
    QVERIFY(c.run_config_dialog());
    QVERIFY(c.mode() == backup_mode::same);
    const std::string ini = read_file(shell::settings_file().toStdString());
    // The block is matched whole, so the keys must be written in this order (no, same, tmp) with
    // no other key between them.
    QVERIFY2(ini.find("[config]\nbackup_no=0\nbackup_same=1\nbackup_tmp=0\n") != std::string::npos, ini.c_str());
    // A fresh dialog (the next start) reads the choice back.
    config_window again;
    QVERIFY((state(again) == checked{false, false, true}));
  }

  void storedValuesDecideTheButtons() {
    struct row {
      const char* stored;
      checked expected;
    };
    // Each row is a settings file body and the buttons it should produce: with backup_no=1 and
    // backup_same=1 only same is checked, all zeros leave no button checked, an unreadable value
    // keeps the default (temp), and a quoted " 1" still counts as 1.
    const row table[] = {
        {"backup_no=1\nbackup_same=1\n", {false, false, true}},  // the last 1 wins
        {"backup_no=1\nbackup_tmp=0\n", {true, false, false}},
        {"backup_no=0\nbackup_tmp=0\nbackup_same=0\n", {false, false, false}},
        {"backup_tmp=abc\n", {false, true, false}},  // unreadable: the default
        {"backup_no=\" 1\"\nbackup_tmp=0\n", {true, false, false}},
    };
    // The file is rewritten before each window is constructed, so every constructor reads exactly
    // one row's values.
    for (const auto& r : table) {
      write_file(shell::settings_file().toStdString(), std::string("[config]\n") + r.stored);
      config_window c;
      QVERIFY2((state(c) == r.expected), r.stored);
    }
    // With no button selected, copies stay beside the folder.
    write_file(shell::settings_file().toStdString(), "[config]\nbackup_tmp=0\n");
    // With no button checked, mode() falls back to same rather than to the temp default.
    config_window none;
    QVERIFY(none.mode() == backup_mode::same);
  }

  // Line ends: kept unless CR LF was chosen; the choice is stored and read back.
  void lineEndsAreKeptUnlessCrLfIsChosen() {
    // Without any line_ends key, a freshly constructed window reports keep.
    QVERIFY(config_window().line_ends() == line_end_mode::keep);
    write_file(shell::settings_file().toStdString(), "[config]\nline_ends=crlf\n");
    config_window c;
    QVERIFY(c.line_ends() == line_end_mode::crlf);
    QVERIFY(child<QRadioButton>(c, "rb_conf_line_ends_crlf")->isChecked() &&
            !child<QRadioButton>(c, "rb_conf_line_ends_keep")->isChecked());
    // Choosing keep and OK stores line_ends=keep, and the next window constructed reads keep
    // again.
    when_modal([](QWidget* w) {
      auto* d = qobject_cast<config_window*>(w);
      child<QRadioButton>(d, "rb_conf_line_ends_keep")->click();
      child<QPushButton>(d, "button_ok")->click();
    });
    QVERIFY(c.run_config_dialog());
    const std::string ini = read_file(shell::settings_file().toStdString());
    QVERIFY2(ini.find("line_ends=keep\n") != std::string::npos, ini.c_str());
    QVERIFY(config_window().line_ends() == line_end_mode::keep);
  }
};

// choose_from_list returns the index of the chosen name, or -2 when the dialog is cancelled or
// confirmed with nothing selected.
class ChooserTest : public QObject {
  Q_OBJECT

 private slots:
  void answers() {
    const std::vector<std::string> names{"default", "work", "My Mail"};
    struct row {
      int select;  // -1: none
      bool ok;
      int expected;
    };
    // For example {1, true, 1}: "work" is selected and OK gives 1; {-1, true, -2}: OK with no
    // selection gives -2; {0, false, -2}: Cancel gives -2 even though "default" is selected.
    const row table[] = {{1, true, 1}, {2, true, 2}, {-1, true, -2}, {0, false, -2}};
    for (const auto& r : table) {
      QStringList shown;
      when_modal([&](QWidget* w) {
        auto* d = qobject_cast<choose_window*>(w);
        for (int i = 0; i < child<QListWidget>(d, "list_main")->count(); ++i)
          shown << child<QListWidget>(d, "list_main")->item(i)->text();
        // When no entry in use is passed, the list opens with nothing selected, so OK alone would
        // choose nothing.
        QVERIFY(child<QListWidget>(d, "list_main")->selectedItems().isEmpty());
        if (r.select >= 0) child<QListWidget>(d, "list_main")->item(r.select)->setSelected(true);
        (r.ok ? child<QPushButton>(d, "button_ok") : child<QPushButton>(d, "button_cancel"))->click();
      });
      // The names are shown in the order given, not sorted: "My Mail" stays last.
      QCOMPARE(choose_from_list(names), r.expected);
      QCOMPARE(shown, (QStringList{"default", "work", "My Mail"}));
    }
  }

  // The entry in use is selected at the start: OK, Enter and a double-click
  // choose, each without a click on the list first.
  void currentEntryIsSelectedAndEnterOrDoubleClickChoose() {
    const std::vector<std::string> names{"default", "work", "My Mail"};
    enum class how { ok, enter, double_click };
    struct row {
      int current;
      how by;
      int pick;  // -1: the one selected at the start
      int expected;
    };
    // {1, how::ok, -1, 1}: entry 1 is preselected and OK returns it; {1, how::enter, 0, 0}: one Up
    // press moves from row 1 to row 0 and Enter returns 0; {0, how::double_click, 2, 2}: a
    // double-click on row 2 returns 2 although row 0 was selected.
    const row table[] = {
        {1, how::ok, -1, 1}, {2, how::enter, -1, 2}, {1, how::enter, 0, 0}, {0, how::double_click, 2, 2}};
    for (const auto& r : table) {
      QString title;
      int selected_at_start = -1;
      when_modal([&](QWidget* w) {
        auto* d = qobject_cast<choose_window*>(w);
        title = d->windowTitle();
        const auto sel = child<QListWidget>(d, "list_main")->selectedItems();
        if (!sel.isEmpty()) selected_at_start = child<QListWidget>(d, "list_main")->row(sel.first());
        QListWidgetItem* pick = r.pick >= 0 ? child<QListWidget>(d, "list_main")->item(r.pick) : nullptr;
        switch (r.by) {
          case how::ok:
            child<QPushButton>(d, "button_ok")->click();
            break;
          case how::enter:
            if (pick != nullptr) {
              child<QListWidget>(d, "list_main")->setFocus();
              // A single arrow press moves one row, so every enter row picks a neighbour of the
              // current entry; Up is chosen when the pick lies above it.
              QTest::keyClick(child<QListWidget>(d, "list_main"), r.pick < r.current ? Qt::Key_Up : Qt::Key_Down);
            }
            QTest::keyClick(child<QListWidget>(d, "list_main"), Qt::Key_Return);
            break;
          case how::double_click: {
            const QPoint at = child<QListWidget>(d, "list_main")->visualItemRect(pick).center();
            // A double-click, as the system delivers it: a click, then the second press.
            QTest::mouseClick(child<QListWidget>(d, "list_main")->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(child<QListWidget>(d, "list_main")->viewport(), Qt::LeftButton, {}, at);
            break;
          }
        }
        if (d->isVisible()) d->reject();  // a failed case must not hang
      });
      // The third argument is the index of the entry in use, which the dialog must preselect; the
      // second is passed as null.
      QCOMPARE(choose_from_list(names, nullptr, r.current), r.expected);
      QCOMPARE(selected_at_start, r.current);
      QCOMPARE(title, QString("Select Thunderbird Profile"));
    }
  }

  // With 151 names choose_from_list returns a negative value without showing a dialog; the modal
  // watcher is given 300 ms and the test then waits 400 ms, so a dialog that opened late would
  // still have set shown.
  void tooManyEntriesAreNotOffered() {
    std::vector<std::string> names(151, "p");
    bool shown = false;
    when_modal(
        [&](QWidget* w) {
          shown = true;
          qobject_cast<QDialog*>(w)->reject();
        },
        300);
    QVERIFY(choose_from_list(names) < 0);
    QTest::qWait(400);
    QVERIFY(!shown);
  }
};

// write_bool and write_int keep the stored form of an existing number, and write everything else
// as text, booleans as -1 and 0; read_bool and read_int accept either form.
class StoredFormTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() { env.reset(); }

  void textStaysTextAndNumbersStayNumbers() {
    auto s = shell::open_settings("setup");
    // A number the store holds as a number (a registry DWORD) is rewritten as one.
    s->setValue("flag", 5);
    s->setValue("count", 9);
    shell::write_bool(*s, "flag", false);
    shell::write_int(*s, "count", 1);
    QCOMPARE(s->value("flag").typeId(), int(QMetaType::Int));
    QCOMPARE(s->value("flag").toInt(), 0);
    QCOMPARE(s->value("count").typeId(), int(QMetaType::Int));
    QCOMPARE(s->value("count").toInt(), 1);
    // Anything else is written as text: booleans as -1 and 0.
    shell::write_bool(*s, "subfolders", true);
    shell::write_bool(*s, "other", false);
    shell::write_int(*s, "backup_where", 1);
    QCOMPARE(s->value("subfolders"), QVariant(QString("-1")));
    QCOMPARE(s->value("other"), QVariant(QString("0")));
    QCOMPARE(s->value("backup_where"), QVariant(QString("1")));
  }

  void readersAcceptBothFormsAndFallBack() {
    // For read_bool, -1, True and 2 read as true and 0 and false as false; "letters" and a missing
    // key give the default. For read_int, "x7" gives the default 3 and "7" gives 7.
    write_file(shell::settings_file().toStdString(),
               "[setup]\na=-1\nb=0\nc=True\nd=false\ne=letters\nf=7\ng=x7\nh=2\n");
    auto s = shell::open_settings("setup");
    QCOMPARE(shell::read_bool(*s, "a", false), true);
    QCOMPARE(shell::read_bool(*s, "b", true), false);
    QCOMPARE(shell::read_bool(*s, "c", false), true);
    QCOMPARE(shell::read_bool(*s, "d", true), false);
    QCOMPARE(shell::read_bool(*s, "e", true), true);
    QCOMPARE(shell::read_bool(*s, "h", false), true);
    QCOMPARE(shell::read_bool(*s, "missing", true), true);
    QCOMPARE(shell::read_int(*s, "f", 0), 7);
    QCOMPARE(shell::read_int(*s, "g", 3), 3);
    QCOMPARE(shell::read_int(*s, "missing", 4), 4);
    // A value stored as the number 1, not as text, also reads as true.
    s->setValue("n", 1);
    QCOMPARE(shell::read_bool(*s, "n", false), true);
  }
};

// A message box under a window manager: its title bar needs the title's
// width and room for the frame's icon and buttons, however short the text.
class MessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  // Rows with a short title and a long text, a long title and a short text, and a title with
  // non-ASCII letters.
  void wideEnoughForItsTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("the application's name") << "Quorvane"
                                            << "OK.";
    QTest::newRow("a longer title") << "Folders too large for a ZIP archive of their own"
                                    << "Copy?";
    QTest::newRow("German") << QString::fromUtf8("Über Quorvane – Pflege lokaler Ordner") << "Ja.";
  }
  void wideEnoughForItsTitle() {
    QFETCH(QString, title);
    QFETCH(QString, text);
    message_box box(QMessageBox::Information, title, text, QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The width is measured with the font Qt gives for MDI sub-window title bars, made bold.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The title as a bar draws it, and at least three buttons of 40 px.
    const int least = QFontMetrics(font).horizontalAdvance(title) + 120;
    QVERIFY2(box.width() >= least, qPrintable(QString("%1 < %2").arg(box.width()).arg(least)));
    // The box must also reach message_box::width_for_title and stay within the screen's available
    // width, so a long title cannot push it off the screen.
    QVERIFY(box.width() >= message_box::width_for_title(box, title));
    QVERIFY(box.width() <= box.screen()->availableGeometry().width());
    box.close();
  }

  // A box wide for its text keeps the width the text gave it.
  void aLongTextKeepsItsWidth() {
    // 200 repetitions of "word " make the text, not the title, decide the width, so the box must
    // come out exactly as large as a plain QMessageBox.
    const QString text = QString("word ").repeated(200);
    QMessageBox plain(QMessageBox::Information, "Quorvane", text, QMessageBox::Ok);
    message_box box(QMessageBox::Information, "Quorvane", text, QMessageBox::Ok);
    plain.show();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QCOMPARE(box.size(), plain.size());
  }
};

// All five test classes share one QApplication; each runs in its own block so its object is
// destroyed before the next starts, and the statuses are OR-ed so any failing class makes the exit
// status nonzero.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int status = 0;
  {
    ConfigDialogTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    ChooserTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    StoredFormTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    SelectKeysTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    MessageBoxTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  return status;
}

#include "dialogs_test.moc"
