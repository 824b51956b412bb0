/*
 * Makes a label's font italic or bold on top of its current font, leaving the colour to the
 * palette.
 */
#include "shell/text_roles.h"

#include <QFont>
#include <QLabel>

namespace quorvane {

void mark_explanation(QLabel* label) {
  QFont f = label->font();
  f.setItalic(true);
  label->setFont(f);
}

void mark_warning(QLabel* label) {
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
}

}  // namespace quorvane
