#include "shell/f_main.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <unordered_set>

#include "shell/command_line.h"
#include "shell/ui_text.h"
#include "discovery/profile_lock.h"
#include "mailbox/ops/backup.h"
#include "mailbox/ops/cleanup.h"
#include "mailbox/ops/compact.h"
#include "mailbox/ops/dedupe.h"
#include "discovery/demo_store.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/ops/recover.h"
#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/ops/strip.h"
#include "shell/f_choose.h"
#include "shell/dialog_buttons.h"
#include "shell/f_config.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/help_window.h"
#include "shell/outcome.h"
#include "shell/settings.h"
#include "shell/tab_rows.h"
#include "shell/window_owner.h"

namespace quorvane {

namespace {

const char* const app_title = "Thunderbird Quorvane";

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

QLabel* bold_label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setWordWrap(true);
  return l;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
std::string s(const QString& q) { return q.toStdString(); }

tmboxfolder* record_of(QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : reinterpret_cast<tmboxfolder*>(item->data(0, Qt::UserRole).value<quintptr>());
}

}  // namespace

Tform_main::Tform_main(Tform_progress& progress, QWidget* parent) : QMainWindow(parent), progress_(progress) {
  setObjectName("form_main");
  setWindowTitle(app_title);
  resize(800, 575);
  progress_.set_owner(this);
  form_select_ = std::make_unique<Tform_select>(progress_, this);

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(5);
  Splitter1->setChildrenCollapsible(false);

  tv_main = new QTreeWidget(Splitter1);
  tv_main->setObjectName("tv_main");
  tv_main->setColumnCount(2);
  tv_main->setHeaderLabels({"Folder", "Size"});
  tv_main->header()->setStretchLastSection(false);
  tv_main->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tv_main->header()->setSectionResizeMode(size_column, QHeaderView::ResizeToContents);
  tv_main->setRootIsDecorated(true);
  tv_main->setSelectionMode(QAbstractItemView::SingleSelection);
  tv_main->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv_main->setStyleSheet("QTreeView::item { height: 22px; }");
  // The highlighted folder is the selected folder, however the highlight
  // moved (mouse or keyboard): what the user sees is what the operations
  // act on. The highlight therefore stays visible when the tree has no focus.
  connect(tv_main, &QTreeWidget::currentItemChanged, this, [this] { update_selection(); });

  auto* right = new QWidget(Splitter1);
  panel_info = new QWidget(right);
  panel_info->setObjectName("panel_info");
  label_name = bold_label(panel_info, "label_name");
  cb_subfolders = new QCheckBox("&Recurse sub-folders", panel_info);
  cb_subfolders->setObjectName("cb_subfolders");
  cb_subfolders->setChecked(true);
  connect(cb_subfolders, &QCheckBox::toggled, this, [this] { update_selection(); });
  auto* info_layout = new QVBoxLayout(panel_info);
  info_layout->addWidget(label_name);
  info_layout->addWidget(cb_subfolders);

  pc_main = new QTabWidget(right);
  pc_main->setObjectName("pc_main");
  pc_main->setUsesScrollButtons(false);

  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  right_layout->addWidget(panel_info);
  right_layout->addSpacing(4);
  pc_main_tabs = new tab_rows(pc_main, right);
  right_layout->addWidget(pc_main_tabs);
  right_layout->addWidget(pc_main, 1);

  Splitter1->addWidget(tv_main);
  Splitter1->addWidget(right);
  Splitter1->setStretchFactor(1, 1);
  setCentralWidget(Splitter1);
  statusBar()->setObjectName("statusbar_main");

  build_menus();
  build_pages();
  pc_main->setCurrentIndex(4);

  // Every tab and the whole text of every page, at the least; the design
  // size when that is larger. Both follow the font and the scale factor.
  // The right side never gets narrower than the width the smallest height
  // was worked out for, wherever the user drags the splitter.
  const int tree_min = 160;
  tv_main->setMinimumWidth(tree_min);
  const int right_min = std::max(pc_main_tabs->minimumSizeHint().width() * 2, 420);
  right->setMinimumWidth(right_min);
  const int tree_default = 248;
  setMinimumSize(tree_min + Splitter1->handleWidth() + right_min, fitting_height(right_min));
  const QSize design(800, 575);
  const int right_default = std::max(right_min, design.width() - tree_default - Splitter1->handleWidth());
  resize(QSize(tree_default + Splitter1->handleWidth() + right_default, fitting_height(right_default))
             .expandedTo(design)
             .expandedTo(minimumSize()));
  Splitter1->setSizes({tree_default, width() - tree_default - Splitter1->handleWidth()});
}

Tform_main::~Tform_main() {
  // The progress window is the caller's; it only belongs to this window
  // on screen.
  progress_.hide();
  progress_.setParent(nullptr);
  // The tree items refer to the records; let them go first.
  tv_main->clear();
}

int Tform_main::fitting_height(int right) const {
  // What the tab widget's frame and the page's margins take, with room
  // to spare rather than a clipped line.
  const int frame = 2 * pc_main->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 16;
  int page_height = 0;
  for (int i = 0; i < pc_main->count(); ++i) {
    QWidget* page = pc_main->widget(i);
    page->ensurePolished();
    page_height = std::max(page_height, page->layout()->totalHeightForWidth(right - frame));
  }
  // The folder text may take a second line.
  const int info = std::max(panel_info->layout()->totalHeightForWidth(right), panel_info->sizeHint().height()) +
                   label_name->fontMetrics().lineSpacing();
  const int tabs = pc_main_tabs->heightForWidth(right);
  const int menus = menuBar()->sizeHint().height();
  const int status = statusBar()->sizeHint().height();
  return menus + info + 4 + tabs + page_height + frame + status + 8;
}

void Tform_main::build_menus() {
  auto action = [this](const char* name, const char* text, void (Tform_main::*handler)()) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  a_file_selectprofile =
      action("a_file_selectprofile", "&Select Thunderbird Profile...", &Tform_main::a_file_selectprofileExecute);
  a_file_config = action("a_file_config", "&Configuration...", &Tform_main::a_file_configExecute);
  a_file_originals = action("a_file_originals", "&Kept originals...", &Tform_main::a_file_originalsExecute);
  a_file_exit = new QAction("E&xit", this);
  a_file_exit->setObjectName("a_file_exit");
  connect(a_file_exit, &QAction::triggered, this, &QWidget::close);
  a_run_cleanup_msf = action("a_run_cleanup_msf", "Cleanup &index files", &Tform_main::a_run_cleanup_msfExecute);
  a_run_cleanup_mozmsgs =
      action("a_run_cleanup_mozmsgs", "Cleanup &windows search files", &Tform_main::a_run_cleanup_mozmsgsExecute);
  a_run_undelete = action("a_run_undelete", "Revover &deleted messages", &Tform_main::a_run_undeleteExecute);
  a_run_compact = action("a_run_compact", "&Compact folders", &Tform_main::a_run_compactExecute);
  a_run_findduplicates = action("a_run_findduplicates", "Find d&uplicates", &Tform_main::a_run_findduplicatesExecute);
  a_run_removeattachments =
      action("a_run_removeattachments", "Remove &attachments", &Tform_main::a_run_removeattachmentsExecute);
  a_run_backup = action("a_run_backup", "&Backup", &Tform_main::a_run_backupExecute);
  a_run_showlog = action("a_run_showlog", "Show &log...", &Tform_main::a_run_showlogExecute);
  a_help_contents = action("a_help_contents", "&Contents...", &Tform_main::a_help_contentsExecute);
  a_help_about = action("a_help_about", "&About...", &Tform_main::a_help_aboutExecute);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction(a_file_selectprofile);
  file->addSeparator();
  file->addAction(a_file_originals);
  file->addAction(a_file_config);
  file->addSeparator();
  file->addAction(a_file_exit);
  QMenu* run = menuBar()->addMenu("&Operations");
  run->addAction(a_run_cleanup_msf);
  run->addAction(a_run_cleanup_mozmsgs);
  run->addSeparator();
  run->addAction(a_run_undelete);
  run->addAction(a_run_compact);
  run->addAction(a_run_findduplicates);
  run->addAction(a_run_removeattachments);
  run->addSeparator();
  run->addAction(a_run_backup);
  run->addSeparator();
  run->addAction(a_run_showlog);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction(a_help_contents);
  help->addSeparator();
  help->addAction(a_help_about);
}

QWidget* Tform_main::make_page(QLabel*& title, const char* info_name, const char* info_text, QAction* action,
                               QWidget* extra) {
  auto* page = new QWidget;
  title = bold_label(page, "");
  auto* info = new QLabel(QString::fromUtf8(info_text), page);
  info->setObjectName(info_name);
  info->setWordWrap(true);
  info->setStyleSheet("QLabel { color: maroon; font-style: italic; }");
  auto* button = new QToolButton(page);
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumWidth(150);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(title);
  layout->addWidget(info);
  // Why this operation is not offered for the selected folder's store.
  auto* refusal = new QLabel(page);
  refusal->setObjectName(QString("label_refusal_%1").arg(refusal_labels_.size()));
  refusal->setWordWrap(true);
  refusal->setStyleSheet("QLabel { color: #a00000; font-weight: bold; }");
  refusal->hide();
  refusal_labels_.push_back(refusal);
  layout->addWidget(refusal);
  if (extra != nullptr) layout->addWidget(extra);
  layout->addWidget(button, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

void Tform_main::build_pages() {
  gb_backup_where = new QGroupBox("Where to put backup files");
  gb_backup_where->setObjectName("gb_backup_where");
  rb_backup_where_same = new QRadioButton("&Leave backup files in messages folder", gb_backup_where);
  rb_backup_where_same->setObjectName("rb_backup_where_same");
  rb_backup_where_move = new QRadioButton("&Move backup files \nin specified folder", gb_backup_where);
  rb_backup_where_move->setObjectName("rb_backup_where_move");
  de_backup_folder = new QLineEdit(gb_backup_where);
  de_backup_folder->setObjectName("de_backup_folder");
  de_backup_folder_browse = new QToolButton(gb_backup_where);
  de_backup_folder_browse->setObjectName("de_backup_folder_browse");
  de_backup_folder_browse->setText("...");
  connect(de_backup_folder_browse, &QToolButton::clicked, this, [this] {
    // QFileDialog leaves hidden directories out unless asked.
    const QString dir = QFileDialog::getExistingDirectory(top_window(this), QString(), de_backup_folder->text());
    if (!dir.isEmpty()) de_backup_folder->setText(dir + "/");
  });
  for (QRadioButton* rb : {rb_backup_where_same, rb_backup_where_move}) {
    connect(rb, &QRadioButton::toggled, this, [this] { rb_backup_where_Click(); });
    connect(rb, &QRadioButton::clicked, this, [this] { rb_backup_where_Click(); });
  }
  auto* dir_row = new QHBoxLayout;
  dir_row->addWidget(de_backup_folder, 1);
  dir_row->addWidget(de_backup_folder_browse);
  auto* where = new QVBoxLayout(gb_backup_where);
  where->addWidget(rb_backup_where_same);
  where->addWidget(rb_backup_where_move);
  where->addLayout(dir_row);
  rb_backup_where_same->setChecked(true);
  rb_backup_where_Click();

  w_save_attachments = new QWidget;
  w_save_attachments->setObjectName("w_save_attachments");
  cb_save_attachments = new QCheckBox("Save the attachments to:", w_save_attachments);
  cb_save_attachments->setObjectName("cb_save_attachments");
  de_attachments_folder = new QLineEdit(w_save_attachments);
  de_attachments_folder->setObjectName("de_attachments_folder");
  de_attachments_folder_browse = new QToolButton(w_save_attachments);
  de_attachments_folder_browse->setObjectName("de_attachments_folder_browse");
  de_attachments_folder_browse->setText("...");
  connect(de_attachments_folder_browse, &QToolButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, QString(), de_attachments_folder->text());
    if (!dir.isEmpty()) de_attachments_folder->setText(dir);
  });
  connect(cb_save_attachments, &QCheckBox::toggled, this, [this] { cb_save_attachmentsClick(); });
  auto* save_row = new QHBoxLayout(w_save_attachments);
  save_row->setContentsMargins(0, 0, 0, 0);
  save_row->addWidget(cb_save_attachments);
  save_row->addWidget(de_attachments_folder, 1);
  save_row->addWidget(de_attachments_folder_browse);
  cb_save_attachmentsClick();

  pc_main->addTab(make_page(Label_cleanup_msf, "label_msf_info",
                            "Thurderbird stores message indexes in files with the .msf extension. In very rare cases "
                            "indexes may become corrupted and then you may have to delete them so that Thunderbord "
                            "recreates them from scratch. ",
                            a_run_cleanup_msf),
                  "Cleanup Index Files");
  pc_main->addTab(make_page(Label_cleanup_mozmsgs, "label_mozmsgs_info",
                            "The .mozmsgs directories store data that allows Windows Search to index your mail "
                            "messages. They are automatically recreated when the computer is idle if you have "
                            "specified so in the Thunderbird Options. ",
                            a_run_cleanup_mozmsgs),
                  "Cleanup Search Files");
  pc_main->addTab(
      make_page(Label_undelete, "label_undelete_info",
                "When the user deletes a message, Thurderbird marks the message as \"deleted\" but does not actually "
                "delete it until the user (or, Thunderbird by itself) \"compacts\" the folder that contains the "
                "message. So, in some cases. it is possible to undelete messages that you have accidentally deleted. "
                "Select the folder you would like to undelete messages from and press \"undelete\" to undelete all "
                "the deleted messages in this folder. Before proceeeding, please make sure you have backed up your "
                "local folders directory. ",
                a_run_undelete),
      "Undelete");
  pc_main->addTab(make_page(Label_backup, "label_backup_info",
                            "This option will backup your messages in a zip file which will be placed in the "
                            "directory defined below.",
                            a_run_backup, gb_backup_where),
                  "Backup");
  pc_main->addTab(
      make_page(Label_compact, "label_compact_info",
                "When the user deletes a message, Thurderbird marks the message as \"deleted\" but does not "
                "immediately delete it. Thunderbird folders are periodiacally compacted in order for \"deleted\" "
                "messages to be actually deleted and to save disk space. If you wish you can manually compact a "
                "single folder within Thunderbird by right clicking on the folder's name and selecting \"compact\". "
                "This program allows you to easily compact all your folders or a single folder with all its "
                "subfolders with only a few clicks. ",
                a_run_compact),
      "Compact");
  pc_main->addTab(make_page(Label_removeattachments, "label_removeattachments_info",
                            "You can use this program to batch remove attachments from all your storred emails. If "
                            "you no longer need the attachments, this will save you a large amount of disk space and "
                            "will speed up loading of your messages. ",
                            a_run_removeattachments, w_save_attachments),
                  "Remove Attachments");
  pc_main->addTab(make_page(Label_duplicates, "label_duplicates_info",
                            "Thunderbird allows you to store duplicate copies of the same email, even in the same "
                            "folder. With this option you can find and eliminate duplicate emails, freeing up "
                            "precious disk space and, most importantly, tidying up your local folders. ",
                            a_run_findduplicates),
                  "Find duplicate messages");
  Label_cleanup_msf->setObjectName("Label_cleanup_msf");
  Label_cleanup_mozmsgs->setObjectName("Label_cleanup_mozmsgs");
  Label_undelete->setObjectName("Label_undelete");
  Label_backup->setObjectName("Label_backup");
  Label_compact->setObjectName("Label_compact");
  Label_removeattachments->setObjectName("Label_removeattachments");
  Label_duplicates->setObjectName("Label_duplicates");
}

// --- start and stop ---------------------------------------------------------

void Tform_main::startup(const std::vector<std::string>& args, bool demo) {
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
  }
  locate_profile();
  build_folder_tree();
  update_selection();
  if (!demo && lookup.profile_name == stored_profile_name_) restore_selection();
}

void Tform_main::shutdown() { save_settings(); }

void Tform_main::load_settings() {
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
  cb_save_attachments->setChecked(shell::read_bool(*st, "save_attachments", false));
  de_attachments_folder->setText(
      shell::read_string(*st, "attachments_folder", q(platform::home_dir() + "/Mail attachments")));
  cb_save_attachmentsClick();
}

void Tform_main::save_settings() {
  auto st = shell::open_settings("setup");
  // The sample store's profile is no wish of the user's.
  shell::write_string(*st, "thunderbirdprofile", q(demo_mode ? stored_profile_name_ : lookup.profile_name));
  shell::write_bool(*st, "subfolders", cb_subfolders->isChecked());
  shell::write_int(*st, "backup_where", rb_backup_where_same->isChecked() ? 0 : 1);
  shell::write_string(*st, "backup_folder", de_backup_folder->text());
  shell::write_bool(*st, "save_attachments", cb_save_attachments->isChecked());
  shell::write_string(*st, "attachments_folder", de_attachments_folder->text());
  // The folder last worked on, by its account's server key and its path
  // below the account's root; the sample store's are not remembered.
  if (!demo_mode) {
    const mail_account* account = account_of(selected_folder);
    shell::write_string(*st, "account", account != nullptr ? q(account->server_key) : QString());
    shell::write_string(*st, "folder", selected_folder != nullptr ? q(relative_folder_path(*selected_folder)) : QString());
  }
  st->sync();
}

void Tform_main::closeEvent(QCloseEvent* event) {
  if (operation_running_ || progress_.running()) {
    // The operation runs inside this window's handler; stop it and close
    // once it has unwound.
    close_pending_ = true;
    if (progress_.running()) progress_.BitBtn_cancelClick();
    event->ignore();
    return;
  }
  progress_.hide();
  event->accept();
}

// --- profile and folder tree ------------------------------------------------

void Tform_main::locate_profile() { quorvane::locate_profile(lookup, progress_); }

void Tform_main::build_folder_tree() {
  building_ = true;
  statusBar()->showMessage("Scanning folder structure...");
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
  tree = quorvane::build_folder_tree(stores, progress_, file_system::real(),
                                     [this](tmboxfolder* record) {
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
  statusBar()->clearMessage();
  building_ = false;
}

void Tform_main::show_sizes() {
  // Each folder's own file, and for a folder with subfolders also the
  // total with everything below it: where the space is, before choosing
  // what to compact or strip. Only directory entries are read.
  std::unordered_map<const tmboxfolder*, std::int64_t> own;
  for (const auto& f : tree.folder_list) {
    file_info info;
    own[f.get()] = f->parent != nullptr && fs->stat(f->filename, info) && info.is_file ? info.size : 0;
  }
  for (const auto& [record, item] : nodes_) {
    std::int64_t total = own[record];
    for (const tmboxfolder* sub : record->subfolders) total += own[sub];
    const QString own_text = q(format_size(own[record]));
    const QString total_text = q(format_size(total));
    QString text, tip;
    if (record->parent == nullptr) {
      text = total_text;
      tip = "All folders: " + total_text;
    } else if (record->subfolders.empty()) {
      text = own_text;
      tip = "Folder file: " + own_text;
    } else {
      text = own_text + " (" + total_text + ")";
      tip = "Folder file: " + own_text + "\nWith its subfolders: " + total_text;
    }
    item->setText(size_column, text);
    item->setToolTip(size_column, tip);
    item->setTextAlignment(size_column, Qt::AlignRight | Qt::AlignVCenter);
  }
}

void Tform_main::rebuild_tree_if_changed() {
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
  const std::string kept = selected_folder != nullptr ? selected_folder->filename : std::string();
  std::unordered_set<std::string> before;
  for (const auto& f : tree.folder_list) before.insert(f->filename);
  build_folder_tree();
  const auto reveal = [](QTreeWidgetItem* item) {
    for (QTreeWidgetItem* p = item->parent(); p != nullptr; p = p->parent()) p->setExpanded(true);
  };
  QTreeWidgetItem* current = nullptr;
  for (const auto& f : tree.folder_list) {
    QTreeWidgetItem* item = nodes_[f.get()];
    if (f->filename == kept) current = item;
    if (before.count(f->filename) == 0) reveal(item);  // what the run made is in view
  }
  if (current != nullptr) {
    reveal(current);
    tv_main->setCurrentItem(current);
  }
  update_selection();
}

void Tform_main::update_selection() {
  // A click while the tree is being rebuilt would pick a record of a tree
  // that is not finished; the rebuild ends with its own update.
  if (building_) return;
  QTreeWidgetItem* node = tv_main->currentItem();
  if (node == nullptr && tv_main->topLevelItemCount() > 0) node = tv_main->topLevelItem(0);
  selected_node = node;
  QString text;
  if (node != nullptr) {
    selected_folder = record_of(node);
    text = q(folder_text(*selected_folder, cb_subfolders->isChecked()));
  } else {
    selected_folder = nullptr;
  }
  const auto put = [&](QLabel* label, const char* format) {
    label->setText(node == nullptr ? QString() : QString::fromUtf8(format).arg(text));
  };
  put(label_name, "%1");
  put(Label_cleanup_msf, "Cleanup index files in %1");
  put(Label_cleanup_mozmsgs, "Cleanup Windows search files in %1");
  put(Label_undelete, "Undelete messages in %1");
  put(Label_backup, "Backup messages in %1");
  put(Label_compact, "Compact %1");
  put(Label_removeattachments, "Remove attachments from %1");
  put(Label_duplicates, "Remove duplicate messages in %1");
  show_store_access();
}

const mail_account* Tform_main::account_of(const tmboxfolder* folder) const {
  if (folder == nullptr) return nullptr;
  while (folder->parent != nullptr) folder = folder->parent;
  for (size_t i = 0; i < tree.roots.size() && i < root_accounts.size(); ++i)
    if (tree.roots[i] == folder) return &root_accounts[i];
  return nullptr;
}

std::string Tform_main::refusal_for(int page) const {
  const mail_account* account = account_of(selected_folder);
  if (account == nullptr) return "";
  // The backup page only reads the store; every other page changes it.
  return page == 3 ? account->read_refusal() : account->change_refusal();
}

void Tform_main::show_store_access() {
  QAction* const actions[] = {a_run_cleanup_msf, a_run_cleanup_mozmsgs, a_run_undelete,     a_run_backup,
                              a_run_compact,     a_run_removeattachments, a_run_findduplicates};
  for (int page = 0; page < static_cast<int>(std::size(actions)); ++page) {
    const std::string refusal = refusal_for(page);
    actions[page]->setEnabled(refusal.empty() && !run_controls_off_);
    if (page < static_cast<int>(refusal_labels_.size())) {
      refusal_labels_[static_cast<size_t>(page)]->setText(q(refusal));
      refusal_labels_[static_cast<size_t>(page)]->setVisible(!refusal.empty());
    }
  }
}

void Tform_main::restore_selection() {
  if (stored_account_.empty()) return;
  for (size_t i = 0; i < tree.roots.size() && i < root_accounts.size(); ++i) {
    if (root_accounts[i].server_key != stored_account_) continue;
    tmboxfolder* found = stored_folder_.empty() ? tree.roots[i] : nullptr;
    for (tmboxfolder* f : tree.roots[i]->subfolders)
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

void Tform_main::a_file_selectprofileExecute() {
  // Choosing another profile frees the folder records; a running
  // operation (or a rebuild under way) still works on them.
  if (operation_running_ || progress_.running() || building_) {
    message(QMessageBox::Information,
            "An operation is running. Select another profile when it has ended.");
    return;
  }
  const int index = choose_from_list(lookup.profile_names, this);
  if (index < 0 || index >= static_cast<int>(lookup.profile_names.size())) return;
  lookup.profile_name = lookup.profile_names[static_cast<size_t>(index)];
  locate_profile();
  build_folder_tree();
  update_selection();
}

// --- operations -------------------------------------------------------------

std::string Tform_main::profile_dir() const {
  if (!lookup.profile_dir.empty()) return lookup.profile_dir;
  return profile_dir_of(lookup.local_folders_dir);
}

bool Tform_main::confirm_store_in_use() {
  const std::string dir = profile_dir();
  if (dir.empty() || !profile_in_use(dir)) return true;
  return message(QMessageBox::Warning,
                 "Thunderbird is running on this profile. Changing its folders while Thunderbird has them open can "
                 "lose mail; close Thunderbird first.\n\nGo on anyway?",
                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

void Tform_main::run_operation(const operation& op, const driver_fn& driver) {
  // A second operation while one runs is refused before anything changes
  // on screen (its actions are disabled too; this covers direct calls).
  if (operation_running_ || progress_.running()) return;
  pc_main->setCurrentIndex(op.page);
  if (selected_folder == nullptr || building_) {
    progress_.write_log(op.no_selection, LOG_LEVEL1);
    return;
  }
  if (const std::string refusal = refusal_for(op.page); !refusal.empty()) {
    progress_.write_log(refusal, LOG_LEVEL1);
    message(QMessageBox::Information, q(refusal));
    return;
  }
  // Asking is pointless while another run holds the window: that start is
  // refused below anyway.
  if (op.changes_store && !progress_.running() && !confirm_store_in_use()) return;
  statusBar()->showMessage(op.title);
  // Already set while the progress window opens: opening it lets events in
  // (a close, a profile switch, a second operation) that must see a run
  // under way.
  if (operation_running_) return;  // refused like a second progress_start
  operation_running_ = true;
  set_run_controls_enabled(false);
  if (!progress_.progress_start(op.title)) {
    operation_running_ = false;
    set_run_controls_enabled(true);
    return;
  }
  if (close_pending_) progress_.BitBtn_cancelClick();

  const bool recursive = cb_subfolders->isChecked();
  tmboxfolder& folder = *selected_folder;
  run_context ctx(progress_, *fs);
  ctx.choices = form_select_.get();
  ctx.backup_setting = [this] { return form_config_ != nullptr ? form_config_->mode() : backup_mode::temp; };
  ctx.app_title = app_title;

  QString failure;
  try {
    driver(ctx, folder, recursive);
  } catch (const operation_aborted& e) {
    failure = QString::fromLocal8Bit(e.what());  // the rewrite has logged it
  } catch (const std::exception& e) {
    failure = QString::fromLocal8Bit(e.what());
    progress_.write_log(std::string("ERROR: ") + e.what(), LOG_LEVEL1);
  } catch (...) {
    failure = "unknown error";
    progress_.write_log("ERROR: unknown error", LOG_LEVEL1);
  }
  operation_running_ = false;
  const bool cancelled = progress_.cancelled();

  progress_.progress_end(true);
  statusBar()->clearMessage();
  progress_.write_log("", LOG_LEVEL1);
  update_selection();
  if (op.changes_store && !close_pending_) rebuild_tree_if_changed();
  set_run_controls_enabled(true);

  run_outcome outcome;
  outcome.kind = static_cast<run_kind>(op.page);
  outcome.title = op.title;
  outcome.cancelled = cancelled;
  outcome.failure = s(failure);
  outcome.done = ctx.done_count;
  outcome.errors = ctx.error_count;
  outcome.made = ctx.made;
  outcome.kept = ctx.kept;
  last_outcome_ = q(outcome_line(outcome));
  statusBar()->showMessage(last_outcome_);
  if (progress_.isVisible()) {
    progress_.Label2->setText(last_outcome_);
    progress_.Label2->setToolTip(last_outcome_);
  }

  if (!failure.isEmpty())
    message(QMessageBox::Critical, QString::fromUtf8(op.title) + " stopped: " + failure);
  if (close_pending_) {
    close_pending_ = false;
    close();
  }
}

void Tform_main::set_run_controls_enabled(bool enabled) {
  run_controls_off_ = !enabled;
  for (QAction* a : {a_file_selectprofile, a_file_config}) a->setEnabled(enabled);
  // The operations as the selected folder's store allows them.
  show_store_access();
}

void Tform_main::a_run_cleanup_msfExecute() {
  run_operation({0, "Cleanup: No selected folder", "Deleting .msf folders", true},
                [](run_context& c, tmboxfolder& f, bool r) { delete_msf_files(c, f, r); });
}

void Tform_main::a_run_cleanup_mozmsgsExecute() {
  run_operation({1, "Cleanup: No selected folder", "Deleting .mozmsgs folders", true},
                [](run_context& c, tmboxfolder& f, bool r) { delete_mozmsgs_dirs(c, f, r); });
}

void Tform_main::a_run_undeleteExecute() {
  run_operation({2, "Undelete: No selected folder", "Recovering deleted messages", true},
                [](run_context& c, tmboxfolder& f, bool r) { recover_folders(c, f, r); });
}

void Tform_main::a_run_backupExecute() {
  run_operation({3, "Backup: No selected folder", "Backing up messages", false},
                [this](run_context& c, tmboxfolder& f, bool r) {
                  const std::string destination =
                      rb_backup_where_same->isChecked() ? std::string() : s(de_backup_folder->text());
                  backup_to_zip(c, f, r, destination);
                });
}

void Tform_main::a_run_compactExecute() {
  run_operation({4, "Compact: No selected folder", "Compacting folders", true},
                [](run_context& c, tmboxfolder& f, bool r) { compact_folders(c, f, r); });
}

void Tform_main::a_run_removeattachmentsExecute() {
  // Asked to keep the files but not told where: nothing is cut.
  if (cb_save_attachments->isChecked() && de_attachments_folder->text().trimmed().isEmpty()) {
    message(QMessageBox::Warning, "Remove attachments: choose the folder to save the attachments to");
    return;
  }
  run_operation({5, "Remove attachments: No selected folder", "Removing attachments", true},
                [this](run_context& c, tmboxfolder& f, bool r) {
                  if (cb_save_attachments->isChecked())
                    c.save_attachments_to = platform::absolute_path(s(de_attachments_folder->text().trimmed()));
                  remove_attachments(c, f, r);
                });
}

void Tform_main::a_run_findduplicatesExecute() {
  run_operation({6, "Find duplicates: No selected folder", "Removing duplicates", true},
                [](run_context& c, tmboxfolder& f, bool r) { remove_duplicates(c, f, r); });
}

void Tform_main::a_run_showlogExecute() { progress_.BitBtn_logClick(); }

void Tform_main::a_file_configExecute() {
  if (form_config_ != nullptr) form_config_->run_config_dialog();
}

void Tform_main::a_file_originalsExecute() {
  // A restore moves folder files the tree's records and a running
  // operation refer to.
  if (operation_running_ || progress_.running() || building_) {
    message(QMessageBox::Information, "An operation is running. Look at the kept originals when it has ended.");
    return;
  }
  // The store of the selected folder: each account's store keeps its own.
  const mail_account* account = account_of(selected_folder);
  const std::string store = account != nullptr ? account->directory : lookup.local_folders_dir;
  if (store.empty()) {
    message(QMessageBox::Information, "No Local Folders directory is open.");
    return;
  }
  Tform_originals form(store, *fs, progress_, top_window(this));
  form.confirm = [this](const QString& text) {
    return message(QMessageBox::Question, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
  };
  form.may_change_store = [this] { return confirm_store_in_use(); };
  form.inform = [this](const QString& text) { message(QMessageBox::Information, text); };
  form.backup_setting = [this] { return form_config_ != nullptr ? form_config_->mode() : backup_mode::temp; };
  exec_on_top(form, this);
  if (form.restored()) {
    build_folder_tree();
    update_selection();
  }
}

void Tform_main::cb_save_attachmentsClick() {
  const bool save = cb_save_attachments->isChecked();
  de_attachments_folder->setEnabled(save);
  de_attachments_folder_browse->setEnabled(save);
}

void Tform_main::rb_backup_where_Click() {
  const bool move = rb_backup_where_move->isChecked();
  de_backup_folder->setEnabled(move);
  de_backup_folder_browse->setEnabled(move);
}

// --- help -------------------------------------------------------------------

QString Tform_main::help_file(const QString& page) {
  // The pages' base "../html/" is taken relative to the program's data
  // directory: beside an installed program that is <prefix>/share/quorvane,
  // and the build puts a copy where its programs find it the same way.
  QStringList bases;
  bases << QCoreApplication::applicationDirPath() + "/../share/quorvane/html/"
        << QStringLiteral(QUORVANE_DATA_DIR) + "/html/";
  for (const QString& base : bases) {
    const QFileInfo f(base + page);
    if (f.isFile()) return f.canonicalFilePath();
  }
  return QString();
}

void Tform_main::a_help_contentsExecute() {
  const QString file = help_file("welcome.html");
  if (file.isEmpty()) {
    message(QMessageBox::Warning, "Cannot find the help page welcome.html");
    return;
  }
  if (form_help == nullptr) form_help = new help_window(this);
  form_help->show_page(file);
}

void Tform_main::a_help_aboutExecute() {
  const QString text = QString("<h3>%1</h3><p>Version %2</p>"
                               "<p>Maintenance for the Local Folders mail store of Thunderbird: index and search "
                               "data cleanup, recovery of deleted messages, compaction, duplicate and attachment "
                               "removal, ZIP backup.</p>"
                               "<p>Free software under the MIT licence (see the LICENSE file).</p>")
                           .arg(app_title, QUORVANE_VERSION);
  if (answer_message) {
    answer_message(text);
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString("About ") + app_title, text, QMessageBox::Ok);
  box.setObjectName("form_about");
  box.setTextFormat(Qt::RichText);
  box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
  box.button(QMessageBox::Ok)->setText("&OK");
  exec_on_top(box, this);
}

QMessageBox::StandardButton Tform_main::message(QMessageBox::Icon icon, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button) {
  if (answer_message) return answer_message(text);
  QMessageBox box(icon, app_title, text, buttons);
  box.setDefaultButton(default_button);
  add_access_keys(box);
  return static_cast<QMessageBox::StandardButton>(exec_on_top(box, this));
}

}  // namespace quorvane
