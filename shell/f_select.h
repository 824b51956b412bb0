#pragma once
// The modal dialog in which the user ticks messages to recover, duplicates
// to keep or attachments to remove, and the "Folders too large" question of
// the backup. One instance lives as long as the main window and is reused,
// so its size and the grid's sort direction carry over from one use to the
// next. What the ticks do to the records is the engine's business
// (chooser); this class only shows the rows and lets the user change them.

#include <QDialog>
#include <cstdint>

#include "mailbox/ops/attachment_filter.h"
#include "mailbox/ops/selection.h"

class QPushButton;
class QTableView;
class QResizeEvent;

namespace quorvane {

class select_model;

class select_window : public QDialog, public chooser {
  Q_OBJECT
 public:
  explicit select_window(reporter& log, QWidget* parent = nullptr);

  bool confirm_uncompressed_backup() override;

  // Attachments this filter lets through come ticked, the others not, as
  // the Remove Attachments page asks; an empty filter ticks none of them.
  attachment_filter tick_filter;

  select_model& model() const { return *model_; }
  // Column widths from the current rows; done before every show.
  void fit_columns();

 signals:
  // The rows are filled and the dialog is about to run modally; lets tests
  // and the screenshot tool answer it without a timer race.
  void about_to_choose();

 protected:
  bool choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* button_check_all;
  QPushButton* button_uncheck_all;
  QPushButton* button_cancel;
  QPushButton* button_ok;
  QPushButton* button_check_first;
  QTableView* grid_main;

  void button_check_allClick();
  void button_uncheck_allClick();
  void button_check_firstClick();
  void place_controls();

  QWidget* anchor_;  // the window the dialog was made for
  select_model* model_;
  int select_mode_ = SELECT_RECOVER;
};

}  // namespace quorvane
