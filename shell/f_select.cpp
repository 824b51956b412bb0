#include "shell/f_select.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "shell/dialog_buttons.h"
#include "shell/message_box.h"
#include "shell/select_model.h"
#include "shell/window_owner.h"

namespace quorvane {

namespace {

// Draws the cell as usual, then, where the model says a new group of
// duplicates starts, a line in the palette's text colour along the cell's
// top edge: it shows on a light and a dark palette, and on a selected row.
class separator_delegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (!index.data(select_model::SeparatorAboveRole).toBool()) return;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Text), 0));
    painter->drawLine(option.rect.left(), option.rect.top(), option.rect.right(), option.rect.top());
    painter->restore();
  }
};

// A column title's width as the header draws it, with room for the sort
// arrow, so that fitting never cuts a title short.
int title_width(QHeaderView* header, int column) {
  QStyleOptionHeader option;
  option.initFrom(header);
  option.section = column;
  option.text = header->model()->headerData(column, Qt::Horizontal).toString();
  option.fontMetrics = header->fontMetrics();
  QSize size = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header);
  size.rwidth() += size.height() + header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  return size.width();
}

// Text widths in the grid's font. Measuring every cell of 100,000 rows
// with the shaping engine takes seconds, so plain ASCII is summed from a
// table of character advances (kerning ignored, a pixel or two per cell);
// anything else is measured in full.
class width_meter {
 public:
  explicit width_meter(const QFont& font) : fm_(font) { advance_.fill(-1); }

  int operator()(std::string_view text) {
    qreal width = 0;
    for (char ch : text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 32 || c >= 128)
        return fm_.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      qreal& a = advance_[c];
      if (a < 0) a = fm_.horizontalAdvance(QChar(c));
      width += a;
    }
    return static_cast<int>(std::ceil(width));
  }

 private:
  QFontMetricsF fm_;
  std::array<qreal, 128> advance_;
};

constexpr int client_width = 676;
constexpr int client_height = 527;

}  // namespace

select_window::select_window(reporter& log, QWidget* parent) : QDialog(parent), chooser(log), anchor_(parent) {
  setObjectName("form_select");
  setWindowTitle(tr("Select Messages"));
  setSizeGripEnabled(true);

  button_check_all = new QPushButton(tr("Check &All"), this);
  button_check_all->setObjectName("button_check_all");
  button_uncheck_all = new QPushButton(tr("&Uncheck All"), this);
  button_uncheck_all->setObjectName("button_uncheck_all");
  button_cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("&Cancel"), this);
  button_cancel->setObjectName("button_cancel");
  button_ok = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("&OK"), this);
  button_ok->setObjectName("button_ok");
  button_check_first = new QPushButton(tr("Check &First"), this);
  button_check_first->setObjectName("button_check_first");
  // Enter confirms the ticks as they are (OK); it never replaces them. The
  // other buttons take Enter only while they have the focus.
  for (QPushButton* b : {button_check_all, button_uncheck_all, button_cancel, button_check_first})
    b->setAutoDefault(false);
  button_ok->setDefault(true);

  model_ = new select_model(log, this);
  grid_main = new QTableView(this);
  grid_main->setObjectName("grid_main");
  grid_main->setModel(model_);
  grid_main->setItemDelegate(new separator_delegate(grid_main));
  grid_main->setShowGrid(true);
  grid_main->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid_main->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_main->setSelectionBehavior(QAbstractItemView::SelectItems);
  grid_main->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid_main->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  grid_main->setWordWrap(false);
  // Tab leaves the grid for the buttons; arrows move between cells.
  grid_main->setTabKeyNavigation(false);
  grid_main->verticalHeader()->hide();
  // Fixed row heights: the view then never asks 100,000 rows for a size.
  grid_main->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_main->verticalHeader()->setDefaultSectionSize(grid_main->fontMetrics().height() + 6);
  grid_main->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  grid_main->horizontalHeader()->setHighlightSections(false);
  grid_main->setSortingEnabled(true);
  grid_main->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);

  connect(button_check_all, &QPushButton::clicked, this, &select_window::button_check_allClick);
  connect(button_uncheck_all, &QPushButton::clicked, this, &select_window::button_uncheck_allClick);
  connect(button_check_first, &QPushButton::clicked, this, &select_window::button_check_firstClick);
  connect(button_ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(button_cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Tab follows what the eye reads: the grid, the buttons left to right.
  setTabOrder(grid_main, button_check_all);
  setTabOrder(button_check_all, button_uncheck_all);
  setTabOrder(button_uncheck_all, button_check_first);
  setTabOrder(button_check_first, button_ok);
  setTabOrder(button_ok, button_cancel);

  setMinimumSize(420, 200);
  resize(client_width, client_height);
  place_controls();
}

// The controls keep the distances of the 676 x 527 design to the edges
// they are anchored to: the grid to all four, the left buttons to the
// bottom left, OK and Cancel to the bottom right.
void select_window::place_controls() {
  const int w = width();
  const int h = height();
  grid_main->setGeometry(16, 8, w - (client_width - 640), h - (client_height - 464));
  const int y = h - (client_height - 484);
  button_check_all->setGeometry(16, y, 112, 30);
  button_uncheck_all->setGeometry(136, y, 111, 30);
  button_check_first->setGeometry(256, y, 111, 30);
  button_ok->setGeometry(w - (client_width - 504), y, 75, 30);
  button_cancel->setGeometry(w - (client_width - 583), y, 75, 30);
}

void select_window::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  place_controls();
}

bool select_window::choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) {
  setWindowTitle(QString::fromStdString(caption));
  select_mode_ = mode;
  const bool keep = mode == SELECT_KEEP;
  button_check_first->setVisible(keep);
  button_check_first->setEnabled(keep);

  // The rows come in candidate order; the arrow would claim a sort that
  // has not happened. Its direction stays for the next click.
  QHeaderView* header = grid_main->horizontalHeader();
  header->setSortIndicator(-1, header->sortIndicatorOrder());
  if (mode == SELECT_ATTACHMENTS && !tick_filter.empty())
    for (selection_row& row : rows) row.ticked = row.part != nullptr && tick_filter.matches(*row.part);
  model_->fill(mode, rows);
  for (int c = 0; c < select_model::COLUMN_COUNT; ++c)
    grid_main->setColumnHidden(c, select_model::keep_only(c) && !keep);
  grid_main->scrollToTop();
  // A hidden dialog gets its resize event only when shown; the fit needs
  // the grid's width now.
  place_controls();
  fit_columns();
  grid_main->setFocus();

  emit about_to_choose();
  const bool ok = exec_on_top(*this, anchor_) == QDialog::Accepted;
  if (ok) model_->store_ticks(rows);
  return ok;
}

void select_window::fit_columns() {
  width_meter measure(grid_main->font());
  std::string buffer;
  // The margins the view leaves around a cell's text, so that a text
  // measured to fit is not elided.
  const int margin = 2 * (grid_main->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid_main) + 1);
  const int check_width = grid_main->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, grid_main) + margin;
  const int rows = model_->rowCount();
  QHeaderView* header = grid_main->horizontalHeader();

  // Every cell is measured once; the widths follow from the grid's width.
  std::vector<std::vector<int>> cells(select_model::COLUMN_COUNT, std::vector<int>(static_cast<std::size_t>(rows)));
  for (int c = 0; c < select_model::COLUMN_COUNT; ++c)
    for (int r = 0; r < rows; ++r)
      cells[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] =
          c == select_model::COL_SELECT ? check_width : measure(model_->cell_text(r, c, buffer)) + margin;
  std::vector<int> widths(select_model::COLUMN_COUNT), titles(select_model::COLUMN_COUNT);
  for (int c = 0; c < select_model::COLUMN_COUNT; ++c) titles[static_cast<std::size_t>(c)] = title_width(header, c);
  int used = 0;
  const auto fit = [&](int grid_width) {
    used = 0;
    for (int c = 0; c < select_model::COLUMN_COUNT; ++c) {
      if (grid_main->isColumnHidden(c)) continue;
      widths[static_cast<std::size_t>(c)] =
          fit_column_width(cells[static_cast<std::size_t>(c)], titles[static_cast<std::size_t>(c)], grid_width);
      used += widths[static_cast<std::size_t>(c)];
    }
  };
  // The viewport has no valid size before the first show, so the space is
  // worked out from the grid's own width.
  const auto room_of = [&] {
    int room = grid_main->width() - 2 * grid_main->frameWidth();
    if (rows * grid_main->verticalHeader()->defaultSectionSize() > grid_main->height() - header->height())
      room -= grid_main->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_main);
    return room;
  };
  fit(grid_main->width());
  int room = room_of();
  // Texts wider than the grid: the dialog grows, as far as the screen
  // allows, before it opens (a size the user set while it is open stays).
  // The Message-ID and Why columns make room by shrinking, never by
  // widening the dialog: only the other columns' texts count here.
  int needed = used;
  for (int c = 0; c < select_model::COLUMN_COUNT; ++c)
    if (select_model::keep_only(c) && !grid_main->isColumnHidden(c))
      needed -= widths[static_cast<std::size_t>(c)] - titles[static_cast<std::size_t>(c)];
  if (needed > room && !isVisible()) {
    QWidget* owner = anchor_ != nullptr ? anchor_ : this;
    const int screen_width = owner->screen() != nullptr ? owner->screen()->availableGeometry().width() : width();
    const int widest = screen_width * 9 / 10;
    if (widest > width()) {
      resize(std::min(widest, width() + needed - room), height());
      place_controls();
      fit(grid_main->width());
      room = room_of();
    }
  }
  // Still too wide: the long text columns give up width, the widest first,
  // so that size and lines stay in view without scrolling sideways.
  const int shrinkable[] = {select_model::COL_FOLDER, select_model::COL_SENDER, select_model::COL_TEXT,
                            select_model::COL_MESSAGE_ID, select_model::COL_WHY};
  while (used > room) {
    int pick = -1;
    for (int c : shrinkable) {
      const auto i = static_cast<std::size_t>(c);
      if (widths[i] > titles[i] && (pick < 0 || widths[i] > widths[static_cast<std::size_t>(pick)])) pick = c;
    }
    if (pick < 0) break;
    --widths[static_cast<std::size_t>(pick)];
    --used;
  }
  // Spare width goes in equal shares to the text columns, so that the grid
  // has no empty band on its right.
  const int spare = room - used;
  int text_columns = 0;
  for (int c = 1; c < select_model::COLUMN_COUNT; ++c)
    if (!grid_main->isColumnHidden(c)) ++text_columns;
  if (spare > 0 && text_columns > 0)
    for (int c = 1; c < select_model::COLUMN_COUNT; ++c)
      if (!grid_main->isColumnHidden(c)) widths[static_cast<std::size_t>(c)] += spare / text_columns;
  for (int c = 0; c < select_model::COLUMN_COUNT; ++c)
    if (!grid_main->isColumnHidden(c)) header->resizeSection(c, widths[static_cast<std::size_t>(c)]);
}

void select_window::button_check_allClick() { model_->check_all(true); }

void select_window::button_uncheck_allClick() { model_->check_all(false); }

void select_window::button_check_firstClick() {
  if (select_mode_ == SELECT_KEEP) model_->check_first();
}

bool select_window::confirm_uncompressed_backup() {
  message_box box(QMessageBox::Information, tr("Folders too large"),
                  tr("The selected folders are too large to compress. They will be backed-up uncompressed."),
                  QMessageBox::Ok | QMessageBox::Cancel);
  add_access_keys(box);
  return exec_on_top(box, anchor_ != nullptr ? anchor_ : this) == QMessageBox::Ok;
}

}  // namespace quorvane
