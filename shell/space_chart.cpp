/*
 * Draws one stacked bar per folder under a colour legend, each split into deleted, duplicate,
 * attachment and remaining bytes, with the largest folder file filling the bar area. set_rows
 * stores the folder pointers and the common scale. segment_rect is the geometry shared by painting
 * and by mouse hit-testing, so what is drawn and what is clicked come from the same rectangles. A
 * click selects a row through set_current_row and, on one of the three freeable parts, also
 * reports that part.
 */
#include "shell/space_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "discovery/folder_tree.h"
#include "shell/ui_text.h"

namespace quorvane {

space_chart::space_chart(QWidget* parent) : QWidget(parent) {
  setObjectName("space_chart");
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void space_chart::set_rows(std::vector<const space_folder*> rows) {
  rows_ = std::move(rows);
  // Starting at 1 keeps the division in segment_rect away from zero when every folder file is
  // empty; otherwise the largest file_bytes becomes the full bar width.
  scale_ = 1;
  for (const space_folder* r : rows_) scale_ = std::max(scale_, r->figures.file_bytes);
  // The first row becomes current here without emitting row_chosen; only set_current_row emits.
  current_ = rows_.empty() ? -1 : 0;
  updateGeometry();
  update();
}

void space_chart::set_current_row(int row) {
  // Out-of-range rows and the row already current are ignored, so row_chosen fires only on a real
  // change.
  if (row < 0 || row >= row_count() || row == current_) return;
  current_ = row;
  update();
  emit row_chosen(row);
}

std::int64_t space_chart::segment_bytes(const space_figures& g, segment s) {
  std::int64_t left = g.file_bytes;
  const std::int64_t parts[] = {g.deleted_bytes, g.duplicate_bytes, g.attachment_bytes};
  for (int i = 0; i < segment_count - 1; ++i) {
    // Each part is cut to what the earlier parts left of the file, and a negative figure counts as
    // zero: file 100, deleted 30, duplicates 50, attachments 40 gives 30, 50, 20, and 0 for the
    // live mail.
    const std::int64_t take = std::clamp<std::int64_t>(parts[i], 0, left);
    if (i == s) return take;
    left -= take;
  }
  // Only the live segment gets here, taking whatever the three parts left.
  return left;
}

const char* space_chart::segment_name(segment s) {
  switch (s) {
    case deleted:
      return QT_TRANSLATE_NOOP("quorvane::space_chart", "Deleted");
    case duplicates:
      return QT_TRANSLATE_NOOP("quorvane::space_chart", "Duplicates");
    case attachments:
      return QT_TRANSLATE_NOOP("quorvane::space_chart", "Attachments");
    default:
      return QT_TRANSLATE_NOOP("quorvane::space_chart", "Other mail");
  }
}

QColor space_chart::segment_color(segment s) const {
  // Hues that stand apart on a light and on a dark window alike; the live
  // mail takes the palette's own quiet shade.
  switch (s) {
    case deleted:
      return QColor::fromHsv(4, 170, 215);
    case duplicates:
      return QColor::fromHsv(38, 190, 225);
    case attachments:
      return QColor::fromHsv(212, 150, 215);
    default:
      return palette().color(QPalette::Mid);
  }
}

int space_chart::row_height() const { return fontMetrics().height() * 3 / 2; }

int space_chart::legend_height() const { return fontMetrics().height() * 2; }

int space_chart::name_width() const { return fontMetrics().averageCharWidth() * 22; }

QRect space_chart::bar_area(int row) const {
  const int h = row_height();
  const int pad = fontMetrics().height() / 4;
  const int left = name_width() + pad * 2;
  // The bar starts after the name column and two pads, keeps at least one pixel of width on a very
  // narrow widget, and rows stack below the legend.
  return QRect(left, legend_height() + row * h + pad, std::max(1, width() - left - pad), h - 2 * pad);
}

QRect space_chart::segment_rect(int row, segment s) const {
  if (row < 0 || row >= row_count()) return {};
  const space_figures& g = rows_[static_cast<std::size_t>(row)]->figures;
  const QRect area = bar_area(row);
  const auto pixels = [&](std::int64_t bytes) {
    return static_cast<int>(static_cast<double>(bytes) / static_cast<double>(scale_) * area.width());
  };
  // Side by side from the left; a part of a few bytes still gets two
  // pixels, so that it can be seen and chosen, and pushes the next along.
  int x = area.left();
  std::int64_t before = 0;
  for (int i = 0; i <= s; ++i) {
    const std::int64_t bytes = segment_bytes(g, static_cast<segment>(i));
    // An empty part takes no room and has no rectangle.
    if (bytes <= 0) {
      if (i == s) return {};
      continue;
    }
    // Widths are differences of cumulative positions, so rounding does not pile up along the bar;
    // with scale 1000 and a 500-pixel bar, a 1-byte part rounds to 0 pixels and is widened to 2.
    const int w = std::max(2, pixels(before + bytes) - pixels(before));
    if (i == s) return QRect(x, area.top(), w, area.height());
    x += w;
    before += bytes;
  }
  return {};
}

QSize space_chart::sizeHint() const {
  return QSize(fontMetrics().averageCharWidth() * 70, legend_height() + row_height() * std::max(1, row_count()));
}

QSize space_chart::minimumSizeHint() const {
  return QSize(name_width() + fontMetrics().averageCharWidth() * 20, sizeHint().height());
}

void space_chart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm = fontMetrics();
  const QPalette& pal = palette();
  p.fillRect(rect(), pal.color(QPalette::Base));

  // The legend: a swatch and a name per segment.
  int x = fm.height() / 2;
  const int sw = fm.height() * 2 / 3;
  for (int s = 0; s < segment_count; ++s) {
    const QRect swatch(x, (legend_height() - sw) / 2, sw, sw);
    p.fillRect(swatch, segment_color(static_cast<segment>(s)));
    p.setPen(pal.color(QPalette::Text));
    p.drawRect(swatch.adjusted(0, 0, -1, -1));
    x += sw + fm.averageCharWidth();
    const QString name = tr(segment_name(static_cast<segment>(s)));
    p.drawText(QRect(x, 0, fm.horizontalAdvance(name) + 1, legend_height()), Qt::AlignVCenter, name);
    x += fm.horizontalAdvance(name) + fm.height();
  }

  const int h = row_height();
  for (int row = 0; row < row_count(); ++row) {
    const QRect line(0, legend_height() + row * h, width(), h);
    const bool current = row == current_;
    if (current) p.fillRect(line, pal.color(QPalette::Highlight));
    p.setPen(pal.color(current ? QPalette::HighlightedText : QPalette::Text));
    const QString name = q(relative_folder_path(*rows_[static_cast<std::size_t>(row)]->folder));
    const int pad = fm.height() / 4;
    // The folder's own name is used when its relative path text is empty.
    p.drawText(QRect(pad, line.top(), name_width(), h), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(name.isEmpty() ? q(rows_[static_cast<std::size_t>(row)]->folder->name) : name,
                             Qt::ElideMiddle, name_width()));
    for (int s = 0; s < segment_count; ++s) {
      const QRect r = segment_rect(row, static_cast<segment>(s));
      if (!r.isEmpty()) p.fillRect(r, segment_color(static_cast<segment>(s)));
    }
  }
  // The dotted outline marks the current row only while the widget has keyboard focus.
  if (hasFocus() && current_ >= 0) {
    p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
    p.drawRect(QRect(0, legend_height() + current_ * h, width() - 1, h - 1));
  }
}

void space_chart::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int row = (at.y() - legend_height()) / row_height();
  // Clicks in the legend or below the last row select nothing.
  if (at.y() < legend_height() || row >= row_count()) return;
  set_current_row(row);
  // Only the parts before live are tested, so a click on the live mail or the name selects the row
  // without emitting segment_chosen.
  for (int s = 0; s < live; ++s)
    if (segment_rect(row, static_cast<segment>(s)).contains(at)) {
      emit segment_chosen(row, s);
      return;
    }
}

}  // namespace quorvane
