#pragma once
// The progress window, which is also the engine's reporter: every log line
// and progress step of a running operation lands here, and the pump lets
// the windows live while the operation runs on the GUI thread.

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

class Tform_progress : public QDialog, public reporter {
  Q_OBJECT
 public:
  explicit Tform_progress(QWidget* parent = nullptr);

  bool progress_start(const std::string& title) override;
  void progress_end(bool wait_for_ok) override;

  void BitBtn_okClick();
  void BitBtn_cancelClick();
  void BitBtn_logClick();

  // The window belongs to this one: it stays above it and opens centred
  // on it; the log viewer belongs to it while the progress window is hidden.
  void set_owner(QWidget* owner);
  // How the run ended, in full: the line wraps rather than being cut.
  void show_outcome(const QString& text);

  // Puts the labels, bars and live-log lines gathered since the last pump
  // on screen. Text and bar changes are gathered rather than painted one by
  // one: a scan reports per line, and painting each would cost more than
  // the scan.
  void refresh();
  // refresh() and one round of pending events, whatever the throttle says.
  void process_events();

  // At most this often the pump hands control to the event loop.
  static constexpr int pump_interval_ms = 20;

  QPushButton* BitBtn_ok;
  QPushButton* BitBtn_cancel;
  QPushButton* BitBtn_log;
  QCheckBox* cb_log;
  QLabel* Label1;
  QLabel* Label2;
  QPlainTextEdit* memo_log;
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;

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
  void show_log_pane();
  struct pending_bar {
    bool changed = false;
    int position = 0;
  };

  QWidget* owner_ = nullptr;
  std::int64_t last_pump_ms_ = 0;
  bool pumping_ = false;
  bool label1_changed_ = false, label2_changed_ = false;
  std::string label1_, label2_;
  pending_bar bar1_, bar2_;
  QString memo_pending_;
  bool memo_has_pending_ = false;
};

}  // namespace quorvane
