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
  setWindowTitle("Select Thunderbird Profile");
  resize(295, 297);
  ListBox_main = new QListWidget(this);
  ListBox_main->setObjectName("ListBox_main");
  ListBox_main->setSelectionMode(QAbstractItemView::SingleSelection);
  QHBoxLayout* buttons = make_ok_cancel_row(this, BitBtn_ok, BitBtn_cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ListBox_main, 1);
  layout->addLayout(buttons);
  // A double-click on an entry chooses it, as Enter does (OK is the default).
  connect(ListBox_main, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    item->setSelected(true);
    accept();
  });
}

int choose_from_list(const std::vector<std::string>& entries, QWidget* parent, int current, const QString& title) {
  if (entries.size() > static_cast<size_t>(choose_max_entries)) return -3;
  choose_window form(parent);
  form.setWindowTitle(title);
  for (const auto& e : entries) form.ListBox_main->addItem(QString::fromStdString(e));
  form.ListBox_main->setCurrentRow(-1);
  form.ListBox_main->clearSelection();
  if (current >= 0 && current < form.ListBox_main->count()) form.ListBox_main->setCurrentRow(current);
  form.ListBox_main->setFocus();
  if (exec_on_top(form, parent) != QDialog::Accepted) return -2;
  const auto selected = form.ListBox_main->selectedItems();
  if (selected.isEmpty()) return -2;
  return form.ListBox_main->row(selected.first());
}

}  // namespace quorvane
