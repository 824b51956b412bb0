/*
 * A line edit with a "..." button in one zero-margin row; the button opens the platform's
 * directory chooser, starting at the field's text, and writes the chosen directory back.
 */
#include "shell/folder_picker.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "shell/window_owner.h"

namespace quorvane {

folder_picker::folder_picker(const QString& name, bool ends_with_slash, QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), browse_(new QToolButton(this)) {
  // The row, field and button all take names built from one `name`, so each part can be found from
  // that name alone.
  setObjectName(name + "_row");
  field_->setObjectName(name);
  browse_->setObjectName(name + "_browse");
  browse_->setText("...");
  connect(browse_, &QToolButton::clicked, this, [this, ends_with_slash] {
    // Above whatever window of ours is in front, as every dialog opens.
    const QString dir = QFileDialog::getExistingDirectory(top_window(this), QString(), field_->text());
    // Cancelling the chooser returns an empty string, and the field then keeps what it held
    // before.
    if (!dir.isEmpty()) field_->setText(ends_with_slash ? dir + "/" : dir);
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(field_, 1);
  row->addWidget(browse_);
}

}  // namespace quorvane
