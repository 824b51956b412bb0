/*
 * Lays out a QTabWidget's tabs in wrapped rows and draws them itself in place of the tab widget's
 * own bar. relayout computes the rows with rows_for and caches each tab's rectangle in rects_; it
 * runs on resize, on a page change and on a font or style change. paintEvent and mousePressEvent
 * read only those cached rectangles. Clicks and the Left and Right keys change the page through
 * setCurrentIndex, which comes back through currentChanged into relayout.
 */
#include "shell/tab_rows.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

namespace quorvane {

tab_rows::tab_rows(QTabWidget* pages, QWidget* parent) : QWidget(parent), pages_(pages) {
  setObjectName("pc_main_tabs");
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The tab widget still owns the pages and their texts; only its bar is hidden.
  pages_->tabBar()->hide();
  connect(pages_, &QTabWidget::currentChanged, this, [this] { relayout(); });
}

QSize tab_rows::tab_size(int index) const {
  QStyleOptionTab option;
  option.initFrom(this);
  option.shape = QTabBar::RoundedNorth;
  option.text = pages_->tabText(index);
  const QFontMetrics fm = fontMetrics();
  // The '&' shortcut markers are not drawn, so they are left out of the measured width.
  const QSize text(fm.horizontalAdvance(QString(option.text).remove('&')), fm.height());
  // The padding QTabBar gives a tab around its text.
  const int hframe = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
  const int vframe = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
  return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, text + QSize(hframe, vframe), this);
}

int tab_rows::row_height() const {
  int h = 0;
  for (int i = 0; i < pages_->count(); ++i) h = std::max(h, tab_size(i).height());
  return h;
}

tab_rows::row_list tab_rows::rows_for(int width) const {
  row_list rows;
  int used = 0;
  for (int i = 0; i < pages_->count(); ++i) {
    const int w = tab_size(i).width();
    // Greedy fill: a new row starts when the next tab would overflow, but never from an empty row,
    // so a tab wider than `width` sits alone; widths 80, 80, 80 at width 200 give rows {0, 1} and
    // {2}.
    if (rows.empty() || (used + w > width && !rows.back().empty())) {
      rows.emplace_back();
      used = 0;
    }
    rows.back().push_back(i);
    used += w;
  }
  return rows;
}

int tab_rows::heightForWidth(int width) const {
  // At least one row's height, even with no tabs.
  return std::max<int>(1, static_cast<int>(rows_for(width).size())) * row_height();
}

QSize tab_rows::sizeHint() const {
  int w = 0;
  for (int i = 0; i < pages_->count(); ++i) w += tab_size(i).width();
  return {w, row_height()};
}

QSize tab_rows::minimumSizeHint() const {
  // One tab a row at the narrowest; the height follows the width.
  int w = 0;
  for (int i = 0; i < pages_->count(); ++i) w = std::max(w, tab_size(i).width());
  return {w, row_height()};
}

void tab_rows::relayout() {
  rows_ = rows_for(width());
  // The rows keep their order whichever page is shown: a row that moved
  // when a tab was chosen would put another tab under the pointer.
  rects_.assign(static_cast<size_t>(pages_->count()), QRect());
  const int h = row_height();
  int y = 0;
  for (const auto& row : rows_) {
    int x = 0;
    for (int i : row) {
      const QSize s = tab_size(i);
      rects_[static_cast<size_t>(i)] = QRect(x, y, s.width(), h);
      x += s.width();
    }
    y += h;
  }
  // The height follows the rows; the width stays what the layout gave.
  if (y > 0 && height() != y) setFixedHeight(y);
  update();
}

QRect tab_rows::tab_rect(int index) const {
  if (index < 0 || index >= static_cast<int>(rects_.size())) return {};
  return rects_[static_cast<size_t>(index)];
}

void tab_rows::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

bool tab_rows::event(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    relayout();
    // Tab sizes depend on the font and style, so the size hints change with them.
    updateGeometry();
  }
  return QWidget::event(event);
}

void tab_rows::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const int current = pages_->currentIndex();
  for (size_t r = 0; r < rows_.size(); ++r) {
    const auto& row = rows_[r];
    for (size_t k = 0; k < row.size(); ++k) {
      const int i = row[k];
      QStyleOptionTab option;
      option.initFrom(this);
      option.shape = QTabBar::RoundedNorth;
      option.rect = rects_[static_cast<size_t>(i)];
      option.text = pages_->tabText(i);
      option.row = static_cast<int>(r);
      option.position = row.size() == 1       ? QStyleOptionTab::OnlyOneTab
                        : k == 0              ? QStyleOptionTab::Beginning
                        : k + 1 == row.size() ? QStyleOptionTab::End
                                              : QStyleOptionTab::Middle;
      // initFrom can put the widget's focus state on every tab; clearing it leaves selection and
      // focus on the current tab only.
      option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
      if (i == current) {
        option.state |= QStyle::State_Selected;
        if (hasFocus()) option.state |= QStyle::State_HasFocus;
      }
      if (!pages_->isTabEnabled(i)) option.state &= ~QStyle::State_Enabled;
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }
}

void tab_rows::mousePressEvent(QMouseEvent* event) {
  for (int i = 0; i < static_cast<int>(rects_.size()); ++i)
    if (rects_[static_cast<size_t>(i)].contains(event->position().toPoint()) && pages_->isTabEnabled(i)) {
      pages_->setCurrentIndex(i);
      return;
    }
  // A click outside every enabled tab gets QWidget's default handling.
  QWidget::mousePressEvent(event);
}

void tab_rows::keyPressEvent(QKeyEvent* event) {
  const int n = pages_->count();
  if (n > 0 && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    const int step = event->key() == Qt::Key_Right ? 1 : -1;
    // Wraps around: Left on tab 0 of 5 gives (0 - 1 + 5) % 5 = 4.
    pages_->setCurrentIndex((pages_->currentIndex() + step + n) % n);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quorvane
