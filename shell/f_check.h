#pragma once
// The "Check store" window: reads the chosen folder (and those below it
// when asked) without changing anything and lists what it finds, errors
// first, one row a finding: severity, folder, line and what it is; the
// selected finding's text and what to do about it show in full below the
// list. Repair... closes the window with `repair_asked`: the main window
// shows what the repair would change, runs it and checks again.

#include <QDialog>
#include <functional>
#include <string>

#include "mailbox/model/records.h"
#include "mailbox/checks/health_check.h"
#include "mailbox/run/run_context.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvane {

class check_window : public QDialog {
  Q_OBJECT
 public:
  // What exec() returns when the user asked for the repair.
  static constexpr int repair_asked = 2;

  check_window(mbox_folder& folder, bool recursive, std::string store, file_system& fs, reporter& log,
               QWidget* parent = nullptr);

  // Checks the folder again and fills the list.
  void run();

  // Runs the check's `work` with the reporter it is to write to; set by the
  // main window to run it on the engine's thread with the progress window
  // (its bar and Cancel). Unset: here, with the window's log.
  using check_work = std::function<void(reporter& log)>;
  std::function<void(const check_work& work)> in_background;
  const check_result& result() const { return result_; }
  // What the repair before this check did, above the findings.
  void show_repair_outcome(const QString& text);

  enum column : int { COL_SEVERITY, COL_FOLDER, COL_LINE, COL_TEXT, COL_ACTION };

 private:
  void show_detail();

  QLabel* label_outcome;
  QTreeWidget* grid_findings;
  QLabel* label_detail;
  QLabel* label_summary;
  QPushButton* button_repair;
  QPushButton* button_recheck;
  QPushButton* button_close;

  mbox_folder& folder_;
  bool recursive_;
  std::string store_;
  file_system& fs_;
  reporter& log_;
  check_result result_;
};

}  // namespace quorvane
