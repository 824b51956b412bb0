/*
 * Builds the shared OK/Cancel row for hand-made dialogs and gives message-box standard buttons
 * captions with access keys. Both take their captions through the QDialog translation context, so
 * one translation serves the row and the message boxes.
 */
#include "shell/dialog_buttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace quorvane {

QHBoxLayout* make_ok_cancel_row(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(QDialog::tr("&OK"), dialog);
  ok->setObjectName("button_ok");
  ok->setDefault(true);
  cancel = new QPushButton(QDialog::tr("&Cancel"), dialog);
  cancel->setObjectName("button_cancel");
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void add_access_keys(QMessageBox& box) {
  const std::pair<QMessageBox::StandardButton, const char*> keys[] = {
      {QMessageBox::Ok, QT_TRANSLATE_NOOP("QDialog", "&OK")},
      {QMessageBox::Cancel, QT_TRANSLATE_NOOP("QDialog", "&Cancel")},
      {QMessageBox::Yes, QT_TRANSLATE_NOOP("QDialog", "&Yes")},
      {QMessageBox::No, QT_TRANSLATE_NOOP("QDialog", "&No")}};
  // Buttons the box does not have come back null and are skipped. The captions are only marked by
  // QT_TRANSLATE_NOOP and are translated here through QDialog::tr.
  for (const auto& [which, text] : keys)
    if (QAbstractButton* b = box.button(which)) b->setText(QDialog::tr(text));
}

}  // namespace quorvane
