#include "shell/message_box.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace quorvane {

int message_box::width_for_title(const QWidget& box, const QString& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const QFontMetrics metrics(font);
  // A title bar is about as high as its text plus padding, and each of its
  // buttons (and the window's icon) about as wide as the bar is high: an
  // icon and three buttons on either side of the title.
  const int bar = std::max(box.style()->pixelMetric(QStyle::PM_TitleBarHeight), metrics.height() + 8);
  return metrics.horizontalAdvance(title) + 2 * 4 * bar;
}

void message_box::showEvent(QShowEvent* event) {
  // The box fixes its size as it is shown; widen it after that.
  QMessageBox::showEvent(event);
  widen_for_title();
}

void message_box::changeEvent(QEvent* event) {
  // A change of font or style makes the box fix its size again.
  QMessageBox::changeEvent(event);
  if (isVisible() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)) widen_for_title();
}

void message_box::widen_for_title() {
  int wanted = width_for_title(*this, windowTitle());
  // Never wider than the screen: a very long title is cut rather than the box.
  if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width() * 9 / 10);
  // The wider text needs no more height than the box already fixed.
  if (width() < wanted) setFixedWidth(wanted);
}

}  // namespace quorvane
