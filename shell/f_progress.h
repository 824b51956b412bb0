#pragma once
// The progress window, which is also the engine's reporter: every log line
// and progress step of a running operation lands here. The engine runs on
// a thread of its own (engine_run); this window is used on the GUI thread
// only, and never waits for events itself.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>

#include "mailbox/run/report.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace quorvane {

class progress_window : public QDialog, public reporter {
  Q_OBJECT
 public:
  explicit progress_window(QWidget* parent = nullptr);

  bool progress_start(const std::string& title) override;
  void progress_end(bool wait_for_ok) override;

  void button_okClick();
  void button_cancelClick();
  void button_logClick();

  // The window belongs to this one: it stays above it and opens centred
  // on it; the log viewer belongs to it while the progress window is hidden.
  void set_owner(QWidget* owner);
  // How the run ended: `heading` in the first line ("Finished"), `text` in
  // full below it, wrapped rather than cut. What is reported after the run
  // (the folder tree read again) no longer reaches the window.
  void show_outcome(const QString& heading, const QString& text);

  // Puts the labels, bars and live-log lines gathered since the last
  // refresh on screen. Text and bar changes are gathered rather than shown
  // one by one: a scan reports per line, and showing each would cost more
  // than the scan.
  void refresh();

 signals:
  // Cancel was pressed (or Esc, or a close) while a run went on.
  void cancel_requested();

 protected:
  void show_caption(const std::string& text) override;
  void show_label1(std::string_view text) override;
  void show_label2(std::string_view text) override;
  void line_recorded(const std::string& line) override;
  void show_progress(int bar, int position) override;
  void on_pump() override;

  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* button_ok;
  QPushButton* button_cancel;
  QPushButton* button_log;
  QCheckBox* cb_log;
  QLabel* Label1;
  QLabel* Label2;
  QPlainTextEdit* memo_log;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;

  void show_log_pane();
  int two_lines() const;
  struct pending_bar {
    bool changed = false;
    int position = 0;
  };

  QWidget* owner_ = nullptr;
  // The run has ended and the window shows its outcome until OK.
  bool finished_ = false;
  bool refresh_queued_ = false;
  bool label1_changed_ = false, label2_changed_ = false;
  std::string label1_, label2_;
  pending_bar bar1_, bar2_;
  QString memo_pending_;
  bool memo_has_pending_ = false;
};

}  // namespace quorvane
