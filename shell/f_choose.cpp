/*
 * Shows a modal single-selection list and reports which row the user chose: choose_from_list fills
 * a choose_window, preselects the entry in use, and maps the dialog's outcome to a row index or a
 * negative code.
 */
#include "shell/f_choose.h"

#include "shell/dialog_buttons.h"
#include "shell/window_owner.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

choose_window::choose_window(QWidget* parent) : QDialog(parent) {
  setObjectName("form_choose");
  setWindowTitle(tr("Select Thunderbird Profile"));
  resize(295, 297);
  list_main = new QListWidget(this);
  list_main->setObjectName("list_main");
  list_main->setSelectionMode(QAbstractItemView::SingleSelection);
  QHBoxLayout* buttons = make_ok_cancel_row(this, button_ok, button_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_main, 1);
  layout->addLayout(buttons);
  // A double-click on an entry chooses it, as Enter does (OK is the default).
  connect(list_main, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    // Selecting the clicked row before accept makes it the row that choose_from_list reads back
    // from selectedItems.
    item->setSelected(true);
    accept();
  });
}

int choose_from_list(const std::vector<std::string>& entries, QWidget* parent, int current, const QString& title) {
  if (entries.size() > static_cast<size_t>(choose_max_entries)) return -3;
  choose_window form(parent);
  form.setWindowTitle(title);
  for (const auto& e : entries) form.list_main->addItem(QString::fromStdString(e));
  // Clearing the current row and selection first means that when `current` is out of range, for
  // example -1, nothing is selected, and OK alone returns -2.
  form.list_main->setCurrentRow(-1);
  form.list_main->clearSelection();
  if (current >= 0 && current < form.list_main->count()) form.list_main->setCurrentRow(current);
  form.list_main->setFocus();
  if (exec_on_top(form, parent) != QDialog::Accepted) return -2;
  const auto selected = form.list_main->selectedItems();
  if (selected.isEmpty()) return -2;
  return form.list_main->row(selected.first());
}

}  // namespace quorvane
