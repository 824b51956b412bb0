#pragma once
// The configuration dialog: what becomes of the copy a rewrite sets aside,
// and how a rewrite ends the lines it writes. Its radio buttons are the
// live settings the engine reads at every run.

#include <QDialog>

#include "mailbox/run/run_context.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace quorvane {

class config_window : public QDialog {
  Q_OBJECT
 public:
  explicit config_window(QWidget* parent = nullptr);

  // Modal; true and stored when closed with OK, otherwise the buttons go
  // back to the stored state.
  bool run_config_dialog();
  void load_config();
  void save_config();

  // The buttons as they are now, for the engine.
  backup_mode mode() const;
  line_end_mode line_ends() const;

 private:
  QGroupBox* group_backup;
  QRadioButton* rb_conf_backup_no;
  QLabel* label_backup_no;
  QRadioButton* rb_conf_backup_temp;
  QLabel* label_backup_no1;
  QRadioButton* rb_conf_backup_same;
  QLabel* label_backup_no2;
  QGroupBox* group_line_ends;
  QRadioButton* rb_conf_line_ends_keep;
  QRadioButton* rb_conf_line_ends_crlf;
  QLabel* label_line_ends;
  QPushButton* button_ok;
  QPushButton* button_cancel;

  QWidget* anchor_;  // the window the dialog was made for
};

// The caption of the temporary-directory choice: on Windows as it always
// was, elsewhere naming the directory the originals go to.
QString temp_choice_caption();
// What that choice does, in the words of the system the program runs on.
QString temp_choice_explanation();

// Sets a radio button of an exclusive group, unticking included: a stored
// setting may name no button at all, and Qt refuses to untick the last
// ticked button of a group.
void set_radio(QRadioButton* button, bool checked);

}  // namespace quorvane
