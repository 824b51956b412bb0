#pragma once
// The "Where the space goes" window: the space report of the selected
// folder as a picture (space_chart) with its figures beside it, per folder
// and in all. Choosing a part of a folder's bar, or one of the buttons
// below, closes the window with that folder and the operation that frees
// the part chosen, which the main window then selects and offers.

#include <QDialog>
#include <cstdint>
#include <optional>

#include "mailbox/ops/operations.h"
#include "mailbox/ops/space.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvane {

class space_chart;

class space_window : public QDialog {
  Q_OBJECT
 public:
  // What the user chose to free.
  struct choice {
    mbox_folder* folder = nullptr;
    operation_id operation = operation_id::compact;
    std::int64_t min_size = 0;  // strip-attachments only: the band's --min-size
  };

  // `report` must outlive the window.
  space_window(const space_report& report, const QString& heading, QWidget* parent = nullptr);

  const std::optional<choice>& chosen() const { return chosen_; }
  // The folder the buttons act on, shown in the picture and the grid.
  int current_row() const;
  const space_folder& row(int index) const { return *rows_[static_cast<std::size_t>(index)]; }

  QLabel* label_heading;
  space_chart* chart;
  QTreeWidget* grid_space;
  QLabel* label_total;
  QPushButton* button_compact;
  QPushButton* button_dedupe;
  QComboBox* cb_band;
  QPushButton* button_strip;
  QPushButton* button_close;

 private:
  void show_row(int row);
  void choose(operation_id id);

  std::vector<const space_folder*> rows_;
  std::optional<choice> chosen_;
};

}  // namespace quorvane
