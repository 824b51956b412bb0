#pragma once
// The page tabs of a QTabWidget in as many rows as the width needs, so
// that every tab shows its whole caption at any window size instead of
// hiding behind scroll arrows. The tab widget's own bar is hidden; this
// widget draws the tabs with the style's tab shapes and switches the pages.

#include <QWidget>
#include <vector>

class QTabWidget;

namespace quorvane {

class tab_rows : public QWidget {
  Q_OBJECT
 public:
  explicit tab_rows(QTabWidget* pages, QWidget* parent = nullptr);

  // Where tab `index` is drawn now (in this widget's coordinates).
  QRect tab_rect(int index) const;
  int row_count() const { return static_cast<int>(rows_.size()); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // The height the rows take at `width` (the widget sets it on itself).
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // The tab indexes of each row, first row at the top.
  using row_list = std::vector<std::vector<int>>;
  row_list rows_for(int width) const;
  QSize tab_size(int index) const;
  int row_height() const;
  void relayout();

  QTabWidget* pages_;
  row_list rows_;
  std::vector<QRect> rects_;
};

}  // namespace quorvane
