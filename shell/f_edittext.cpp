#include "shell/f_edittext.h"

#include "shell/dialog_buttons.h"
#include "shell/window_owner.h"

#include <QFont>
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 13, 17);
  layout->addWidget(memo_main);
  layout->addLayout(buttons);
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
