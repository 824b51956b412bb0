#pragma once
// The picture of where the space goes: one stacked bar per folder, in the
// folder list's order and to one scale, split into what compact frees (the
// messages marked deleted), what dedupe frees (the duplicate copies), the
// attachments strip-attachments could cut, and the rest of the live mail.
// Sizes follow the font, so the picture grows with the screen's scale;
// colours come from the palette or are fills whose text is drawn in the
// palette's own text colour, so a dark palette stays readable.

#include <QWidget>
#include <vector>

#include "mailbox/ops/space.h"

namespace quorvane {

class space_chart : public QWidget {
  Q_OBJECT
 public:
  enum segment : int { deleted, duplicates, attachments, live, segment_count };

  explicit space_chart(QWidget* parent = nullptr);

  // The rows to draw (report.folders with a file, the report outlives the chart).
  void set_rows(std::vector<const space_folder*> rows);
  int row_count() const { return static_cast<int>(rows_.size()); }
  int current_row() const { return current_; }
  void set_current_row(int row);

  // The bytes a row's segment shows: the parts overlap in the figures (a
  // duplicate may carry attachments), so each takes only what the ones
  // before it left of the folder's file.
  static std::int64_t segment_bytes(const space_figures& g, segment s);
  static const char* segment_name(segment s);
  QColor segment_color(segment s) const;
  // Where row `row`'s segment is drawn; empty when it has no bytes.
  QRect segment_rect(int row, segment s) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void row_chosen(int row);
  // A click on a segment: the folder of `row` and what frees that part.
  void segment_chosen(int row, int segment);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  int row_height() const;
  int legend_height() const;
  int name_width() const;
  QRect bar_area(int row) const;

  std::vector<const space_folder*> rows_;
  std::int64_t scale_ = 1;  // bytes of the widest bar
  int current_ = -1;
};

}  // namespace quorvane
