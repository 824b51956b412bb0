/*
 * A dialog that lists the kept originals of a mail store and lets the user restore one of them or
 * delete several. reload reads the list for store_ into entries_ and rebuilds the tree. Each row
 * stores its index into entries_, so chosen() can map the selected rows back to entries. Restore
 * and delete first pass through the optional confirm, inform and may_change_store callbacks. They
 * then open a run_session, take the store exclusively, do the work inside session.run, reload, and
 * release the store. set_stores turns the single store name into a combo box of stores, and each
 * choice carries its own change_refusal that disables both buttons.
 */
#include "shell/f_originals.h"

#include "shell/ui_text.h"

#include <QComboBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/run_session.h"

namespace quorvane {

namespace {

// Takes the store for a restore or a discard; another run of ours that
// holds it is said as the main window says it.
bool store_taken(run_session& session, const std::string& store, const char* command,
                 const std::function<void(const QString&)>& inform) {
  if (session.take_store(store, lock_kind::exclusive, command)) return true;
  // The refusal text is read from the session after the failed take. With no inform callback the
  // refusal is silent, and only the false return tells the caller.
  if (inform) inform(q(session.refusal()));
  return false;
}

QString size_text(std::uint64_t n) { return q(display_size(n)); }

QString time_text(std::time_t t) {
  // Shows local time with seconds, for example "2000-01-01 12:00:00". The 'yyyy-MM-dd hh:mm:ss'
  // pattern keeps the width fixed so the column sizes evenly.
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t)).toString("yyyy-MM-dd hh:mm:ss");
}

// No fixed underlying type: lupdate loses the namespace after one, and
// files the texts that follow under the wrong class.
enum column { COL_NUMBER, COL_FOLDER, COL_OPERATION, COL_TIME, COL_SIZE, COL_COPY };

}  // namespace

originals_window::originals_window(std::string store, file_system& fs, reporter& log, QWidget* parent)
    : QDialog(parent), store_(std::move(store)), fs_(fs), log_(log) {
  setObjectName("form_originals");
  setWindowTitle(tr("Kept originals"));
  resize(900, 420);

  // Which store is listed: a name for the one store given, a choice of
  // every store of the profile once set_stores has them.
  label_store = new QLabel(this);
  label_store->setObjectName("label_store");
  label_store->setTextFormat(Qt::PlainText);
  label_store->setText(tr("Store: %1").arg(q(store_)));
  cb_store = new QComboBox(this);
  cb_store->setObjectName("cb_store");
  // The combo stays hidden until set_stores fills it. activated fires only on a user's choice, not
  // on setCurrentIndex, which is why set_stores calls choose_store itself.
  cb_store->hide();
  connect(cb_store, &QComboBox::activated, this, [this](int index) { choose_store(index); });

  grid_originals = new QTreeWidget(this);
  grid_originals->setObjectName("grid_originals");
  grid_originals->setRootIsDecorated(false);
  grid_originals->setSelectionMode(QAbstractItemView::ExtendedSelection);
  grid_originals->setHeaderLabels({tr("#"), tr("Folder"), tr("Operation"), tr("Time"), tr("Size"), tr("Kept as")});
  grid_originals->header()->setStretchLastSection(true);
  connect(grid_originals, &QTreeWidget::itemSelectionChanged, this, [this] { update_buttons(); });
  // Up and Down choose a row even when the list has only the one the
  // cursor is already on.
  grid_originals->installEventFilter(this);

  label_total = new QLabel(this);
  label_total->setObjectName("label_total");

  button_restore = new QPushButton(tr("&Restore..."), this);
  button_restore->setObjectName("button_restore");
  button_restore->setToolTip(tr("Put the chosen original back as its folder's file; the current file is kept"));
  connect(button_restore, &QPushButton::clicked, this, [this] { button_restoreClick(); });
  button_delete = new QPushButton(tr("&Delete..."), this);
  button_delete->setObjectName("button_delete");
  button_delete->setToolTip(tr("Delete the chosen originals for good"));
  connect(button_delete, &QPushButton::clicked, this, [this] { button_deleteClick(); });
  button_close = new QPushButton(tr("&Close"), this);
  button_close->setObjectName("button_close");
  button_close->setDefault(true);
  connect(button_close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(label_total, 1);
  buttons->addWidget(button_restore);
  buttons->addWidget(button_delete);
  buttons->addWidget(button_close);
  auto* store_row = new QHBoxLayout;
  store_row->addWidget(label_store);
  store_row->addWidget(cb_store, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(store_row);
  layout->addWidget(grid_originals, 1);
  layout->addLayout(buttons);

  // Fills the list for the store given here, before any set_stores call.
  reload();
}

// Lists every store's directory once just to count its kept originals, so the count is shown in
// each combo entry. If current is out of range, store_ and change_refusal keep their previous
// values even though the combo shows its first item.
void originals_window::set_stores(std::vector<store_choice> stores, std::size_t current) {
  stores_ = std::move(stores);
  cb_store->clear();
  kept_originals kept(fs_, platform::data_dir());
  for (const store_choice& c : stores_) {
    const std::size_t n = kept.list(c.directory).size();
    cb_store->addItem(tr("%1 (%2 kept)").arg(c.name).arg(n));
  }
  // The buddy lets Alt+S move focus to the combo.
  label_store->setText(tr("&Store:"));
  label_store->setBuddy(cb_store);
  cb_store->setVisible(!stores_.empty());
  if (current < stores_.size()) {
    cb_store->setCurrentIndex(static_cast<int>(current));
    choose_store(static_cast<int>(current));
  }
}

void originals_window::choose_store(int index) {
  // Ignores out-of-range indexes, such as -1 from an empty combo.
  if (index < 0 || static_cast<std::size_t>(index) >= stores_.size()) return;
  store_ = stores_[static_cast<std::size_t>(index)].directory;
  // A non-empty refusal disables both buttons through update_buttons, which reload calls.
  change_refusal = stores_[static_cast<std::size_t>(index)].change_refusal;
  reload();
}

bool originals_window::eventFilter(QObject* watched, QEvent* event) {
  if (watched == grid_originals && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Acts only while nothing is selected. With no current item, Down selects row 0 and Up selects
    // the last row; otherwise the current row is selected where it is. For example, with 5 rows
    // and no current item, Up selects row 4.
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && grid_originals->selectedItems().isEmpty() &&
        grid_originals->topLevelItemCount() > 0) {
      QTreeWidgetItem* row = grid_originals->currentItem();
      if (row == nullptr)
        row = grid_originals->topLevelItem(key == Qt::Key_Down ? 0 : grid_originals->topLevelItemCount() - 1);
      grid_originals->setCurrentItem(row);
      row->setSelected(true);
      // Consuming the key stops the view from also moving the cursor one row further.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void originals_window::reload() {
  // entries_ is replaced wholesale, so any pointer returned by chosen() is invalid after this
  // line.
  entries_ = kept_originals(fs_, platform::data_dir()).list(store_);
  grid_originals->clear();
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const kept_original& e = entries_[i];
    auto* item = new QTreeWidgetItem(grid_originals);
    item->setText(COL_NUMBER, QString::number(static_cast<qulonglong>(e.id)));
    item->setText(COL_FOLDER, q(e.folder));
    // A copy kept by a run stopped before its end (a kill, a power cut):
    // the folder itself is whole, old or new.
    item->setText(COL_OPERATION,
                  q(operation_of_tag(e.tag) + (e.state == rewrite_state::done ? "" : " (did not finish)")));
    item->setText(COL_TIME, time_text(e.time));
    item->setText(COL_SIZE, size_text(e.size));
    item->setTextAlignment(COL_SIZE, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(COL_COPY, q(e.copy));
    item->setToolTip(COL_COPY, q(e.copy));
    item->setToolTip(COL_FOLDER, q(e.folder_file));
    // The row keeps its index into entries_, so chosen() does not depend on the order the rows are
    // shown in.
    item->setData(COL_NUMBER, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(i)));
    total += e.size;
  }
  // COL_COPY is left out because the last section already stretches to fill the width.
  for (int c = COL_NUMBER; c < COL_COPY; ++c) grid_originals->resizeColumnToContents(c);
  if (entries_.empty())
    label_total->setText(tr("No kept originals"));
  else if (entries_.size() == 1)
    label_total->setText(tr("1 kept original, %1 in total").arg(size_text(total)));
  else
    label_total->setText(tr("%1 kept originals, %2 in total").arg(entries_.size()).arg(size_text(total)));
  // The list was just cleared, so the buttons are recomputed for an empty selection.
  update_buttons();
}

std::vector<const kept_original*> originals_window::chosen() const {
  std::vector<const kept_original*> out;
  for (int i = 0; i < grid_originals->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = grid_originals->topLevelItem(i);
    // The pointers point into entries_ and live only until the next reload.
    if (item->isSelected()) out.push_back(&entries_[item->data(COL_NUMBER, Qt::UserRole).toULongLong()]);
  }
  return out;
}

void originals_window::update_buttons() {
  const std::size_t n = chosen().size();
  // Restore needs exactly one chosen row and delete needs at least one; any refusal text disables
  // both.
  button_restore->setEnabled(n == 1 && change_refusal.empty());
  button_delete->setEnabled(n > 0 && change_refusal.empty());
}

bool originals_window::refused() {
  // Checks the refusal again at click time. It returns true after logging and informing so that
  // the caller stops.
  if (change_refusal.empty()) return false;
  log_.write_log(change_refusal, LOG_LEVEL1);
  if (inform) inform(q(change_refusal));
  return true;
}

void originals_window::button_restoreClick() {
  const auto picked = chosen();
  if (picked.size() != 1 || refused()) return;
  // Copied by value because the reload further down replaces entries_ and would leave a pointer
  // dangling.
  const kept_original e = *picked.front();
  const QString text = tr("Restore the folder [%1] as it was before \"%2\" on %3?\n\n"
                          "%4\nwill be replaced by the kept original\n%5\n\n"
                          "The file it replaces is kept as an original in its turn, so this can be undone. "
                          "The folder's index (.msf) is deleted; Thunderbird rebuilds it.")
                           // The date and its time stay on one line however the box wraps.
                           .arg(q(e.folder), q(operation_of_tag(e.tag)), time_text(e.time).replace(' ', QChar::Nbsp),
                                q(e.folder_file), q(e.copy));
  // Without a confirm callback nothing is restored.
  if (!confirm || !confirm(text)) return;
  // Runs before the store is taken, so a refusal here leaves no lock to release.
  if (may_change_store && !may_change_store()) return;
  run_session session(log_, fs_);
  if (!store_taken(session, store_, "quorvane: restore", inform)) return;
  // The session's own backup_setting is overridden only when this dialog was given one.
  if (backup_setting) session.context().backup_setting = backup_setting;
  bool ok = false;
  // kept_originals is built on the run's journal directory here, rather than on platform::data_dir
  // as in reload.
  session.run([&](run_context& ctx) { ok = kept_originals(fs_, ctx.journal_directory).restore(ctx, e); });
  log_.write_log("", LOG_LEVEL1);
  // restored_ stays true once any restore in this dialog has succeeded.
  restored_ = restored_ || ok;
  // The list is read again while the store is still held, and only then released.
  reload();
  session.release_store();
  if (inform)
    inform(ok ? tr("Restored [%1].").arg(q(e.folder))
              : tr("[%1] could not be restored; the log says why (Show log...).").arg(q(e.folder)));
}

void originals_window::button_deleteClick() {
  const auto picked = chosen();
  if (picked.empty() || refused()) return;
  // Copies are needed because reload runs before the discard result is reported, and it
  // invalidates the pointers in picked.
  std::vector<kept_original> doomed;
  std::uint64_t size = 0;
  QString names;
  for (const kept_original* e : picked) {
    doomed.push_back(*e);
    size += e->size;
    // At most 10 copy names are listed; 13 chosen gives 10 names and "... and 3 more".
    if (doomed.size() <= 10) names += "\n" + q(e->copy);
  }
  if (doomed.size() > 10) names += tr("\n... and %1 more").arg(doomed.size() - 10);
  const QString text =
      (doomed.size() == 1
           ? tr("Delete 1 kept original (%1) for good? It can no longer be restored.\n%2").arg(size_text(size), names)
           : tr("Delete %1 kept originals (%2) for good? They can no longer be restored.\n%3")
                 .arg(doomed.size())
                 .arg(size_text(size), names));
  // As with restore, nothing is deleted without a confirm callback.
  if (!confirm || !confirm(text)) return;
  run_session session(log_, fs_);
  if (!store_taken(session, store_, "quorvane: discard", inform)) return;
  std::uint64_t freed = 0;
  const run_result done_run =
      session.run([&](run_context& ctx) { freed = kept_originals(fs_, ctx.journal_directory).discard(ctx, doomed); });
  log_.write_log("", LOG_LEVEL1);
  reload();
  session.release_store();
  if (inform) {
    QString done = tr("%1 freed.").arg(size_text(freed));
    // A partial failure still reports the bytes that were freed, followed by the count that could
    // not be deleted.
    if (done_run.errors > 0) done += tr(" %1 could not be deleted; the log says why.").arg(done_run.errors);
    inform(done);
  }
}

}  // namespace quorvane
