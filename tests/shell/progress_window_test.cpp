// The progress window as the engine's reporter, and the log viewer.

#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>

#include "shell/engine_run.h"
#include "shell/f_edittext.h"
#include "shell/f_progress.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::child;
using quorvane::testing::when_modal;

// Drives a progress_window by hand through its states: start, running, cancelled, done, and back
// to idle after OK.
class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // A second start during a run returns false and leaves everything as it was: the title, the
  // state and the log. Only progress_end adds the "<title>... OK" line and enables OK.
  void secondStartIsRefusedAndLeavesTheRunAlone() {
    progress_window p;
    QVERIFY(p.progress_start("Compacting folders"));
    QVERIFY(p.isVisible());
    QVERIFY(!child<QPushButton>(p, "button_ok")->isEnabled());
    QVERIFY(child<QPushButton>(p, "button_cancel")->isEnabled());
    QVERIFY(!child<QPushButton>(p, "button_log")->isEnabled());
    // The log is measured before the refused start, to prove that the refusal wrote no line.
    const auto lines = p.full_log().size();
    QVERIFY(!p.progress_start("Backing up messages"));
    QCOMPARE(p.full_log().size(), lines);
    QCOMPARE(p.windowTitle(), QString("Compacting folders"));
    QCOMPARE(p.progress_state(), int(PROGRESS_RUNNING));
    p.progress_end(true);
    QCOMPARE(p.full_log().back(), std::string("Compacting folders... OK"));
    QCOMPARE(p.progress_state(), int(PROGRESS_DONE));
    QVERIFY(p.isVisible());
    QVERIFY(child<QPushButton>(p, "button_ok")->isEnabled());
    QVERIFY(!child<QPushButton>(p, "button_cancel")->isEnabled());
    QVERIFY(child<QPushButton>(p, "button_log")->isEnabled());
    QTest::mouseClick(child<QPushButton>(p, "button_ok"), Qt::LeftButton);
    QCOMPARE(p.progress_state(), int(PROGRESS_IDLE));
    QVERIFY(!p.isVisible());
  }

  // Cancel hides the window and sets the cancelled state. The engine's later progress_end still
  // logs "... OK" and moves to done, but the window stays hidden. The next start shows it again
  // with OK disabled.
  void cancelHidesAndTheEndStillLogs() {
    progress_window p;
    QVERIFY(p.progress_start("Removing duplicates"));
    QTest::mouseClick(child<QPushButton>(p, "button_cancel"), Qt::LeftButton);
    QCOMPARE(p.progress_state(), int(PROGRESS_CANCELLED));
    QVERIFY(!p.isVisible());
    p.progress_end(true);
    QCOMPARE(p.full_log().back(), std::string("Removing duplicates... OK"));
    QCOMPARE(p.progress_state(), int(PROGRESS_DONE));
    QVERIFY(!p.isVisible());
    // The next run resets the window and shows it again.
    QVERIFY(p.progress_start("Compacting folders"));
    QVERIFY(p.isVisible());
    QVERIFY(!child<QPushButton>(p, "button_ok")->isEnabled());
  }

  // Esc cancels a run; once the run has ended, OK has the focus and both
  // Enter and Esc close the window. Enter during a run does nothing.
  void keysWhileRunningAndAfterTheEnd() {
    // Return during a run leaves the state at running. Escape moves it to cancelled.
    progress_window p;
    QVERIFY(p.progress_start("Compacting folders"));
    QTest::keyClick(&p, Qt::Key_Return);
    QCOMPARE(p.progress_state(), int(PROGRESS_RUNNING));
    QTest::keyClick(&p, Qt::Key_Escape);
    QCOMPARE(p.progress_state(), int(PROGRESS_CANCELLED));
    p.progress_end(true);
    QCOMPARE(p.progress_state(), int(PROGRESS_DONE));

    // Each key gets a fresh run that ends normally. OK must be the default button and hold the
    // focus, and the key alone must bring the state back to idle and hide the window.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
      QVERIFY(p.progress_start("Compacting folders"));
      p.progress_end(true);
      QVERIFY(p.isVisible());
      QVERIFY(child<QPushButton>(p, "button_ok")->hasFocus() || p.focusWidget() == child<QPushButton>(p, "button_ok"));
      QVERIFY(child<QPushButton>(p, "button_ok")->isDefault());
      // The key goes to the focused widget when there is one, and otherwise to the window itself.
      QTest::keyClick(p.focusWidget() != nullptr ? p.focusWidget() : static_cast<QWidget*>(&p), key);
      QCOMPARE(p.progress_state(), int(PROGRESS_IDLE));
      QVERIFY(!p.isVisible());
    }
  }

  // The engine reports from a thread of its own: its lines and bar steps
  // reach the window in the order written, and a Cancel click reaches the
  // engine through the progress state it polls, while the window's event
  // loop runs.
  void engineOnItsThreadReportsInOrderAndSeesCancel() {
    progress_window p;
    QVERIFY(p.progress_start("Scanning"));
    // With no chooser passed, choices() is null: this run has nobody to ask questions.
    engine_run run(p, nullptr);
    QVERIFY(run.choices() == nullptr);
    int written = 0;
    bool saw_cancel = false;
    // The lambda runs on the engine's thread. It writes numbered lines and bar steps until
    // running() turns false, with a 20 second cap so a lost cancel cannot hang the test. Every
    // 1000 lines it sleeps 1 ms.
    run.start([&] {
      reporter& log = run.log();
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (log.running() && std::chrono::steady_clock::now() < give_up) {
        log.write_log(std::to_string(written++), LOG_LEVEL1 | LOG_LABEL2);
        log.set_progress_sub(0.25);
        if (written % 1000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Read after the loop, this records whether the engine saw the cancel that stopped it.
      saw_cancel = log.cancelled();
    });
    // Pressed once the window has shown some of the engine's lines.
    QTimer poll;
    // The 1 ms timer runs on the GUI thread. It clicks Cancel, while Cancel is enabled, once more
    // than 3000 lines have reached the window's log.
    connect(&poll, &QTimer::timeout, [&] {
      if (p.full_log().size() > 3000 && child<QPushButton>(p, "button_cancel")->isEnabled())
        child<QPushButton>(p, "button_cancel")->click();
    });
    poll.start(1);
    // The poll timer can only fire if the event loop keeps running during wait. If it did not, no
    // click would happen, the loop would end at the 20 second cap, and saw_cancel would be false.
    run.wait();
    QVERIFY(run.done());
    QVERIFY(saw_cancel);
    QVERIFY(p.cancelled());
    QVERIFY(!p.isVisible());
    const auto& log = p.full_log();
    // The log is "Scanning..." followed by every number in the order written, and nothing after
    // them because progress_end is never called. Label2 holds the last number, written - 1, and
    // the bar shows 25 from the 0.25 step.
    QCOMPARE(log.size(), size_t(written) + 1);
    QCOMPARE(log.front(), std::string("Scanning..."));
    for (int i = 0; i < written; ++i) QCOMPARE(log[size_t(i) + 1], std::to_string(i));
    QCOMPARE(child<QLabel>(p, "Label2")->text(), QString::number(written - 1));
    QCOMPARE(child<QProgressBar>(p, "ProgressBar2")->value(), 25);
  }

  // A question the engine asks is answered on the GUI thread while the
  // engine waits for it.
  void questionIsAnsweredOnTheGuiThread() {
    // This chooser records which thread asked its question and always answers yes. choose is never
    // called here.
    struct asking : chooser {
      using chooser::chooser;
      QThread* asked_on = nullptr;
      bool confirm_uncompressed_backup() override {
        asked_on = QThread::currentThread();
        return true;
      }
      bool choose(select_mode, const std::string&, std::vector<selection_row>&) override { return false; }
    };
    progress_window p;
    asking gui(p);
    engine_run run(p, &gui);
    bool answer = false;
    // The question is asked from the engine's thread through choices(). The test expects it to be
    // answered on the GUI thread, with the answer handed back to the engine.
    run.start([&] { answer = run.choices()->confirm_uncompressed_backup(); });
    run.wait();
    QVERIFY(answer);
    QCOMPARE(gui.asked_on, QThread::currentThread());
  }

  // The labels and bars follow only the LABEL flags and the bar calls. The debug level decides
  // only what goes into full_log. At level 0, not even the start line "Compacting folders..." is
  // recorded.
  void labelsAndBarsFollowTheFlagsWhateverTheLevel() {
    progress_window p;
    p.set_debug_level(0);
    QVERIFY(p.progress_start("Compacting folders"));
    QVERIFY(!child<QProgressBar>(p, "ProgressBar1")->isVisible());
    QVERIFY(!child<QProgressBar>(p, "ProgressBar2")->isVisible());
    p.write_log("first", LOG_LABEL1 | LOG_LEVEL1);
    p.write_log("second", LOG_LABEL2 | LOG_LEVEL3);
    // 0.375 becomes 37.5 percent, which the bar shows as 38. ProgressBar1 stays hidden because
    // only the sub bar was set.
    p.set_progress_sub(0.375);
    p.refresh();
    QCOMPARE(child<QLabel>(p, "Label1")->text(), QString("first"));
    QCOMPARE(child<QLabel>(p, "Label2")->text(), QString("second"));
    QVERIFY(!child<QProgressBar>(p, "ProgressBar1")->isVisible());
    QVERIFY(child<QProgressBar>(p, "ProgressBar2")->isVisible());
    QCOMPARE(child<QProgressBar>(p, "ProgressBar2")->value(), 38);
    QVERIFY(p.full_log().empty());

    // At level 2, a LEVEL3 line still reaches Label2 but is not recorded, while a LEVEL2 line is.
    // set_progress_main(1.7) is capped at 100, and full_log is now exactly {"recorded"}.
    p.set_debug_level(2);
    p.write_log("label only", LOG_LABEL2 | LOG_LEVEL3);
    p.write_log("recorded", LOG_LABEL1 | LOG_LEVEL2);
    p.set_progress_main(1.7);
    p.refresh();
    QCOMPARE(child<QLabel>(p, "Label2")->text(), QString("label only"));
    QCOMPARE(child<QLabel>(p, "Label1")->text(), QString("recorded"));
    QCOMPARE(child<QProgressBar>(p, "ProgressBar1")->value(), 100);
    QCOMPARE(p.full_log(), std::vector<std::string>{"recorded"});

    // A new run empties the labels and hides the bars again.
    p.progress_end(true);
    QVERIFY(p.progress_start("Backing up messages"));
    QCOMPARE(child<QLabel>(p, "Label1")->text(), QString());
    QVERIFY(!child<QProgressBar>(p, "ProgressBar2")->isVisible());
  }

  // One height from the start of a run to its outcome: the bars coming and
  // an outcome of two lines do not move Cancel and OK.
  void heightHoldsFromStartToOutcome() {
    progress_window p;
    QVERIFY(p.progress_start("Compacting folders"));
    // qWait(0) lets pending layout events run, so the height and the Cancel position are measured
    // as actually laid out.
    QTest::qWait(0);
    const int start = p.height();
    const QPoint cancel = child<QPushButton>(p, "button_cancel")->mapTo(&p, QPoint());
    p.write_log("Compacting [Inbox]", LOG_LABEL1 | LOG_LEVEL1);
    p.write_log("a folder", LOG_LABEL2 | LOG_LEVEL1);
    p.set_progress_main(0.5);
    p.set_progress_sub(0.25);
    p.refresh();
    QTest::qWait(0);
    // Showing both bars and both labels must change neither the height nor the place of Cancel.
    QCOMPARE(p.height(), start);
    QCOMPARE(child<QPushButton>(p, "button_cancel")->mapTo(&p, QPoint()), cancel);
    p.progress_end(true);
    // The outcome is long enough to take two lines, yet the height still matches the one measured
    // at the start.
    p.show_outcome("Finished",
                   "Compacting folders: 3 folders compacted, 1.2 MB freed, 2 originals kept in the temporary "
                   "directory");
    QTest::qWait(0);
    QCOMPARE(p.height(), start);
  }

  // Only lines written while cb_log is ticked reach memo_log: "after", the empty line, and the end
  // line. "before" and the LEVEL2 line are missing. full_log still holds every line at the current
  // level.
  void liveLogTakesOnlyLinesRecordedWhileTicked() {
    progress_window p;
    QVERIFY(p.progress_start("Compacting folders"));
    p.write_log("before", LOG_LEVEL1);
    // An empty pane says nothing: hidden until the live log is asked for.
    QVERIFY(child<QPlainTextEdit>(p, "memo_log")->isHidden());
    child<QCheckBox>(p, "cb_log")->setChecked(true);
    QVERIFY(!child<QPlainTextEdit>(p, "memo_log")->isHidden());
    p.write_log("after", LOG_LEVEL1);
    p.write_log("", LOG_LEVEL1);
    p.write_log("not recorded", LOG_LEVEL2);
    p.progress_end(true);
    QCOMPARE(child<QPlainTextEdit>(p, "memo_log")->toPlainText(), QString("after\n\nCompacting folders... OK"));
    QCOMPARE(p.full_log(),
             (std::vector<std::string>{"Compacting folders...", "before", "after", "", "Compacting folders... OK"}));
    // Unticking the box and starting a new run does not clear memo_log, so its earlier text is
    // still there.
    child<QCheckBox>(p, "cb_log")->setChecked(false);
    QVERIFY(p.progress_start("Backing up messages"));
    p.refresh();
    QVERIFY(child<QPlainTextEdit>(p, "memo_log")->toPlainText().startsWith("after\n"));  // kept across runs
  }

  // Lines are written without a run and still land in full_log. button_logClick opens them
  // modally, joined by newlines, in a read-only viewer titled "Log - Quorvane".
  void showLogShowsTheWholeLogReadOnlyUnderLog() {
    progress_window p;
    p.write_log("one", LOG_LEVEL1);
    p.write_log("two", LOG_LEVEL1);
    QString caption, text;
    bool read_only = false;
    when_modal([&](QWidget* w) {
      auto* form = qobject_cast<edit_text_window*>(w);
      QVERIFY(form != nullptr);
      caption = form->windowTitle();
      text = child<QPlainTextEdit>(form, "memo_main")->toPlainText();
      read_only = child<QPlainTextEdit>(form, "memo_main")->isReadOnly();
      child<QPushButton>(form, "button_ok")->click();
    });
    p.button_logClick();
    QCOMPARE(caption, QString("Log - Quorvane"));
    QCOMPARE(text, QString("one\ntwo"));
    QVERIFY(read_only);
  }
};

class TextViewerTest : public QObject {
  Q_OBJECT

 private slots:
  // Sized to the text: a log of long lines opens wide enough for them (on
  // a screen that has the room), a short one at the smallest size; lines
  // wrap when asked.
  void sizedToItsTextAndWrapsWhenAsked() {
    // The last line is the longest in the wide case, so its pixel width is the one the view must
    // hold without wrapping.
    const QString long_line = "Would remove 300 NUL bytes in 1 runs from [Inbox/Archive]";
    const struct {
      QStringList lines;
      bool wide;
    } cases[] = {{{long_line, long_line + " now"}, true}, {{"one", "two"}, false}};
    for (const auto& c : cases) {
      int text_width = 0, view_width = 0, width = 0;
      bool wraps_after = false;
      when_modal([&](QWidget* w) {
        auto* memo = child<QPlainTextEdit>(w, "memo_main");
        text_width = QFontMetrics(memo->font()).horizontalAdvance(c.lines.last());
        view_width = memo->viewport()->width();
        width = w->width();
        QVERIFY(memo->lineWrapMode() == QPlainTextEdit::NoWrap);
        child<QCheckBox>(w, "cb_wrap")->setChecked(true);
        wraps_after = memo->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        child<QPushButton>(w, "button_ok")->click();
      });
      QStringList lines = c.lines;
      // The third argument true opens the viewer read-only. It starts unwrapped, and ticking
      // cb_wrap switches it to wrap at the widget's width.
      edit_text("log", lines, true);
      QVERIFY(wraps_after);
      if (c.wide)
        QVERIFY2(view_width >= text_width, qPrintable(QString("%1 < %2").arg(view_width).arg(text_width)));
      else
        QCOMPARE(width, 517);
    }
  }

  // 500 lines are enough to give the view a vertical scroll bar with a maximum above zero. The
  // viewer must open scrolled to that maximum, ignore typing, return true only for OK, and leave
  // the lines unchanged with either button.
  void readOnlyViewOpensAtTheEndAndChangesNothing() {
    QStringList lines;
    for (int i = 1; i <= 500; ++i) lines << QString("line %1").arg(i);
    const QStringList original = lines;
    for (const char* button : {"button_ok", "button_cancel"}) {
      int value = -1, maximum = -2;
      bool typed = true;
      when_modal([&](QWidget* w) {
        auto* form = qobject_cast<edit_text_window*>(w);
        QVERIFY(form != nullptr);
        QScrollBar* bar = child<QPlainTextEdit>(form, "memo_main")->verticalScrollBar();
        value = bar->value();
        maximum = bar->maximum();
        // Typing into a read-only box does nothing.
        child<QPlainTextEdit>(form, "memo_main")->setFocus();
        QTest::keyClicks(child<QPlainTextEdit>(form, "memo_main"), "xyz");
        typed = child<QPlainTextEdit>(form, "memo_main")->toPlainText().contains("xyz");
        form->findChild<QPushButton*>(button)->click();
      });
      const bool ok = edit_text("log", lines, true);
      QCOMPARE(ok, std::string(button) == "button_ok");
      QVERIFY(maximum > 0);
      QCOMPARE(value, maximum);
      QVERIFY(!typed);
      QCOMPARE(lines, original);
    }
  }

  // In an editable view, Cancel returns false and leaves lines as they were. OK returns true and
  // replaces lines with the text split at newlines: "x\ny\nz" becomes three entries.
  void editableViewHandsTheTextBackOnOkOnly() {
    QStringList lines{"a", "b"};
    when_modal([](QWidget* w) {
      auto* form = qobject_cast<edit_text_window*>(w);
      child<QPlainTextEdit>(form, "memo_main")->setPlainText("x\ny\nz");
      child<QPushButton>(form, "button_cancel")->click();
    });
    QVERIFY(!edit_text("edit", lines, false));
    QCOMPARE(lines, (QStringList{"a", "b"}));
    when_modal([](QWidget* w) {
      auto* form = qobject_cast<edit_text_window*>(w);
      child<QPlainTextEdit>(form, "memo_main")->setPlainText("x\ny\nz");
      child<QPushButton>(form, "button_ok")->click();
    });
    QVERIFY(edit_text("edit", lines, false));
    QCOMPARE(lines, (QStringList{"x", "y", "z"}));
  }
};

// A main of its own runs two test classes in one program, where QTEST_MAIN allows only one. Each
// class is destroyed before the next starts, one scoped_test_env lives across both, and the OR of
// their results makes any failure a nonzero exit status.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  quorvane::testing::scoped_test_env env;
  int status = 0;
  {
    ProgressWindowTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    TextViewerTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  return status;
}

#include "progress_window_test.moc"
