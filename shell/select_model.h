#pragma once
// The rows of the selection dialog as a table model: one row per candidate,
// a check-box column and six read-only text columns. The model keeps the
// candidates in the order the engine gave them and sorts only a display
// permutation, so a tick always stays with its own record however the user
// sorted. Sort keys (dates, sizes, line counts) are worked out once per
// fill, which keeps a sort of 100,000 rows well under a second.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mailbox/run/report.h"
#include "mailbox/ops/selection.h"

namespace quorvane {

class select_model : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The last two show only when choosing copies to keep: the copy's
  // Message-ID, and the rule that kept a copy or why a copy stays.
  enum column : int {
    COL_SELECT = 0,
    COL_FOLDER,
    COL_DATE,
    COL_SENDER,
    COL_TEXT,
    COL_SIZE,
    COL_LINES,
    COL_MESSAGE_ID,
    COL_WHY,
    COLUMN_COUNT
  };
  static bool keep_only(int column) { return column == COL_MESSAGE_ID || column == COL_WHY; }
  // Whether a red line belongs on the top edge of a row (keep mode only).
  static constexpr int SeparatorAboveRole = Qt::UserRole + 1;

  explicit select_model(reporter& log, QObject* parent = nullptr);

  // Takes the candidates in engine order with their initial ticks; the
  // display order starts as that order.
  void fill(select_mode mode, const std::vector<selection_row>& rows);
  // Copies the ticks back into `rows` (the same vector given to fill()),
  // each to the candidate it was shown for.
  void store_ticks(std::vector<selection_row>& rows) const;

  select_mode mode() const { return mode_; }
  // Candidate index shown at display row `row`.
  int candidate_at(int row) const { return order_[static_cast<std::size_t>(row)]; }
  bool ticked(int row) const { return items_[order_[static_cast<std::size_t>(row)]].ticked; }
  QString text(int row, int column) const;
  // The text of a candidate's cell as stored (UTF-8), without building a
  // QString; computed texts go through `buffer`. For measuring all rows.
  std::string_view cell_text(int candidate, int column, std::string& buffer) const;
  bool separator_above(int row) const;

  void check_all(bool ticked);
  // Ticks the first row of every run of equal Message-IDs (of one group,
  // where the engine gave groups) in display order; a copy with other
  // content than its group's kept copy stays ticked.
  void check_first();

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // Column -1 restores the engine's order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  struct folder_text {
    std::string raw;
    QString shown;
  };
  struct item {
    mbox_message* message;
    message_part* part;
    const folder_text* folder;
    double date;
    std::int64_t size;
    std::int64_t lines;
    bool ticked;
    int group;                // -1: the run of equal Message-IDs is the group
    const std::string* note;  // the row's text in the Why column
    bool different_content;
  };
  // Whether two items belong to one group of copies.
  static bool same_group(const item& a, const item& b);
  const std::string& raw_text(const item& it, int column) const;
  void trace_dates();

  reporter& log_;
  select_mode mode_ = SELECT_RECOVER;
  Qt::SortOrder last_order_ = Qt::AscendingOrder;
  // Many rows share a folder: each path text is built once per fill.
  std::unordered_map<const mbox_folder*, folder_text> folders_;
  std::vector<item> items_;
  std::vector<int> order_;
  std::vector<std::string> notes_;
};

// Width of one column as the dialog fits it: the widest cell, but no more
// than three times the average cell nor half the grid, and never narrower
// than the title; plus 5 pixels.
int fit_column_width(const std::vector<int>& cell_widths, int title_width, int grid_width);

}  // namespace quorvane
