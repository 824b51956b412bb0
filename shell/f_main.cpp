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
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <iterator>
#include <unordered_set>
#include <utility>

#include "shell/command_line.h"
#include "shell/engine_run.h"
#include "shell/folder_picker.h"
#include "shell/ui_text.h"
#include "discovery/profile_lock.h"
#include "discovery/demo_store.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/run/platform.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/ops/space.h"
#include "shell/f_choose.h"
#include "shell/dialog_buttons.h"
#include "shell/f_config.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/help_window.h"
#include "shell/outcome.h"
#include "shell/settings.h"
#include "shell/text_roles.h"
#include "shell/translated_text.h"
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

main_window::main_window(progress_window& progress, QWidget* parent) : QMainWindow(parent), progress_(progress) {
  setObjectName("form_main");
  setWindowTitle(app_title);
  resize(800, 575);
  progress_.set_owner(this);
  form_select_ = std::make_unique<select_window>(progress_, this);

  splitter_main = new QSplitter(Qt::Horizontal, this);
  splitter_main->setObjectName("splitter_main");
  splitter_main->setHandleWidth(5);
  splitter_main->setChildrenCollapsible(false);

  auto* left = new QWidget(splitter_main);
  tv_main = new QTreeWidget(left);
  tv_main->setObjectName("tv_main");
  tv_main->setColumnCount(2);
  tv_main->setHeaderLabels({tr("Folder"), tr("Size")});
  // The sizes keep their own width at the right edge; the names take
  // what is left and a name too long for it ends in "...", so a long
  // folder name never pushes the sizes out of view.
  tv_main->header()->setStretchLastSection(false);
  tv_main->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tv_main->header()->setSectionResizeMode(size_column, QHeaderView::ResizeToContents);
  tv_main->headerItem()->setTextAlignment(size_column, Qt::AlignRight | Qt::AlignVCenter);
  tv_main->setTextElideMode(Qt::ElideRight);
  tv_main->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  label_no_store = new QLabel(tr("No Thunderbird profile was found on this computer.\n\nChoose the directory of a "
                                 "Local Folders store, or open the sample store to try Quorvane on mail of its own."),
                              panel_no_store);
  label_no_store->setObjectName("label_no_store");
  label_no_store->setWordWrap(true);
  sb_choose_store = new QPushButton(tr("Choose a Local Folders director&y..."), panel_no_store);
  sb_choose_store->setObjectName("sb_choose_store");
  sb_sample_store = new QPushButton(tr("Open the sample s&tore"), panel_no_store);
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

  auto* right = new QWidget(splitter_main);
  panel_info = new QWidget(right);
  panel_info->setObjectName("panel_info");
  label_name = bold_label(panel_info, "label_name");
  cb_subfolders = new QCheckBox(tr("&Recurse sub-folders"), panel_info);
  cb_subfolders->setObjectName("cb_subfolders");
  cb_subfolders->setChecked(true);
  connect(cb_subfolders, &QCheckBox::toggled, this, [this] { update_selection(); });
  auto* info_layout = new QVBoxLayout(panel_info);
  info_layout->addWidget(label_name);
  info_layout->addWidget(cb_subfolders);

  // A list of the pages beside them, as desktop settings windows have it:
  // however many pages there are, each keeps its place and its whole name.
  lb_pages = new QListWidget(right);
  lb_pages->setObjectName("lb_pages");
  lb_pages->setSelectionMode(QAbstractItemView::SingleSelection);
  lb_pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lb_pages->setTextElideMode(Qt::ElideNone);
  lb_pages->setFocusPolicy(Qt::StrongFocus);
  pc_main = new QStackedWidget(right);
  pc_main->setObjectName("pc_main");
  // Either side may choose the page (the list, or the window's actions
  // through the stack); the other follows.
  connect(lb_pages, &QListWidget::currentRowChanged, pc_main, &QStackedWidget::setCurrentIndex);
  connect(pc_main, &QStackedWidget::currentChanged, lb_pages, [this](int index) { lb_pages->setCurrentRow(index); });

  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(0, 0, 0, 0);
  right_layout->setSpacing(0);
  right_layout->addWidget(panel_info);
  right_layout->addSpacing(4);
  auto* pages_row = new QHBoxLayout;
  pages_row->setContentsMargins(0, 0, 0, 0);
  pages_row->setSpacing(6);
  pages_row->addWidget(lb_pages);
  pages_row->addWidget(pc_main, 1);
  right_layout->addLayout(pages_row, 1);

  splitter_main->addWidget(left);
  splitter_main->addWidget(right);
  splitter_main->setStretchFactor(1, 1);
  setCentralWidget(splitter_main);
  statusBar()->setObjectName("statusbar_main");
  label_outcome = new QLabel(statusBar());
  label_outcome->setObjectName("label_outcome");
  // However long the line, it never widens the window; the tooltip has it all.
  label_outcome->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label_outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addPermanentWidget(label_outcome, 1);
  // Lasts as long as another window shares a store with this one: both
  // windows show it, and it goes when the other has gone.
  label_other_window = new QLabel(this);
  label_other_window->setObjectName("label_other_window");
  label_other_window->hide();
  statusBar()->addPermanentWidget(label_other_window);
  auto* other_windows = new QTimer(this);
  connect(other_windows, &QTimer::timeout, this, [this] { look_for_other_windows(); });
  other_windows->start(2000);

  build_menus();
  return_focus_after_menus(menuBar());
  build_pages();
  set_tab_order();
  show_page(page_for(operation_id::compact));
  // A control that takes the focus on a page that scrolls comes into view,
  // whether Tab, an access key or the window moved it there.
  // Once the events before have been handled: a page just shown has its
  // size only then, and Qt may have handed the focus to one of its
  // controls while it was hidden.
  focus_watch_ = connect(qApp, &QApplication::focusChanged, this,
                         [this] { QTimer::singleShot(0, this, [this] { show_focus(); }); });
  connect(pc_main, &QStackedWidget::currentChanged, this,
          [this] { QTimer::singleShot(0, this, [this] { show_focus(); }); });

  // The whole page list and the whole text of every page, at the least; the design
  // size when that is larger. Both follow the font and the scale factor.
  // The right side never gets narrower than the width the smallest height
  // was worked out for, wherever the user drags the splitter.
  const int tree_min = 160;
  tv_main->setMinimumWidth(tree_min);
  // The pages keep the width they had before the list stood beside them,
  // or more when a large font needs it: they scroll up and down, not sideways.
  int page_min = 420;
  for (const page_widgets& widgets : pages_) page_min = std::max(page_min, widgets.page->minimumSizeHint().width());
  const int right_min = lb_pages->minimumWidth() + 6 + page_min;
  right->setMinimumWidth(right_min);
  const int tree_default = 248;
  setMinimumSize(tree_min + splitter_main->handleWidth() + right_min, fitting_height(right_min));
  const QSize design(800, 575);
  const int right_default = std::max(right_min, design.width() - tree_default - splitter_main->handleWidth());
  resize(QSize(tree_default + splitter_main->handleWidth() + right_default, fitting_height(right_default))
             .expandedTo(design)
             .expandedTo(minimumSize()));
  fit_to_screen(*this);
  splitter_main->setSizes({tree_default, width() - tree_default - splitter_main->handleWidth()});
  // A splitter the user dragged stays where it was put.
  connect(splitter_main, &QSplitter::splitterMoved, this, [this] { splitter_placed_ = true; });
}

main_window::~main_window() {
  // The pages go with the window; the focus moves while they go.
  disconnect(focus_watch_);
  // The progress window is the caller's; it only belongs to this window
  // on screen.
  progress_.hide();
  progress_.setParent(nullptr);
  // The tree items refer to the records; let them go first.
  tv_main->clear();
}

void main_window::mark_shown_stores() {
  std::vector<std::string> dirs;
  for (const mail_account& a : root_accounts) dirs.push_back(a.directory);
  const bool others = presence_.hold(*fs, dirs);
  look_for_other_windows();
  if (!others) return;
  progress_.write_log(other_window_notice, LOG_LEVEL1);
  statusBar()->showMessage(tr(other_window_notice));
  // The other window stands where this one would open (both read the same
  // saved place): this one opens beside it, not exactly over it.
  if (!isVisible()) {
    const QPoint step(40, 40);
    const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect();
    const bool room = area.isEmpty() || frameGeometry().translated(step).bottomRight().x() <= area.right() + 1;
    move(pos() + (room ? step : -step));
  }
}

bool main_window::look_for_other_windows() {
  const bool shared = presence_.shared_now();
  label_other_window->setText(shared ? tr("Also open in another Quorvane window") : QString());
  label_other_window->setVisible(shared);
  return shared;
}

int main_window::fitting_height(int right) const {
  // Room to spare around a page rather than a clipped line.
  const int frame = 16;
  const int page_width = right - lb_pages->minimumWidth() - 6;
  int page_height = 0;
  for (const page_widgets& widgets : pages_) {
    widgets.page->ensurePolished();
    page_height = std::max(page_height, widgets.page->layout()->totalHeightForWidth(page_width - frame));
  }
  page_height = std::max(page_height + frame, lb_pages->minimumHeight());
  // The folder text may take a second line.
  const int info = std::max(panel_info->layout()->totalHeightForWidth(right), panel_info->sizeHint().height()) +
                   label_name->fontMetrics().lineSpacing();
  const int menus = menuBar()->sizeHint().height();
  const int status = statusBar()->sizeHint().height();
  return menus + info + 4 + page_height + status + 8;
}

void main_window::build_menus() {
  auto action = [this](const char* name, const QString& text, void (main_window::*handler)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return a;
  };
  a_file_selectprofile =
      action("a_file_selectprofile", tr("&Select Thunderbird Profile..."), &main_window::a_file_selectprofileExecute);
  a_file_config = action("a_file_config", tr("&Configuration..."), &main_window::a_file_configExecute);
  a_file_originals = action("a_file_originals", tr("&Kept originals..."), &main_window::a_file_originalsExecute);
  a_file_exit = new QAction(tr("E&xit"), this);
  a_file_exit->setObjectName("a_file_exit");
  a_file_exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(a_file_exit, &QAction::triggered, this, &QWidget::close);
  a_view_rescan = new QAction(tr("Re&scan folders"), this);
  a_view_rescan->setObjectName("a_view_rescan");
  a_view_rescan->setShortcut(QKeySequence(Qt::Key_F5));
  connect(a_view_rescan, &QAction::triggered, this, [this] {
    // The records are what a run works on: no rescan under it.
    if (run_under_way()) return;
    rebuild_tree_keeping_selection(true);
  });
  const auto page_step = [this](int step) {
    const int n = pc_main->count();
    pc_main->setCurrentIndex((pc_main->currentIndex() + step + n) % n);
  };
  a_view_nextpage = new QAction(tr("&Next page"), this);
  a_view_nextpage->setObjectName("a_view_nextpage");
  a_view_nextpage->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)});
  connect(a_view_nextpage, &QAction::triggered, this, [page_step] { page_step(1); });
  a_view_prevpage = new QAction(tr("&Previous page"), this);
  a_view_prevpage->setObjectName("a_view_prevpage");
  a_view_prevpage->setShortcuts(
      // Shift+Tab comes as Backtab from some platforms and as Tab with Shift
      // from others: both, so that Ctrl+Shift+Tab works from every widget.
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
       QKeySequence(Qt::CTRL | Qt::Key_PageUp)});
  connect(a_view_prevpage, &QAction::triggered, this, [page_step] { page_step(-1); });
  // One entry per operation page, running the page's operation.
  pages_.clear();
  for (const operation_page& row : operation_pages()) {
    page_widgets widgets;
    widgets.row = &row;
    widgets.action = new QAction(page_text(row.action_text), this);
    // The page's button shows the text with its access key: Alt and the
    // marked letter run the operation from anywhere in the window.
    widgets.action->setIconText(page_text(row.action_text));
    widgets.action->setObjectName(row.action_name);
    const operation_id id = row.id;
    connect(widgets.action, &QAction::triggered, this, [this, id] { run_page(id); });
    pages_.push_back(std::move(widgets));
  }
  a_run_showlog = action("a_run_showlog", tr("Show &log..."), &main_window::a_run_showlogExecute);
  a_run_check = action("a_run_check", tr("Check s&tore..."), &main_window::a_run_checkExecute);
  a_help_contents = action("a_help_contents", tr("&Contents..."), &main_window::a_help_contentsExecute);
  a_help_page = action("a_help_page", tr("Help on this &page..."), &main_window::a_help_pageExecute);
  a_help_page->setShortcut(QKeySequence(Qt::Key_F1));
  a_help_about = action("a_help_about", tr("&About..."), &main_window::a_help_aboutExecute);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  file->addAction(a_file_selectprofile);
  file->addSeparator();
  file->addAction(a_file_originals);
  file->addAction(a_file_config);
  file->addSeparator();
  file->addAction(a_file_exit);
  QMenu* view = menuBar()->addMenu(tr("&View"));
  view->addAction(a_view_rescan);
  view->addSeparator();
  view->addAction(a_view_nextpage);
  view->addAction(a_view_prevpage);
  // The operations in the table's order, a separator between groups.
  QMenu* run = menuBar()->addMenu(tr("&Operations"));
  const operation_page* previous = nullptr;
  for (const operation_info& op : operations()) {
    const operation_page* row = page_of(op.id);
    if (row == nullptr) continue;
    if (previous != nullptr && previous->menu_group != row->menu_group) run->addSeparator();
    run->addAction(page_for(op.id).action);
    previous = row;
  }
  run->addAction(a_run_check);
  run->addSeparator();
  run->addAction(a_run_showlog);
  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(a_help_contents);
  help->addAction(a_help_page);
  help->addSeparator();
  help->addAction(a_help_about);
}

const main_window::page_widgets& main_window::page_for(operation_id id) const {
  for (const page_widgets& widgets : pages_)
    if (widgets.row->id == id) return widgets;
  throw std::logic_error("an operation without a page in the window");
}

void main_window::show_page(const page_widgets& widgets) { pc_main->setCurrentWidget(widgets.scroll); }

void main_window::show_focus() {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) return;
  for (const page_widgets& widgets : pages_)
    if (widgets.page->isAncestorOf(focus)) widgets.scroll->ensureWidgetVisible(focus);
}

main_window::page_widgets& main_window::page_for(operation_id id) {
  return const_cast<page_widgets&>(std::as_const(*this).page_for(id));
}

QWidget* main_window::make_page(page_widgets& widgets, int index) {
  const operation_page& row = *widgets.row;
  auto* page = new QWidget;
  widgets.page = page;
  widgets.title = bold_label(page, row.title_name);
  auto* info = new QLabel(page_text(row.info), page);
  info->setObjectName(row.info_name);
  info->setWordWrap(true);
  mark_explanation(info);
  auto* button = new QToolButton(page);
  button->setObjectName(row.button_name);
  button->setDefaultAction(widgets.action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setMinimumWidth(150);
  button->setFocusPolicy(Qt::StrongFocus);
  widgets.button = button;
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(widgets.title);
  layout->addWidget(info);
  // Why this operation is not offered for the selected folder's store.
  auto* refusal = new QLabel(page);
  refusal->setObjectName(QString("label_refusal_%1").arg(index));
  refusal->setWordWrap(true);
  mark_warning(refusal);
  refusal->hide();
  widgets.refusal = refusal;
  layout->addWidget(refusal);
  if (widgets.extra != nullptr) layout->addWidget(widgets.extra);
  layout->addWidget(button, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

void main_window::set_tab_order() {
  // One chain through every page; the hidden pages' controls are skipped,
  // so Tab goes from the page list through the page shown to its button
  // and on to the tree again.
  std::vector<QWidget*> chain{sb_choose_store, sb_sample_store, tv_main, cb_subfolders, lb_pages};
  for (const page_widgets& widgets : pages_) {
    chain.insert(chain.end(), widgets.controls.begin(), widgets.controls.end());
    chain.push_back(widgets.button);
  }
  for (size_t i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void main_window::build_pages() {
  gb_backup_where = new QGroupBox(tr("Where to put backup files"));
  gb_backup_where->setObjectName("gb_backup_where");
  rb_backup_where_same = new QRadioButton(tr("&Leave backup files in messages folder"), gb_backup_where);
  rb_backup_where_same->setObjectName("rb_backup_where_same");
  rb_backup_where_move = new QRadioButton(tr("&Move backup files \nin specified folder"), gb_backup_where);
  rb_backup_where_move->setObjectName("rb_backup_where_move");
  backup_folder_ = new folder_picker("de_backup_folder", true, gb_backup_where);
  de_backup_folder = backup_folder_->field();
  for (QRadioButton* rb : {rb_backup_where_same, rb_backup_where_move}) {
    connect(rb, &QRadioButton::toggled, this, [this] { rb_backup_where_Click(); });
    connect(rb, &QRadioButton::clicked, this, [this] { rb_backup_where_Click(); });
  }
  auto* where = new QVBoxLayout(gb_backup_where);
  where->addWidget(rb_backup_where_same);
  where->addWidget(rb_backup_where_move);
  where->addWidget(backup_folder_);
  rb_backup_where_same->setChecked(true);
  rb_backup_where_Click();
  // Below the destination, on the page itself: it is about the archive, not where it goes.
  auto* backup_options = new QWidget;
  backup_options->setObjectName("w_backup_options");
  cb_backup_verify = new QCheckBox(tr("V&erify the archive against the folders after the backup"), backup_options);
  cb_backup_verify->setObjectName("cb_backup_verify");
  auto* backup_column = new QVBoxLayout(backup_options);
  backup_column->setContentsMargins(0, 0, 0, 0);
  backup_column->addWidget(gb_backup_where);
  backup_column->addWidget(cb_backup_verify);

  w_save_attachments = new QWidget;
  w_save_attachments->setObjectName("w_save_attachments");
  cb_save_attachments = new QCheckBox(tr("&Save the attachments to:"), w_save_attachments);
  cb_save_attachments->setObjectName("cb_save_attachments");
  attachments_folder_ = new folder_picker("de_attachments_folder", false, w_save_attachments);
  de_attachments_folder = attachments_folder_->field();
  connect(cb_save_attachments, &QCheckBox::toggled, this, [this] { cb_save_attachmentsClick(); });
  auto* save_row = new QHBoxLayout(w_save_attachments);
  save_row->setContentsMargins(0, 0, 0, 0);
  save_row->addWidget(cb_save_attachments);
  save_row->addWidget(attachments_folder_, 1);
  cb_save_attachmentsClick();

  page_widgets& backup = page_for(operation_id::backup);
  backup.extra = backup_options;
  backup.controls = {rb_backup_where_same, rb_backup_where_move, de_backup_folder, backup_folder_->browse(),
                     cb_backup_verify};
  backup.settings = [this](run_context& ctx) {
    ctx.backup_destination = rb_backup_where_same->isChecked() ? std::string() : de_backup_folder->text().toStdString();
    ctx.verify_backup = cb_backup_verify->isChecked();
  };

  auto* strip_options = new QWidget;
  strip_options->setObjectName("w_strip_options");
  auto* min_size_label = new QLabel(tr("&Tick the attachments of at least:"), strip_options);
  sb_strip_min_size = new QSpinBox(strip_options);
  sb_strip_min_size->setObjectName("sb_strip_min_size");
  sb_strip_min_size->setRange(0, 100 * 1024 * 1024);
  sb_strip_min_size->setSuffix(tr(" KB"));
  sb_strip_min_size->setSpecialValueText(tr("none"));
  min_size_label->setBuddy(sb_strip_min_size);
  auto* min_size_row = new QHBoxLayout;
  min_size_row->addWidget(min_size_label);
  min_size_row->addWidget(sb_strip_min_size);
  min_size_row->addStretch(1);
  auto* strip_column = new QVBoxLayout(strip_options);
  strip_column->setContentsMargins(0, 0, 0, 0);
  strip_column->addLayout(min_size_row);
  strip_column->addWidget(w_save_attachments);

  page_widgets& strip = page_for(operation_id::strip_attachments);
  strip.extra = strip_options;
  strip.controls = {sb_strip_min_size, cb_save_attachments, de_attachments_folder, attachments_folder_->browse()};
  strip.ready = [this] {
    // Asked to keep the files but not told where: nothing is cut.
    if (!cb_save_attachments->isChecked() || !de_attachments_folder->text().trimmed().isEmpty()) return true;
    message(QMessageBox::Warning, tr("Remove attachments: choose the folder to save the attachments to"));
    return false;
  };
  strip.settings = [this](run_context& ctx) {
    if (auto* dialog = dynamic_cast<select_window*>(form_select_.get())) {
      dialog->tick_filter = {};
      if (sb_strip_min_size->value() > 0)
        dialog->tick_filter.min_size = std::int64_t{sb_strip_min_size->value()} * 1024;
    }
    if (cb_save_attachments->isChecked())
      ctx.save_attachments_to = platform::absolute_path(de_attachments_folder->text().trimmed().toStdString());
  };

  page_widgets& space = page_for(operation_id::space);
  space.settings = [this](run_context& ctx) {
    space_report_ = std::make_unique<space_report>();
    ctx.space = space_report_.get();
  };

  for (page_widgets& widgets : pages_) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString("scroll_page_%1").arg(pc_main->count()));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The page's controls take the focus, never the area around them.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(make_page(widgets, pc_main->count()));
    widgets.scroll = scroll;
    pc_main->addWidget(scroll);
    lb_pages->addItem(engine_text(operation(widgets.row->id).page));
  }
  // Wide enough for the longest name, tall enough for every entry: the
  // list never scrolls and never cuts a name.
  const int frame = 2 * lb_pages->frameWidth();
  // (room beside the text for the highlight's margins).
  lb_pages->setFixedWidth(lb_pages->sizeHintForColumn(0) + frame + 16);
  int rows = 0;
  for (int i = 0; i < lb_pages->count(); ++i) rows += lb_pages->sizeHintForRow(i);
  lb_pages->setMinimumHeight(rows + frame);
}

}  // namespace quorvane
