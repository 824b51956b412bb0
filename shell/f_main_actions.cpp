// What the main window does: start-up and settings, the folder tree and
// its selection, running an operation, and the menu actions. Its
// construction is in f_main.cpp.

#include "shell/f_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <unordered_set>

#include "mailbox/run/version.h"
#include "shell/command_line.h"
#include "shell/engine_run.h"
#include "shell/folder_picker.h"
#include "shell/ui_text.h"
#include "discovery/index_leeway.h"
#include "discovery/profile_lock.h"
#include "discovery/demo_store.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/run_session.h"
#include "mailbox/run/store_lock.h"
#include "mailbox/rewrite/interrupted_rewrites.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/ops/repair.h"
#include "mailbox/ops/space.h"
#include "mailbox/run/store_root.h"
#include "shell/f_check.h"
#include "shell/f_choose.h"
#include "shell/dialog_buttons.h"
#include "shell/f_config.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/f_space.h"
#include "shell/help_window.h"
#include "shell/message_box.h"
#include "shell/outcome.h"
#include "shell/settings.h"
#include "shell/translated_text.h"
#include "shell/window_owner.h"

namespace quorvane {

namespace {

// A signed 32-bit decimal, optional sign, leading blanks allowed. False for
// anything else ("=2", "", too large), which leaves the level as it was.
bool parse_int32(const std::string& text, int& out) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  const char* begin = text.c_str() + i;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  if (end == begin || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
  if (begin[0] == ' ' || begin[0] == '\t') return false;
  out = static_cast<int>(v);
  return true;
}

std::string s(const QString& q) { return q.toStdString(); }

mbox_folder* record_of(QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : reinterpret_cast<mbox_folder*>(item->data(0, Qt::UserRole).value<quintptr>());
}

}  // namespace

// --- start and stop ---------------------------------------------------------

void main_window::startup(const std::vector<std::string>& args, bool demo) {
  if (has_param(args, "debuglevel")) {
    int level = 0;
    if (parse_int32(param_value(args, "debuglevel"), level)) {
      level = level == INT_MIN ? 0 : std::abs(level);
      progress_.set_debug_level(level > 3 ? 3 : level);
      progress_.write_log(strf("Debug level = %d, set via command line parameter", progress_.debug_level()),
                          LOG_LEVEL1);
    }
  }
  lookup = profile_lookup{};
  selected_folder = nullptr;
  selected_node = nullptr;
  load_settings();
  stored_profile_name_ = lookup.profile_name;
  if (has_param(args, "profile")) {
    lookup.profile_name = param_value(args, "profile");
    progress_.write_log("profile = " + lookup.profile_name + ", set via command line parameter", LOG_LEVEL1);
  }
  progress_.write_log(strf("debug level: %d", progress_.debug_level()), LOG_LEVEL1);

  demo_mode = demo;
  if (demo) {
    open_sample_store();
    return;
  }
  locate_profile();
  build_folder_tree();
  update_selection();
  if (lookup.profile_name == stored_profile_name_) restore_selection();
}

void main_window::open_sample_store() {
  if (run_under_way()) return;
  demo_mode = true;
  demo_store store;
  std::string error;
  if (make_demo_store(platform::data_dir() + "/demo", store, error)) {
    lookup.candidates = {store.thunderbird_dir + "/profiles.ini"};
    lookup.profile_name.clear();
  } else {
    progress_.write_log("ERROR: Cannot create the sample store: " + error, LOG_LEVEL1);
    // Never fall back to the user's real profile when a sample was asked for.
    lookup.candidates = {platform::data_dir() + "/demo/missing/profiles.ini"};
  }
  locate_profile();
  build_folder_tree();
  update_selection();
}

void main_window::choose_local_folders_dir() {
  if (run_under_way()) return;
  QString dir = answer_directory
                    ? answer_directory()
                    : QFileDialog::getExistingDirectory(top_window(this), tr("Choose a Local Folders directory"),
                                                        q(platform::home_dir()));
  if (dir.isEmpty()) return;
  if (!dir.endsWith('/')) dir += '/';
  // A store without a profile: its folders only, no other accounts.
  lookup.local_folders_dir = s(dir);
  lookup.profile_dir.clear();
  lookup.accounts.clear();
  progress_.write_log("Local Folders directory chosen: " + lookup.local_folders_dir, LOG_LEVEL1);
  build_folder_tree();
  update_selection();
}

void main_window::fit_tree_width() {
  if (splitter_placed_ || !tv_main->isVisibleTo(this)) return;
  auto* view = static_cast<QAbstractItemView*>(tv_main);
  const int need = view->sizeHintForColumn(0) + view->sizeHintForColumn(size_column) + 2 * tv_main->frameWidth() +
                   tv_main->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tv_main) + 8;
  const QList<int> sizes = splitter_main->sizes();
  if (sizes.size() != 2 || need <= sizes[0]) return;
  const int total = sizes[0] + sizes[1];
  // Names longer than that are cut with "..." rather than narrow the pages
  // (their texts would wrap into more lines).
  const int tree = std::min(
      {need, std::max(sizes[0], total - splitter_main->widget(1)->minimumWidth()), std::max(sizes[0], total * 2 / 5)});
  if (tree > sizes[0]) splitter_main->setSizes({tree, total - tree});
}

void main_window::show_store_or_note() {
  const bool none = lookup.local_folders_dir.empty();
  panel_no_store->setVisible(none);
  tv_main->setVisible(!none);
}

void main_window::shutdown() { save_settings(); }

void main_window::load_settings() {
  auto st = shell::open_settings("setup");
  lookup.profile_name = s(shell::read_string(*st, "thunderbirdprofile", ""));
  cb_subfolders->setChecked(shell::read_bool(*st, "subfolders", true));
  const int where = shell::read_int(*st, "backup_where", 0);
  set_radio(rb_backup_where_same, where == 0);
  set_radio(rb_backup_where_move, where == 1);
  rb_backup_where_Click();
  stored_account_ = s(shell::read_string(*st, "account", ""));
  stored_folder_ = s(shell::read_string(*st, "folder", ""));
  const QString folder = shell::read_string(*st, "backup_folder", q(platform::temp_dir()));
  if (folder != de_backup_folder->text()) de_backup_folder->setText(folder);
  cb_backup_verify->setChecked(shell::read_bool(*st, "backup_verify", false));
  cb_save_attachments->setChecked(shell::read_bool(*st, "save_attachments", false));
  de_attachments_folder->setText(
      shell::read_string(*st, "attachments_folder", q(platform::home_dir() + "/Mail attachments")));
  cb_save_attachmentsClick();

  // Where the user left the window: its place and size, the page and the
  // splitter. Kept apart from the values above, which the Windows version
  // shares.
  auto win = shell::open_settings("window");
  const QByteArray geometry = QByteArray::fromBase64(shell::read_string(*win, "geometry", "").toLatin1());
  // Saved on a larger screen or at a smaller scale, it may not fit this one.
  if (!geometry.isEmpty()) restoreGeometry(geometry), fit_to_screen(*this);
  const QByteArray splitter = QByteArray::fromBase64(shell::read_string(*win, "splitter", "").toLatin1());
  if (!splitter.isEmpty()) splitter_placed_ = splitter_main->restoreState(splitter);
  const int page = shell::read_int(*win, "page", pc_main->indexOf(page_for(operation_id::compact).scroll));
  if (page >= 0 && page < pc_main->count()) pc_main->setCurrentIndex(page);
}

void main_window::save_settings() {
  auto st = shell::open_settings("setup");
  // The sample store's profile is no wish of the user's.
  shell::write_string(*st, "thunderbirdprofile", q(demo_mode ? stored_profile_name_ : lookup.profile_name));
  shell::write_bool(*st, "subfolders", cb_subfolders->isChecked());
  shell::write_int(*st, "backup_where", rb_backup_where_same->isChecked() ? 0 : 1);
  shell::write_string(*st, "backup_folder", de_backup_folder->text());
  shell::write_bool(*st, "backup_verify", cb_backup_verify->isChecked());
  shell::write_bool(*st, "save_attachments", cb_save_attachments->isChecked());
  shell::write_string(*st, "attachments_folder", de_attachments_folder->text());
  // The folder last worked on, by its account's server key and its path
  // below the account's root; the sample store's are not remembered.
  if (!demo_mode) {
    const mail_account* account = account_of(selected_folder);
    shell::write_string(*st, "account", account != nullptr ? q(account->server_key) : QString());
    shell::write_string(*st, "folder",
                        selected_folder != nullptr ? q(relative_folder_path(*selected_folder)) : QString());
  }
  st->sync();
  auto win = shell::open_settings("window");
  shell::write_string(*win, "geometry", QString::fromLatin1(saveGeometry().toBase64()));
  shell::write_string(*win, "splitter", QString::fromLatin1(splitter_main->saveState().toBase64()));
  shell::write_int(*win, "page", pc_main->currentIndex());
  win->sync();
}

void main_window::closeEvent(QCloseEvent* event) {
  if (run_under_way()) {
    // The engine works on this window's folder records: stop it, and close
    // once it has unwound (a rewrite puts its folder back first).
    if (progress_.running()) progress_.button_cancelClick();
    if (run_->answering()) {
      // The engine waits for a question this window still shows: close
      // when the run has ended.
      connect(run_.get(), &engine_run::finished, this, &QWidget::close,
              static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
      event->ignore();
      return;
    }
    run_->wait();
  }
  progress_.hide();
  presence_.release();
  event->accept();
}

// --- profile and folder tree ------------------------------------------------

void main_window::locate_profile() { quorvane::locate_profile(lookup, progress_); }

void main_window::build_folder_tree() {
  // Clearing and filling the tree moves its current item; the selection
  // is updated once the tree is complete.
  const QSignalBlocker quiet_tree(tv_main);
  statusBar()->showMessage(tr("Scanning folder structure..."));
  selected_folder = nullptr;
  selected_node = nullptr;
  tv_main->clear();
  nodes_.clear();
  tree = folder_tree{};
  // One root per store: Local Folders first, then every other account with
  // a store directory, in the account order. A maildir store gets its root
  // only: there are no mbox folders to list.
  root_accounts.clear();
  std::vector<store_root> stores;
  mail_account local;
  local.type = "none";
  local.display_name = "Local Folders";
  local.local_folders = true;
  for (const auto& a : lookup.accounts)
    if (a.local_folders) local = a;
  local.directory = lookup.local_folders_dir;
  root_accounts.push_back(local);
  stores.push_back({local.display_name, local.directory, !local.maildir});
  for (const auto& a : lookup.accounts) {
    if (a.local_folders || a.directory.empty()) continue;
    root_accounts.push_back(a);
    stores.push_back({a.display_name, a.directory, !a.maildir});
  }
  // What a run that did not finish (a kill, a power cut) left in a store we
  // may change goes before its folders are shown, while no run holds it.
  for (const mail_account& a : root_accounts) {
    if (a.directory.empty() || a.maildir || a.type == "imap") continue;
    run_session tidy(progress_);
    if (!tidy.take_store(a.directory, lock_kind::exclusive, "quorvane: tidy up")) continue;
    tidy.run([](run_context& ctx) { tidy_interrupted_rewrites(ctx, ctx.store_directory); });
  }
  tree = quorvane::build_folder_tree(stores, progress_, file_system::real(), [this](mbox_folder* record) {
    QTreeWidgetItem* item;
    auto parent = nodes_.find(record->parent);
    if (record->parent == nullptr || parent == nodes_.end())
      item = new QTreeWidgetItem(tv_main);
    else
      item = new QTreeWidgetItem(parent->second);
    item->setText(0, q(record->name));
    item->setToolTip(0, q(record->filename));
    item->setData(0, Qt::UserRole, QVariant::fromValue(quintptr(record)));
    nodes_[record] = item;
  });
  for (int i = 0; i < tv_main->topLevelItemCount(); ++i) tv_main->topLevelItem(i)->setExpanded(true);
  show_sizes();
  show_store_or_note();
  // Again once the window is laid out (before it is shown the splitter
  // does not know its width yet).
  fit_tree_width();
  QTimer::singleShot(0, this, [this] { fit_tree_width(); });
  statusBar()->clearMessage();
  mark_shown_stores();
}

void main_window::show_sizes() {
  // Each folder's own file, and for a folder with subfolders also the
  // total with everything below it: where the space is, before choosing
  // what to compact or strip. Only directory entries are read.
  std::unordered_map<const mbox_folder*, std::int64_t> own;
  for (const auto& f : tree.folder_list) {
    file_info info;
    own[f.get()] = f->parent != nullptr && fs->stat(f->filename, info) && info.is_file ? info.size : 0;
  }
  // A maildir store has no folder records below its root; its size is
  // that of the files in its directory.
  for (size_t i = 0; i < tree.roots.size() && i < root_accounts.size(); ++i)
    if (root_accounts[i].maildir)
      own[tree.roots[i]] = static_cast<std::int64_t>(directory_size(root_accounts[i].directory));
  for (const auto& [record, item] : nodes_) {
    std::int64_t total = own[record];
    for (const mbox_folder* sub : record->descendants) total += own[sub];
    const QString own_text = q(display_size(static_cast<std::uint64_t>(own[record])));
    const QString total_text = q(display_size(static_cast<std::uint64_t>(total)));
    QString text, tip;
    if (record->parent == nullptr) {
      text = total_text;
      tip = tr("All folders: %1").arg(total_text);
    } else if (record->descendants.empty()) {
      text = own_text;
      tip = tr("Folder file: %1").arg(own_text);
    } else {
      text = own_text + " (" + total_text + ")";
      tip = tr("Folder file: %1\nWith its subfolders: %2").arg(own_text, total_text);
    }
    item->setText(size_column, text);
    item->setToolTip(size_column, tip);
    item->setTextAlignment(size_column, Qt::AlignRight | Qt::AlignVCenter);
  }
}

std::uint64_t main_window::directory_size(const std::string& directory) const {
  // Files below `directory`, links not followed (a link may lead anywhere,
  // or in a circle).
  std::uint64_t total = 0;
  std::vector<std::string> todo{directory};
  while (!todo.empty()) {
    const std::string dir = todo.back();
    todo.pop_back();
    std::vector<dir_entry> entries;
    if (!fs->list_dir(dir, entries)) continue;
    for (const dir_entry& e : entries) {
      const std::string path = dir + (dir.empty() || dir.back() == '/' ? "" : "/") + e.name;
      // Our own locks are not mail.
      if (e.is_link || e.name == store_lock::file_name || e.name == window_presence::file_name) continue;
      if (e.is_dir) {
        todo.push_back(path);
        continue;
      }
      file_info info;
      if (fs->stat(path, info, false) && info.is_file) total += info.size;
    }
  }
  return total;
}

void main_window::rebuild_tree_if_changed() {
  // A quiet scan first: when the same folder files are there, the records
  // (and what the user expanded) stay as they are.
  reporter quiet(0);
  std::vector<store_root> stores;
  for (size_t i = 0; i < root_accounts.size(); ++i) {
    const mail_account& a = root_accounts[i];
    stores.push_back({a.display_name, a.directory, i == 0 || !a.maildir});
  }
  const folder_tree now = quorvane::build_folder_tree(stores, quiet, file_system::real());
  bool same = now.folder_list.size() == tree.folder_list.size();
  for (size_t i = 0; same && i < now.folder_list.size(); ++i)
    same = now.folder_list[i]->filename == tree.folder_list[i]->filename;
  if (same) {
    show_sizes();
    return;
  }
  rebuild_tree_keeping_selection(true);
}

void main_window::rebuild_tree_keeping_selection(bool reveal_new) {
  // Records are compared by their files: the rebuild makes new ones.
  std::vector<std::string> wanted;  // the selected folder, then its ancestors
  std::vector<std::string> names;
  for (const mbox_folder* f = selected_folder; f != nullptr; f = f->parent) {
    wanted.push_back(f->filename);
    names.push_back(f->name);
  }
  std::unordered_set<std::string> expanded, before;
  for (const auto& [record, item] : nodes_)
    if (item->isExpanded()) expanded.insert(record->filename);
  for (const auto& f : tree.folder_list) before.insert(f->filename);
  build_folder_tree();
  const auto reveal = [](QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) p->setExpanded(true);
  };
  std::unordered_map<std::string, QTreeWidgetItem*> by_file;
  for (const auto& [record, item] : nodes_) {
    by_file[record->filename] = item;
    if (expanded.count(record->filename) != 0) item->setExpanded(true);
  }
  if (reveal_new)
    for (const auto& f : tree.folder_list)
      if (before.count(f->filename) == 0) reveal(nodes_[f.get()]);  // what the run made is in view
  QTreeWidgetItem* current = nullptr;
  size_t found_at = 0;
  for (; found_at < wanted.size() && current == nullptr; ++found_at) {
    const auto it = by_file.find(wanted[found_at]);
    if (it != by_file.end()) current = it->second;
  }
  if (current != nullptr) {
    reveal(current);
    tv_main->setCurrentItem(current);
    tv_main->scrollToItem(current);
  }
  update_selection();
  if (!wanted.empty() && found_at > 1 && selected_folder != nullptr)
    statusBar()->showMessage(tr("The folder [%1] is no longer there; [%2] is selected instead.")
                                 .arg(q(names.front()), q(selected_folder->name)));
}

void main_window::update_selection() {
  QTreeWidgetItem* node = tv_main->currentItem();
  if (node == nullptr && tv_main->topLevelItemCount() > 0) {
    // The folder the operations will work on is always the one shown.
    node = tv_main->topLevelItem(0);
    const QSignalBlocker quiet(tv_main);
    tv_main->setCurrentItem(node);
  }
  selected_node = node;
  QString text;
  if (node != nullptr) {
    selected_folder = record_of(node);
    text = q(folder_text(*selected_folder, cb_subfolders->isChecked()));
  } else {
    selected_folder = nullptr;
  }
  const auto put = [&](QLabel* label, const QString& format) {
    label->setText(node == nullptr ? QString() : format.arg(text));
  };
  put(label_name, "%1");
  for (const page_widgets& widgets : pages_) put(widgets.title, page_text(widgets.row->title_format));
  show_store_access();
}

const mail_account* main_window::account_of(const mbox_folder* folder) const {
  if (folder == nullptr) return nullptr;
  while (folder->parent != nullptr) folder = folder->parent;
  for (size_t i = 0; i < tree.roots.size() && i < root_accounts.size(); ++i)
    if (tree.roots[i] == folder) return &root_accounts[i];
  return nullptr;
}

std::string main_window::store_dir_of(const mbox_folder* folder) const {
  const mail_account* account = account_of(folder);
  return account != nullptr ? account->directory : lookup.local_folders_dir;
}

std::string main_window::refusal_for(operation_id id) const {
  const mail_account* account = account_of(selected_folder);
  if (account == nullptr) return "";
  return operation(id).changes_store ? account->change_refusal() : account->read_refusal();
}

void main_window::show_store_access() {
  for (const page_widgets& widgets : pages_) {
    const std::string refusal = refusal_for(widgets.row->id);
    widgets.action->setEnabled(refusal.empty() && !run_controls_off_);
    // Null while the pages are being built.
    if (widgets.refusal != nullptr) {
      widgets.refusal->setText(q(refusal));
      widgets.refusal->setVisible(!refusal.empty());
    }
  }
}

void main_window::restore_selection() {
  if (stored_account_.empty()) return;
  for (size_t i = 0; i < tree.roots.size() && i < root_accounts.size(); ++i) {
    if (root_accounts[i].server_key != stored_account_) continue;
    mbox_folder* found = stored_folder_.empty() ? tree.roots[i] : nullptr;
    for (mbox_folder* f : tree.roots[i]->descendants)
      if (found == nullptr && relative_folder_path(*f) == stored_folder_) found = f;
    const auto node = nodes_.find(found);
    if (found == nullptr || node == nodes_.end()) return;
    for (QTreeWidgetItem* up = node->second->parent(); up != nullptr; up = up->parent()) up->setExpanded(true);
    tv_main->setCurrentItem(node->second);
    tv_main->scrollToItem(node->second);
    update_selection();
    return;
  }
}

void main_window::a_file_selectprofileExecute() {
  // Choosing another profile frees the folder records; a running
  // operation (or a rebuild under way) still works on them.
  if (run_under_way()) {
    message(QMessageBox::Information, tr("An operation is running. Select another profile when it has ended."));
    return;
  }
  const auto in_use = std::find(lookup.profile_names.begin(), lookup.profile_names.end(), lookup.profile_name);
  const int index = choose_from_list(
      lookup.profile_names, this,
      in_use == lookup.profile_names.end() ? -1 : static_cast<int>(in_use - lookup.profile_names.begin()));
  if (index < 0 || index >= static_cast<int>(lookup.profile_names.size())) return;
  const std::string chosen = lookup.profile_names[static_cast<size_t>(index)];
  // The same profile again is a reload: what the user looked at stays.
  const bool same = chosen == lookup.profile_name && !lookup.profile_dir.empty();
  lookup.profile_name = chosen;
  locate_profile();
  if (same) {
    rebuild_tree_keeping_selection();
    return;
  }
  build_folder_tree();
  update_selection();
}

// --- operations -------------------------------------------------------------

std::string main_window::profile_dir() const {
  if (!lookup.profile_dir.empty()) return lookup.profile_dir;
  return profile_dir_of(lookup.local_folders_dir);
}

bool main_window::confirm_store_in_use() {
  const std::string dir = profile_dir();
  if (dir.empty() || !profile_in_use(dir)) return true;
  return message(QMessageBox::Warning,
                 tr("Thunderbird is running on this profile. Changing its folders while Thunderbird has them open can "
                    "lose mail; close Thunderbird first.\n\nGo on anyway?"),
                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

void main_window::run_operation(operation_id id, const driver_fn& driver, const settings_fn& settings) {
  const operation_info& op = operation(id);
  // One run at a time: a second start is refused before anything changes
  // on screen (its actions are disabled too; this covers direct calls).
  if (run_under_way()) return;
  // The repair is started from Check store and has no page of its own.
  const bool has_page = page_of(id) != nullptr;
  if (has_page) show_page(page_for(id));
  if (selected_folder == nullptr) {
    if (has_page) progress_.write_log(page_for(id).row->no_selection, LOG_LEVEL1);
    return;
  }
  if (const std::string refusal = refusal_for(id); !refusal.empty()) {
    progress_.write_log(refusal, LOG_LEVEL1);
    message(QMessageBox::Information, q(refusal));
    return;
  }
  // Asking is pointless while another run holds the window: that start is
  // refused below anyway.
  if (op.changes_store && !progress_.running() && !confirm_store_in_use()) return;
  // Another run of ours (a command line, a second window) on this store
  // would list its folders while one is moved aside.
  run_ = std::make_unique<engine_run>(progress_, form_select_.get());
  engine_run& run = *run_;
  run_session session(run.log(), *fs);
  if (!session.take_store(store_dir_of(selected_folder), op.changes_store ? lock_kind::exclusive : lock_kind::shared,
                          std::string("quorvane: ") + op.run_title)) {
    run_.reset();
    const store_lock& lock = session.lock();
    QString refusal = q(session.refusal());
    // A run of another desktop window names itself "quorvane: <title>":
    // the user has that window open somewhere and should look there.
    for (const lock_holder& h : lock.holders()) {
      static const std::string window_run = "quorvane: ";
      if (!lock.busy() || h.command.rfind(window_run, 0) != 0) continue;
      refusal = tr("This store is open in another Quorvane window, which is busy with \"%1\" (process %2). "
                   "Try again when it has ended.")
                    .arg(q(h.command.substr(window_run.size())))
                    .arg(h.pid);
      break;
    }
    progress_.write_log(lock.advice(), LOG_LEVEL1);
    message(QMessageBox::Information, refusal);
    return;
  }
  statusBar()->showMessage(engine_text(op.run_title));
  label_outcome->clear();
  label_outcome->setToolTip(QString());
  // The engine runs on a thread of its own; this window keeps its event
  // loop and shows what the engine reports.
  set_run_controls_enabled(false);
  if (!progress_.progress_start(op.run_title)) {
    run_.reset();
    set_run_controls_enabled(true);
    return;
  }

  const bool recursive = cb_subfolders->isChecked();
  mbox_folder& folder = *selected_folder;
  run_context& ctx = session.context();
  ctx.index_leeway = index_leeway_of(profile_dir(), *fs);
  ctx.choices = run.choices();
  // Holding the store alone: what a run that did not finish left goes first.
  if (op.changes_store) tidy_interrupted_rewrites(ctx, ctx.store_directory);
  ctx.backup_setting = [this, &run] {
    // The configuration's buttons at every rewrite, read where they live.
    backup_mode mode = backup_mode::temp;
    run.call_on_gui([&] {
      if (form_config_ != nullptr) mode = form_config_->mode();
    });
    return mode;
  };
  // The page's fields are read here, on the window's thread, before the
  // engine starts: the engine never touches a widget.
  if (settings) settings(ctx);
  if (form_config_ != nullptr) ctx.line_ends = form_config_->line_ends();

  run_result result;
  run.start([&] { result = session.run([&](run_context& c) { driver(c, folder, recursive); }); });
  run.wait();
  run_.reset();
  const bool cancelled = progress_.cancelled();

  progress_.progress_end(true);
  statusBar()->clearMessage();
  progress_.write_log("", LOG_LEVEL1);
  update_selection();
  if (op.changes_store) rebuild_tree_if_changed();
  session.release_store();
  set_run_controls_enabled(true);

  const std::string& failure = result.failure;
  run_outcome outcome;
  outcome.kind = id;
  outcome.title = op.run_title;
  outcome.cancelled = cancelled;
  outcome.failure = s(QString::fromLocal8Bit(failure.c_str()));
  outcome.done = result.done;
  outcome.errors = result.errors;
  outcome.made = result.made;
  outcome.changed = result.changed;
  outcome.kept = result.kept;
  outcome.saved_to = ctx.save_attachments_to;
  // The count alone does not say what went wrong: the first error the run
  // reported does.
  outcome.reason = result.first_error;
  last_outcome_ = outcome_text(outcome);
  label_outcome->setText(last_outcome_);
  label_outcome->setToolTip(last_outcome_);
  if (progress_.isVisible())
    progress_.show_outcome(!failure.empty() ? tr("Stopped")
                           : cancelled      ? tr("Cancelled")
                                            : tr("Finished"),
                           last_outcome_);
  // A backup that failed leaves nothing to look at; the user must hear why.
  if (failure.empty() && !cancelled && id == operation_id::backup && outcome.errors > 0)
    message(QMessageBox::Warning, last_outcome_);

  if (!failure.empty())
    message(QMessageBox::Critical,
            tr("%1 stopped: %2").arg(engine_text(op.run_title), QString::fromLocal8Bit(failure.c_str())));
}

void main_window::set_run_controls_enabled(bool enabled) {
  run_controls_off_ = !enabled;
  for (QAction* a : {a_file_selectprofile, a_file_config, a_view_rescan}) a->setEnabled(enabled);
  // The operations as the selected folder's store allows them.
  show_store_access();
}

void main_window::run_page(operation_id id) {
  const page_widgets& widgets = page_for(id);
  if (widgets.ready && !widgets.ready()) return;
  run_operation(id, operation(id).driver, widgets.settings);
  if (id == operation_id::space) show_space();
}

void main_window::show_space() {
  // A cancelled or failed run leaves figures of part of the folders.
  std::unique_ptr<space_report> report = std::move(space_report_);
  if (!report || !report->complete || report->folders.empty() || selected_folder == nullptr) return;
  space_window form(*report, page_for(operation_id::space).title->text(), top_window(this));
  exec_on_top(form, this);
  if (!form.chosen()) return;
  const space_window::choice& c = *form.chosen();
  const auto node = nodes_.find(c.folder);
  if (node != nodes_.end()) tv_main->setCurrentItem(node->second);
  page_widgets& page = page_for(c.operation);
  show_page(page);
  if (c.operation == operation_id::strip_attachments) sb_strip_min_size->setValue(static_cast<int>(c.min_size / 1024));
  // Offered, not run: the user looks at the page and presses its button.
  page.button->setFocus();
}

void main_window::a_run_showlogExecute() { progress_.button_logClick(); }

void main_window::a_file_configExecute() {
  if (form_config_ != nullptr) form_config_->run_config_dialog();
}

void main_window::a_run_checkExecute() {
  // A run may be rewriting the folders the check would read.
  if (run_under_way()) {
    message(QMessageBox::Information, tr("An operation is running. Check the store when it has ended."));
    return;
  }
  // A repair may rebuild the folder records: each check after one gets a
  // window of its own on the folder selected then.
  QString repair_outcome;
  for (;;) {
    if (selected_folder == nullptr) {
      message(QMessageBox::Information, tr("Select the folder to check first."));
      return;
    }
    check_window form(*selected_folder, cb_subfolders->isChecked(), store_dir_of(selected_folder), *fs, progress_,
                      top_window(this));
    // The check reads every byte of the folders: on the engine's thread,
    // with the progress window's bar and Cancel, as a run. The findings are
    // its outcome, so the progress window goes when it ends.
    form.in_background = [this](const check_window::check_work& work) {
      run_on_engine(tr("Checking folders").toStdString(), work);
    };
    form.run();
    form.show_repair_outcome(repair_outcome);
    bool repaired = false;
    while (!repaired && exec_on_top(form, this) == check_window::repair_asked) repaired = repair_checked_folder();
    if (!repaired) return;
    repair_outcome = last_outcome_;
  }
}

bool main_window::run_on_engine(const std::string& title, const std::function<void(reporter& log)>& work) {
  run_ = std::make_unique<engine_run>(progress_, nullptr);
  set_run_controls_enabled(false);
  bool ended = false;
  if (progress_.progress_start(title)) {
    engine_run& run = *run_;
    run.start([&work, &run] { work(run.log()); });
    run.wait();
    ended = !progress_.cancelled();
    progress_.progress_end(false);
  }
  run_.reset();
  set_run_controls_enabled(true);
  return ended;
}

bool main_window::repair_checked_folder() {
  if (selected_folder == nullptr) return false;
  if (const std::string refusal = refusal_for(operation_id::repair); !refusal.empty()) {
    message(QMessageBox::Information, q(refusal));
    return false;
  }
  // The dry run goes through the files as the repair would: what it logs
  // is what the repair will change, and all the user is asked about.
  mbox_folder& folder = *selected_folder;
  const bool recursive = cb_subfolders->isChecked();
  run_session session(*fs);
  if (!session.take_store(store_dir_of(selected_folder), lock_kind::shared, "quorvane: check")) {
    message(QMessageBox::Information, q(session.refusal()));
    return false;
  }
  const size_t from = progress_.full_log().size();
  const bool ended = run_on_engine(tr("Planning the repair").toStdString(), [&](reporter& log) {
    session.begin(log);
    session.run([&](run_context& ctx) { repair_folders(ctx, folder, recursive, true); });
  });
  session.release_store();
  if (!ended) return false;
  QStringList changes, left;
  for (size_t i = from; i < progress_.full_log().size(); ++i) {
    const QString line = QString::fromStdString(progress_.full_log()[i]).trimmed();
    if (line.contains("Would "))
      changes << line;
    else if (line.contains("Left as it is in "))
      left << line;
  }
  if (changes.isEmpty()) {
    message(QMessageBox::Information,
            tr("The repair would change nothing: what the check found needs a decision of yours (see What to do)."));
    return false;
  }
  // A long list is cut here; the log has all of it.
  constexpr int shown_lines = 12;
  QString text =
      tr("The repair will make these changes. Each folder file it changes is kept as it was, so that "
         "it can be put back (File, Kept originals):");
  text += "\n\n" + QStringList(changes.mid(0, shown_lines)).join('\n');
  if (changes.size() > shown_lines)
    text += "\n" + tr("... and %1 more (see the log)").arg(changes.size() - shown_lines);
  if (!left.isEmpty()) text += "\n\n" + tr("Left as they are: %1 findings (see the log).").arg(left.size());
  text += "\n\n" + tr("Repair now?");
  if (message(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) !=
      QMessageBox::Ok)
    return false;
  run_operation(operation_id::repair, operation(operation_id::repair).driver);
  return true;
}

void main_window::a_file_originalsExecute() {
  // A restore moves folder files the tree's records and a running
  // operation refer to.
  if (run_under_way()) {
    message(QMessageBox::Information, tr("An operation is running. Look at the kept originals when it has ended."));
    return;
  }
  const mail_account* account = account_of(selected_folder);
  const std::string store = store_dir_of(selected_folder);
  if (store.empty()) {
    message(QMessageBox::Information, tr("No Local Folders directory is open."));
    return;
  }
  originals_window form(store, *fs, progress_, top_window(this));
  form.confirm = [this](const QString& text) {
    return message(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
  };
  form.may_change_store = [this] { return confirm_store_in_use(); };
  form.inform = [this](const QString& text) { message(QMessageBox::Information, text); };
  form.backup_setting = [this] { return form_config_ != nullptr ? form_config_->mode() : backup_mode::temp; };
  if (account != nullptr) form.change_refusal = account->change_refusal();
  // Every store of the profile is offered, the selected folder's first
  // in view: another store's originals are one choice away.
  const auto same_dir = [](std::string a, std::string b) {
    while (a.size() > 1 && a.back() == '/') a.pop_back();
    while (b.size() > 1 && b.back() == '/') b.pop_back();
    return a == b;
  };
  std::vector<originals_window::store_choice> stores;
  std::size_t current = 0;
  for (const mail_account& a : root_accounts) {
    if (a.directory.empty()) continue;
    if (same_dir(a.directory, store)) current = stores.size();
    stores.push_back({q(a.display_name), a.directory, a.change_refusal()});
  }
  if (stores.empty() || !same_dir(stores[current].directory, store))
    stores.insert(stores.begin() + static_cast<std::ptrdiff_t>(current = 0), {q(store), store, form.change_refusal});
  form.set_stores(std::move(stores), current);
  exec_on_top(form, this);
  if (form.restored()) rebuild_tree_keeping_selection();
}

void main_window::cb_save_attachmentsClick() {
  const bool save = cb_save_attachments->isChecked();
  attachments_folder_->setEnabled(save);
}

void main_window::rb_backup_where_Click() {
  const bool move = rb_backup_where_move->isChecked();
  backup_folder_->setEnabled(move);
}

// --- help -------------------------------------------------------------------

QString main_window::help_file(const QString& page) {
  // The locale the translation was chosen by at start.
  return help_file(page, QLocale::system());
}

QString main_window::help_file(const QString& page, const QLocale& locale) {
  // The pages' base "../html/" is taken relative to the program's data
  // directory: beside an installed program that is <prefix>/share/quorvane,
  // and the build puts a copy where its programs find it the same way.
  QStringList bases;
  bases << QCoreApplication::applicationDirPath() + "/../share/quorvane/html/"
        << QStringLiteral(QUORVANE_DATA_DIR) + "/html/";
  // A translation for the region first (de_AT), then for the language (de),
  // then the English page at the top.
  const QString name = locale.name();
  QStringList languages;
  if (locale.language() != QLocale::C) languages << name + "/" << name.section('_', 0, 0) + "/";
  languages << QString();
  for (const QString& base : bases)
    for (const QString& language : languages) {
      const QFileInfo f(base + language + page);
      if (f.isFile()) return f.canonicalFilePath();
    }
  return QString();
}

QString main_window::help_section(int index) {
  const auto pages = operation_pages();
  return index >= 0 && index < std::ssize(pages) ? QString(pages[index].help_section) : QString();
}

void main_window::a_help_contentsExecute() {
  const QString file = help_file("welcome.html");
  if (file.isEmpty()) {
    message(QMessageBox::Warning, tr("Cannot find the help page welcome.html"));
    return;
  }
  if (form_help == nullptr) form_help = new help_window(this);
  form_help->show_page(file);
}

void main_window::a_help_pageExecute() {
  const QString file = help_file("welcome.html");
  if (file.isEmpty()) {
    message(QMessageBox::Warning, tr("Cannot find the help page welcome.html"));
    return;
  }
  if (form_help == nullptr) form_help = new help_window(this);
  form_help->show_page(file, help_section(pc_main->currentIndex()));
}

void main_window::a_help_aboutExecute() {
  const QString text = tr("<h3>%1</h3><p>Version %2</p>"
                          "<p>Maintenance for the Local Folders mail store of Thunderbird: index and search "
                          "data cleanup, recovery of deleted messages, compaction, duplicate and attachment "
                          "removal, ZIP backup.</p>"
                          "<p>Free software under the MIT licence (see the LICENSE file).</p>")
                           .arg(app_title, QUORVANE_VERSION);
  if (answer_message) {
    answer_message(text);
    return;
  }
  message_box box(QMessageBox::NoIcon, tr("About %1").arg(app_title), text, QMessageBox::Ok);
  box.setObjectName("form_about");
  box.setTextFormat(Qt::RichText);
  box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  box.button(QMessageBox::Ok)->setText(tr("&OK"));
  exec_on_top(box, this);
}

QMessageBox::StandardButton main_window::message(QMessageBox::Icon icon, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) {
  if (answer_message) return answer_message(text);
  message_box box(icon, app_title, text, buttons);
  box.setDefaultButton(default_button);
  add_access_keys(box);
  return static_cast<QMessageBox::StandardButton>(exec_on_top(box, this));
}

}  // namespace quorvane
