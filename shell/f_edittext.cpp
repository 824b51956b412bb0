#include "shell/f_edittext.h"

#include "shell/dialog_buttons.h"
#include "shell/window_owner.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QStyle>
#include <algorithm>
#include <QIcon>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace quorvane {

edit_text_window::edit_text_window(QWidget* parent) : QDialog(parent) {
  setObjectName("form_edittext");
  setWindowTitle("form_edittext");
  resize(517, 388);

  memo_main = new QPlainTextEdit(this);
  memo_main->setObjectName("memo_main");
  memo_main->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_main->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  memo_main->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont mono("Courier New");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(17);
  memo_main->setFont(mono);

  QHBoxLayout* buttons = make_ok_cancel_row(this, button_ok, button_cancel);
  // Long lines stay whole by default (a log is read by its columns);
  // wrapped they need no sideways scrolling.
  cb_wrap = new QCheckBox(tr("&Wrap lines"), this);
  cb_wrap->setObjectName("cb_wrap");
  connect(cb_wrap, &QCheckBox::toggled, this, [this](bool wrap) {
    memo_main->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  });
  buttons->insertWidget(0, cb_wrap);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 13, 17);
  layout->addWidget(memo_main);
  layout->addLayout(buttons);
}

void edit_text_window::fit_to_text(const QStringList& lines) {
  const QFontMetrics metrics(memo_main->font());
  int widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  // At most 160 columns and 40 lines; the screen may allow less.
  widest = std::min(widest, metrics.horizontalAdvance(QString(160, QChar('M'))));
  const int shown_lines = std::clamp(static_cast<int>(lines.size()), 10, 40);
  const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const QMargins margins = layout()->contentsMargins();
  const int frame = 2 * memo_main->frameWidth() + 2 * static_cast<int>(memo_main->document()->documentMargin());
  const int width = widest + frame + scroll + margins.left() + margins.right() + 8;
  const int height = shown_lines * metrics.lineSpacing() + frame + scroll + margins.top() + margins.bottom() +
                     layout()->spacing() + button_ok->sizeHint().height();
  resize(QSize(width, height).expandedTo(minimumSizeHint()).expandedTo(QSize(517, 0)));
}

void edit_text_window::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only now is the box laid out, so only now does "the end" have a place.
  memo_main->moveCursor(QTextCursor::End);
  memo_main->ensureCursorVisible();
  memo_main->verticalScrollBar()->setValue(memo_main->verticalScrollBar()->maximum());
}

bool edit_text(const QString& caption, QStringList& lines, bool read_only, QWidget* parent) {
  edit_text_window form(parent);
  form.setWindowTitle(caption);
  form.memo_main->setPlainText(lines.join('\n'));
  form.memo_main->setReadOnly(read_only);
  form.fit_to_text(lines);
  if (read_only) {
    // Nothing to confirm or cancel in a text that cannot change: one
    // button closes the view (and Esc does too).
    form.button_cancel->hide();
    form.button_ok->setText(edit_text_window::tr("&Close"));
    form.button_ok->setIcon(QIcon());
  }
  const bool ok = exec_on_top(form, parent) == QDialog::Accepted;
  if (ok && !read_only) {
    const QString text = form.memo_main->toPlainText();
    lines = text.isEmpty() ? QStringList() : text.split('\n');
  }
  return ok;
}

}  // namespace quorvane
