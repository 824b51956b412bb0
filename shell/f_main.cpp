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
#include <QTabBar>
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

QLabel* bold_label(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setWordWrap(true);
  return l;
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

  auto* left = new QWidget(Splitter1);
  tv_main = new QTreeWidget(left);
  tv_main->setObjectName("tv_main");
  tv_main->setColumnCount(2);
  tv_main->setHeaderLabels({"Folder", "Size"});
  // Names first: the name column takes what its names need, the sizes
  // what is left (at least their own width), right-aligned at the edge.
  // A tree too narrow for both scrolls sideways rather than cut a name.
  tv_main->header()->setStretchLastSection(true);
  tv_main->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  tv_main->header()->setSectionResizeMode(size_column, QHeaderView::ResizeToContents);
  tv_main->headerItem()->setTextAlignment(size_column, Qt::AlignRight | Qt::AlignVCenter);
  tv_main->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tv_main->header()->setSectionsMovable(false);
  tv_main->setRootIsDecorated(true);
  tv_main->setSelectionMode(QAbstractItemView::SingleSelection);
  tv_main->setSelectionBehavior(QAbstractItemView::SelectRows);
  tv_main->setStyleSheet("QTreeView::item { height: 22px; }");
  // The highlighted folder is the selected folder, however the highlight
  // moved (mouse or keyboard): what the user sees is what the operations
  // act on. The highlight therefore stays visible when the tree has no focus.
  connect(tv_main, &QTreeWidget::currentItemChanged, this, [this] { update_selection(); });

  panel_no_store = new QWidget(left);
  panel_no_store->setObjectName("panel_no_store");
  label_no_store = new QLabel(
      "No Thunderbird profile was found on this computer.\n\nChoose the directory of a Local Folders store, "
      "or open the sample store to try Quorvane on mail of its own.",
      panel_no_store);
  label_no_store->setObjectName("label_no_store");
  label_no_store->setWordWrap(true);
  sb_choose_store = new QPushButton("Choose a Local Folders &directory...", panel_no_store);
  sb_choose_store->setObjectName("sb_choose_store");
  sb_sample_store = new QPushButton("Open the sample s&tore", panel_no_store);
  sb_sample_store->setObjectName("sb_sample_store");
  connect(sb_choose_store, &QPushButton::clicked, this, [this] { choose_local_folders_dir(); });
  connect(sb_sample_store, &QPushButton::clicked, this, [this] { open_sample_store(); });
  auto* note_layout = new QVBoxLayout(panel_no_store);
  note_layout->addWidget(label_no_store);
  note_layout->addSpacing(8);
  note_layout->addWidget(sb_choose_store);
  note_layout->addWidget(sb_sample_store);
  note_layout->addStretch();
  panel_no_store->hide();
  auto* left_layout = new QVBoxLayout(left);
  left_layout->setContentsMargins(0, 0, 0, 0);
  left_layout->addWidget(tv_main);
  left_layout->addWidget(panel_no_store);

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
  // Its own tab bar is hidden (the rows below draw the tabs); focus handed
  // to it would vanish, so Tab must never stop there.
  pc_main->setFocusPolicy(Qt::NoFocus);
  pc_main->tabBar()->setFocusPolicy(Qt::NoFocus);

  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  right_layout->addWidget(panel_info);
  right_layout->addSpacing(4);
  pc_main_tabs = new tab_rows(pc_main, right);
  right_layout->addWidget(pc_main_tabs);
  right_layout->addWidget(pc_main, 1);

  Splitter1->addWidget(left);
  Splitter1->addWidget(right);
  Splitter1->setStretchFactor(1, 1);
  setCentralWidget(Splitter1);
  statusBar()->setObjectName("statusbar_main");

  build_menus();
  build_pages();
  set_tab_order();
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
  // A splitter the user dragged stays where it was put.
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] { splitter_placed_ = true; });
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
  a_file_exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(a_file_exit, &QAction::triggered, this, &QWidget::close);
  a_view_rescan = new QAction("Re&scan folders", this);
  a_view_rescan->setObjectName("a_view_rescan");
  a_view_rescan->setShortcut(QKeySequence(Qt::Key_F5));
  connect(a_view_rescan, &QAction::triggered, this, [this] {
    // The records are what a run works on: no rescan under it.
    if (operation_running_ || progress_.running() || building_) return;
    rebuild_tree_keeping_selection(true);
  });
  const auto page_step = [this](int step) {
    const int n = pc_main->count();
    pc_main->setCurrentIndex((pc_main->currentIndex() + step + n) % n);
  };
  a_view_nextpage = new QAction("&Next page", this);
  a_view_nextpage->setObjectName("a_view_nextpage");
  a_view_nextpage->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
  connect(a_view_nextpage, &QAction::triggered, this, [page_step] { page_step(1); });
  a_view_prevpage = new QAction("&Previous page", this);
  a_view_prevpage->setObjectName("a_view_prevpage");
  a_view_prevpage->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
  connect(a_view_prevpage, &QAction::triggered, this, [page_step] { page_step(-1); });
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
  a_run_check = action("a_run_check", "Check s&tore...", &Tform_main::a_run_checkExecute);
  a_help_contents = action("a_help_contents", "&Contents...", &Tform_main::a_help_contentsExecute);
  a_help_page = action("a_help_page", "Help on this &page...", &Tform_main::a_help_pageExecute);
  a_help_page->setShortcut(QKeySequence(Qt::Key_F1));
  a_help_about = action("a_help_about", "&About...", &Tform_main::a_help_aboutExecute);

  QMenu* file = menuBar()->addMenu("&File");
  file->addAction(a_file_selectprofile);
  file->addSeparator();
  file->addAction(a_file_originals);
  file->addAction(a_file_config);
  file->addSeparator();
  file->addAction(a_file_exit);
  QMenu* view = menuBar()->addMenu("&View");
  view->addAction(a_view_rescan);
  view->addSeparator();
  view->addAction(a_view_nextpage);
  view->addAction(a_view_prevpage);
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
  run->addAction(a_run_check);
  run->addSeparator();
  run->addAction(a_run_showlog);
  QMenu* help = menuBar()->addMenu("&Help");
  help->addAction(a_help_contents);
  help->addAction(a_help_page);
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
  button->setFocusPolicy(Qt::StrongFocus);
  page_buttons_.push_back(button);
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

void Tform_main::set_tab_order() {
  // One chain through every page; the hidden pages' controls are skipped,
  // so Tab goes from the tabs through the page shown to its button and on
  // to the tree again.
  std::vector<QWidget*> chain{sb_choose_store, sb_sample_store, tv_main, cb_subfolders, pc_main_tabs};
  for (size_t page = 0; page < page_buttons_.size(); ++page) {
    if (page == 3)
      for (QWidget* w : std::initializer_list<QWidget*>{rb_backup_where_same, rb_backup_where_move, de_backup_folder,
                                                        de_backup_folder_browse})
        chain.push_back(w);
    if (page == 5)
      for (QWidget* w :
           std::initializer_list<QWidget*>{cb_save_attachments, de_attachments_folder, de_attachments_folder_browse})
        chain.push_back(w);
    chain.push_back(page_buttons_[page]);
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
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
  cb_save_attachments = new QCheckBox("&Save the attachments to:", w_save_attachments);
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
  const char* const button_names[] = {
      "sb_cleanup_msf_folder", "sb_cleanup_mozmsgs", "sb_undelete", "sb_backup", "sb_compact",
      "sb_removeattachments",  "sb_duplicates"};
  for (size_t i = 0; i < page_buttons_.size() && i < std::size(button_names); ++i)
    page_buttons_[i]->setObjectName(button_names[i]);
  Label_cleanup_msf->setObjectName("Label_cleanup_msf");
  Label_cleanup_mozmsgs->setObjectName("Label_cleanup_mozmsgs");
  Label_undelete->setObjectName("Label_undelete");
  Label_backup->setObjectName("Label_backup");
  Label_compact->setObjectName("Label_compact");
  Label_removeattachments->setObjectName("Label_removeattachments");
  Label_duplicates->setObjectName("Label_duplicates");
}

}  // namespace quorvane
