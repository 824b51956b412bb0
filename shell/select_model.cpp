/*
 * Serves the selection dialog's candidates as a flat table. fill() copies each selection_row into
 * an item in engine order. It works out the date, size, line count and folder text once, so that
 * sorting and painting read prepared values. The order_ permutation maps each display row to a
 * candidate index. Display-row calls (text, ticked, data, setData) go through order_; cell_text
 * and store_ticks use candidate indexes directly. sort() only permutes order_ and moves the view's
 * persistent indexes along, so ticks stay with their candidates.
 */
#include "shell/select_model.h"

#include "shell/ui_text.h"

#include <algorithm>
#include <set>

#include "mailbox/model/mail_date.h"
#include "mailbox/model/mail_text.h"

namespace quorvane {

namespace {

// Indexed by the column enum; the two trailing entries are empty because the Message-ID and Why
// columns carry no title in attachment mode.
const char* const titles_attachments[] = {QT_TRANSLATE_NOOP("quorvane::select_model", "Select"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Folder"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Date"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Sender"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Attachment"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Size"),
                                          QT_TRANSLATE_NOOP("quorvane::select_model", "Lines"),
                                          "",
                                          ""};
const char* const titles_messages[] = {
    QT_TRANSLATE_NOOP("quorvane::select_model", "Select"),  QT_TRANSLATE_NOOP("quorvane::select_model", "Folder"),
    QT_TRANSLATE_NOOP("quorvane::select_model", "Date"),    QT_TRANSLATE_NOOP("quorvane::select_model", "Sender"),
    QT_TRANSLATE_NOOP("quorvane::select_model", "Subject"), QT_TRANSLATE_NOOP("quorvane::select_model", "Size"),
    QT_TRANSLATE_NOOP("quorvane::select_model", "Lines"),   QT_TRANSLATE_NOOP("quorvane::select_model", "ID"),
    QT_TRANSLATE_NOOP("quorvane::select_model", "Why")};

// Byte-wise, ASCII letters folded, exact bytes breaking ties: an order a
// user reads as alphabetical without a locale collation per comparison.
int compare_text(const std::string& a, const std::string& b) {
  // Example: "apple" and "Apple" fold equal and have one length, so the exact bytes decide and
  // "Apple" ('A' is 0x41) comes first. "ab" sorts before "Abc" as the shorter after an equal
  // prefix. Bytes above 127 compare unsigned, so UTF-8 letters follow all ASCII.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

template <typename T>
int compare_number(T a, T b) {
  // Uses only <, so it serves bool (false before true), double and integers alike; values neither
  // less nor greater compare as equal.
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

// Keeps a reference to the reporter, which must outlive the model.
select_model::select_model(reporter& log, QObject* parent) : QAbstractTableModel(parent), log_(log) {}

void select_model::fill(select_mode mode, const std::vector<selection_row>& rows) {
  // The reset brackets the rebuild so that attached views drop every index they held.
  beginResetModel();
  mode_ = mode;
  items_.clear();
  items_.reserve(rows.size());
  folders_.clear();
  notes_.clear();
  notes_.reserve(rows.size());
  for (const selection_row& row : rows) {
    // The message is dereferenced without a check; a null folder gets an empty path and shares one
    // map entry with the other folderless rows.
    const mbox_folder* folder = row.message->folder;
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
      std::string path = folder ? folder_path(*folder) : std::string();
      QString shown = QString::fromStdString(path);
      // Items keep a pointer to the map's value; an unordered_map does not move its elements when
      // it rehashes, so the pointer survives later insertions.
      found = folders_.emplace(folder, folder_text{std::move(path), std::move(shown)}).first;
    }
    // In attachment mode a row with a part is measured by that part; any other row is measured by
    // its whole message.
    const bool by_part = mode == SELECT_ATTACHMENTS && row.part != nullptr;
    // The date is parsed here, once per row, so a date sort compares doubles rather than header
    // text.
    items_.push_back({row.message, row.part, &found->second, parse_mail_date(row.message->date),
                      by_part ? row.part->size : row.message->size,
                      by_part ? row.part->linecount : row.message->linecount, row.ticked, row.group, nullptr,
                      row.different_content});
    notes_.push_back(row.note);
  }
  // A group whose copies differ in content carries a mark on every row, so
  // that its kept copy too says the group is no plain set of copies.
  if (mode == SELECT_KEEP) {
    // Example: if group 4 holds a kept copy and one copy with different content, both rows get the
    // "≠ " prefix in their Why text.
    std::set<int> differing;
    for (const selection_row& row : rows)
      if (row.different_content) differing.insert(row.group);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (differing.count(rows[i].group) != 0) notes_[i].insert(0, "\u2260 ");
  }
  // The notes' vector no longer grows: the pointers stay valid.
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i].note = &notes_[i];
  // The display order starts as the identity, which is engine order.
  order_.resize(items_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  endResetModel();
}

// Index i of items_ is index i of the rows given to fill(), whatever the display order; the
// minimum guards a vector of another length.
void select_model::store_ticks(std::vector<selection_row>& rows) const {
  const std::size_t n = std::min(rows.size(), items_.size());
  for (std::size_t i = 0; i < n; ++i) rows[i].ticked = items_[i].ticked;
}

// Returns a reference, so a column without stored text yields the static empty string. The select,
// folder, size and lines columns are answered by text() and cell_text() before they get here.
const std::string& select_model::raw_text(const item& it, int column) const {
  static const std::string empty;
  switch (column) {
    case COL_DATE:
      return it.message->date;
    case COL_SENDER:
      return it.message->from;
    case COL_TEXT:
      if (mode_ == SELECT_ATTACHMENTS) return it.part ? it.part->filename : empty;
      return it.message->subject;
    case COL_MESSAGE_ID:
      return mode_ == SELECT_KEEP ? it.message->message_id : empty;
    case COL_WHY:
      return mode_ == SELECT_KEEP && it.note != nullptr ? *it.note : empty;
  }
  return empty;
}

// Takes a display row. A negative size is clamped to 0 before the unsigned conversion, so it shows
// as zero.
QString select_model::text(int row, int column) const {
  const item& it = items_[order_[static_cast<std::size_t>(row)]];
  switch (column) {
    case COL_SELECT:
      return it.ticked ? QStringLiteral("1") : QStringLiteral("0");
    case COL_FOLDER:
      return it.folder->shown;
    case COL_SIZE:
      return QString::fromStdString(display_size(static_cast<std::uint64_t>(std::max<std::int64_t>(it.size, 0))));
    case COL_LINES:
      return QString::number(it.lines);
  }
  return QString::fromStdString(raw_text(it, column));
}

// Takes a candidate index, not a display row. The view points into the item, the folder map or
// `buffer`, and stays valid only until `buffer` is next written or the model is refilled.
std::string_view select_model::cell_text(int candidate, int column, std::string& buffer) const {
  const item& it = items_[static_cast<std::size_t>(candidate)];
  switch (column) {
    case COL_SELECT:
      return it.ticked ? "1" : "0";
    case COL_FOLDER:
      return it.folder->raw;
    case COL_SIZE:
      return buffer = display_size(static_cast<std::uint64_t>(std::max<std::int64_t>(it.size, 0)));
    case COL_LINES:
      return buffer = std::to_string(it.lines);
  }
  return raw_text(it, column);
}

// Example: groups 2 and -1 differ, since one side has a group. Two rows with group -1 belong
// together only when their Message-IDs match.
bool select_model::same_group(const item& a, const item& b) {
  if (a.group >= 0 || b.group >= 0) return a.group == b.group;
  return a.message->message_id == b.message->message_id;
}

bool select_model::separator_above(int row) const {
  // Compares with the row above in display order, so after a sort by another column a line appears
  // wherever neighbouring rows belong to different groups.
  if (mode_ != SELECT_KEEP || row < 1 || row >= rowCount()) return false;
  return !same_group(items_[order_[row]], items_[order_[row - 1]]);
}

void select_model::check_all(bool ticked) {
  for (item& it : items_) it.ticked = ticked;
  // One dataChanged covers the whole check column; an empty model emits nothing.
  if (!items_.empty()) emit dataChanged(index(0, COL_SELECT), index(rowCount() - 1, COL_SELECT), {Qt::CheckStateRole});
}

// Works in display order, so what counts as first depends on the current sort. Example: ungrouped
// ids A, A, B are ticked, unticked, ticked. A grouped row is ticked when it starts a run of its
// group or differs in content.
void select_model::check_first() {
  // Without groups the previous id starts empty, so that a first row with
  // an empty id is not ticked.
  std::string_view previous;
  const item* before = nullptr;
  for (int r : order_) {
    item& it = items_[static_cast<std::size_t>(r)];
    if (it.group >= 0)
      it.ticked = before == nullptr || !same_group(it, *before) || it.different_content;
    else
      it.ticked = it.message->message_id != previous;
    previous = it.message->message_id;
    before = &it;
  }
  if (!items_.empty()) emit dataChanged(index(0, COL_SELECT), index(rowCount() - 1, COL_SELECT), {Qt::CheckStateRole});
}

int select_model::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent has no children.
  return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

int select_model::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant select_model::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int column = index.column();
  switch (role) {
    case Qt::CheckStateRole:
      if (column == COL_SELECT) return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DisplayRole:
    // The tooltip gives the same text as the cell, so a cut-off value can be read in full.
    case Qt::ToolTipRole:
      if (column == COL_SELECT) return {};
      return text(index.row(), column);
    case Qt::TextAlignmentRole:
      if (column == COL_SIZE || column == COL_LINES) return int(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    case SeparatorAboveRole:
      return separator_above(index.row());
  }
  return {};
}

bool select_model::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the check column's check state can be written; any other edit is refused.
  if (!index.isValid() || index.column() != COL_SELECT || role != Qt::CheckStateRole) return false;
  // The display row is mapped to its candidate, so the tick stays with it through later sorts.
  items_[order_[static_cast<std::size_t>(index.row())]].ticked =
      static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags select_model::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // No column is editable; only the check column has a user check box.
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == COL_SELECT) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant select_model::headerData(int section, Qt::Orientation orientation, int role) const {
  // A click on another column goes on in the direction the user last chose.
  if (role == Qt::InitialSortOrderRole) return static_cast<int>(last_order_);
  if (role != Qt::DisplayRole) return {};
  // The vertical header numbers display rows from 1, whatever the sort.
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= COLUMN_COUNT) return {};
  // The titles go through tr() here, against the untranslated entries marked above.
  return tr(mode_ == SELECT_ATTACHMENTS ? titles_attachments[section] : titles_messages[section]);
}

void select_model::sort(int column, Qt::SortOrder order) {
  // An out-of-range column is ignored; -1 is handled below as a return to engine order.
  if (column >= COLUMN_COUNT) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // The persistent indexes and the old order are taken before sorting, so that each index's old
  // row can be traced to its candidate.
  const QModelIndexList before = persistentIndexList();
  std::vector<int> old_order = order_;
  // Remembered for headerData's InitialSortOrderRole.
  last_order_ = order;

  if (column < 0) {
    for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int>(i);
  } else {
    auto key_compare = [this, column](int a, int b) -> int {
      const item& x = items_[static_cast<std::size_t>(a)];
      const item& y = items_[static_cast<std::size_t>(b)];
      switch (column) {
        case COL_SELECT:
          return compare_number(x.ticked, y.ticked);
        case COL_FOLDER:
          return compare_text(x.folder->raw, y.folder->raw);
        case COL_DATE:
          return compare_number(x.date, y.date);
        case COL_SIZE:
          return compare_number(x.size, y.size);
        case COL_LINES:
          return compare_number(x.lines, y.lines);
      }
      return compare_text(raw_text(x, column), raw_text(y, column));
    };
    // Stable, so that rows equal in this column keep the order of the last
    // sort; descending swaps the operands rather than reversing, for the
    // same reason.
    if (order == Qt::AscendingOrder)
      std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return key_compare(a, b) < 0; });
    else
      std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return key_compare(b, a) < 0; });
  }

  // Keep the view's current cell and selection on the same candidates.
  if (!before.isEmpty()) {
    // position is the inverse of the new order. Example: with old order [2,0,1], row 0 showed
    // candidate 2; in the new order [0,1,2], position[2] is 2, so that index moves to row 2.
    std::vector<int> position(order_.size());
    for (std::size_t i = 0; i < order_.size(); ++i) position[static_cast<std::size_t>(order_[i])] = static_cast<int>(i);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& idx : before)
      after.push_back(
          index(position[static_cast<std::size_t>(old_order[static_cast<std::size_t>(idx.row())])], idx.column()));
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
  // Date traces are written only after a sort by date.
  if (column == COL_DATE) trace_dates();
}

void select_model::trace_dates() {
  // One line per row and sort, and only at the trace level: a line per
  // comparison would be millions of lines for a large folder.
  if (!reporter::is_recorded(log_.debug_level(), LOG_LEVEL3)) return;
  for (int r : order_) {
    const item& it = items_[static_cast<std::size_t>(r)];
    // Each row logs its raw Date header next to the parsed value, in display order.
    log_.write_log(it.message->date + " -> " + format_mail_date(it.date), LOG_LEVEL3);
  }
}

// Example: widths {10,10,10,200} have a sum of 230 and an integer average of 57, so the widest,
// 200, is cut to 171. With a grid of 400 (half is 200) and a title of 20, the result is 171+5=176.
// An empty list gives the title width plus 5.
int fit_column_width(const std::vector<int>& cell_widths, int title_width, int grid_width) {
  int w = 0;
  if (!cell_widths.empty()) {
    // The sum is a long long so that many wide cells cannot overflow it.
    long long sum = 0;
    for (int cw : cell_widths) {
      w = std::max(w, cw);
      sum += cw;
    }
    const long long average = sum / static_cast<long long>(cell_widths.size());
    if (3 * average < w) w = static_cast<int>(3 * average);
  }
  if (grid_width / 2 < w) w = grid_width / 2;
  if (w < title_width) w = title_width;
  return w + 5;
}

}  // namespace quorvane
