#pragma once
// The main window: the folder tree, the operation pages, the menus and the
// handlers that run one operation at a time on the selected folder.

#include <QMainWindow>
#include <QMessageBox>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "discovery/folder_tree.h"
#include "discovery/profile_locator.h"
#include "mailbox/run/run_context.h"
#include "mailbox/ops/operations.h"
#include "mailbox/ops/selection.h"
#include "shell/operation_pages.h"
#include "shell/window_presence.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QLocale;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvane {

// The product's one name: the main window's title (as on the desktop
// entry), also the title of its message boxes.
inline constexpr const char* app_title = "Quorvane";

class config_window;
class progress_window;
class engine_run;
class folder_picker;
class help_window;

class main_window : public QMainWindow {
  Q_OBJECT
 public:
  explicit main_window(progress_window& progress, QWidget* parent = nullptr);
  ~main_window() override;

  // Command line, stored settings, then profile lookup and folder tree.
  // `demo` starts on the sample store instead of the user's profiles.
  void startup(const std::vector<std::string>& args, bool demo = false);
  void shutdown();
  // The configuration dialog is made after startup(); operations read its
  // buttons at every rewrite.
  void set_config(config_window* config) { form_config_ = config; }

  void load_settings();
  void save_settings();
  void locate_profile();
  void build_folder_tree();
  void update_selection();
  // The account whose store holds `folder` (null without a tree).
  const mail_account* account_of(const mbox_folder* folder) const;
  // The directory of the store that holds `folder`: each account's store
  // keeps its own kept originals and its own lock.
  std::string store_dir_of(const mbox_folder* folder) const;
  // Selects the folder the settings remember, when the tree holds it.
  void restore_selection();

  // Without a store to show: choose a Local Folders directory, or open
  // the sample store.
  void choose_local_folders_dir();
  void open_sample_store();

  void a_file_selectprofileExecute();
  void a_file_configExecute();
  void a_file_originalsExecute();
  // The operation of a page, as its button and its menu entry run it.
  void run_page(operation_id id);
  // After a space run: its window; what the user chose there is selected and offered.
  void show_space();
  void a_run_showlogExecute();
  void a_run_checkExecute();
  void a_help_contentsExecute();
  // The help section of the page shown.
  void a_help_pageExecute();
  void a_help_aboutExecute();
  void rb_backup_where_Click();
  void cb_save_attachmentsClick();

  // The installed help page, else the one in the source tree (a run from
  // the build directory); "" when neither exists. The page in the
  // interface's language (html/<language>/) when there is one, so that the
  // help speaks as the windows do; English otherwise.
  static QString help_file(const QString& page);
  static QString help_file(const QString& page, const QLocale& locale);
  // The anchor of the help section about page `index` of pc_main (its
  // entry in the page list).
  static QString help_section(int index);

  // When set, questions and messages go here instead of to a message box
  // (tests answer them); the result is the button pressed.
  std::function<QMessageBox::StandardButton(const QString& text)> answer_message;
  // When set, asked for a Local Folders directory instead of a directory
  // picker ("" is a cancel).
  std::function<QString()> answer_directory;

  // State the Parts of the window share.
  folder_tree tree;  // owns folder_list and the root records, Local Folders first
  // The account of each of tree.roots, in the same order.
  std::vector<mail_account> root_accounts;
  profile_lookup lookup;  // profile_name, profile_names, local_folders_dir
  mbox_folder* selected_folder = nullptr;
  QTreeWidgetItem* selected_node = nullptr;
  bool demo_mode = false;
  // The file layer the operations work through (tests make it fail).
  file_system* fs = &file_system::real();

  // What the status bar says when a store just opened is already shown by
  // another of our windows.
  static constexpr const char* other_window_notice = "This store is open in another Quorvane window.";

  // Whether another of our windows shows a store of this one now, as the
  // status bar's permanent note says; asked every few seconds, so that
  // the note comes when another window opens and goes when it has gone.
  bool look_for_other_windows();

  // How the last run ended, in one line ("" before the first run).
  const QString& last_outcome() const { return last_outcome_; }
  // Column of tv_main that shows the folder sizes.
  static constexpr int size_column = 1;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Answers the engine's choices (the selection dialog).
  std::unique_ptr<chooser> form_select_;
  help_window* form_help = nullptr;  // made at the first Help > Contents

  QTreeWidget* tv_main;
  // In the tree's place while no store is found: what to do about it.
  QWidget* panel_no_store;
  QLabel* label_no_store;
  QPushButton* sb_choose_store;
  QPushButton* sb_sample_store;
  QSplitter* splitter_main;
  QWidget* panel_info;
  QLabel* label_name;
  QCheckBox* cb_subfolders;
  // The operation pages, one entry each in the list beside them, in an
  // order that never changes; every entry shows whole at any window size.
  QListWidget* lb_pages;
  QStackedWidget* pc_main;
  // Keeps the control that takes the focus in view on a page that scrolls.
  QMetaObject::Connection focus_watch_;

  QGroupBox* gb_backup_where;
  QRadioButton* rb_backup_where_same;
  QRadioButton* rb_backup_where_move;
  QLineEdit* de_backup_folder;
  // Reads the new archive back against the folders once it is written.
  QCheckBox* cb_backup_verify;

  // Remove Attachments: save each attachment to a folder before cutting it.
  QWidget* w_save_attachments;
  QCheckBox* cb_save_attachments;
  // Remove Attachments: the dialog comes with the attachments of at least
  // this many KB ticked (0: none), as the Space window pre-fills it.
  QSpinBox* sb_strip_min_size;
  QLineEdit* de_attachments_folder;

  QAction* a_file_selectprofile;
  QAction* a_file_config;
  QAction* a_file_originals;
  QAction* a_file_exit;
  QAction* a_view_rescan;
  QAction* a_view_nextpage;
  QAction* a_view_prevpage;
  QAction* a_run_showlog;
  QAction* a_run_check;
  QAction* a_help_contents;
  QAction* a_help_page;
  QAction* a_help_about;

  using driver_fn = std::function<void(run_context&, mbox_folder&, bool recursive)>;
  // Fills in what a page's fields say (destination, attachments folder),
  // on the window's thread before the engine starts.
  using settings_fn = std::function<void(run_context&)>;
  // The widgets of one operation's page.
  struct page_widgets {
    const operation_page* row = nullptr;
    QWidget* page = nullptr;
    // What pc_main shows: the page in a scroll area, so that a window
    // squeezed smaller than the page still reaches each of its controls.
    QScrollArea* scroll = nullptr;
    QLabel* title = nullptr;
    QLabel* refusal = nullptr;  // why the operation is not offered for the selected folder's store
    QWidget* button = nullptr;
    QAction* action = nullptr;
    // The page's own settings, between its texts and its button, with
    // their controls in Tab order; none on most pages.
    QWidget* extra = nullptr;
    std::vector<QWidget*> controls;
    // False when the settings do not allow a run (and the user was told why).
    std::function<bool()> ready;
    // Puts the settings into the run's context.
    settings_fn settings;
  };

  void build_menus();
  void build_pages();
  QWidget* make_page(page_widgets& widgets, int index);
  page_widgets& page_for(operation_id id);
  const page_widgets& page_for(operation_id id) const;
  void show_page(const page_widgets& widgets);
  // Scrolls the page shown to the control that has the focus.
  void show_focus();
  void run_operation(operation_id id, const driver_fn& driver, const settings_fn& settings = {});
  bool confirm_store_in_use();
  // Runs `work` on the engine's thread with the progress window's bar and
  // Cancel; the window goes when it ends. False when it was cancelled.
  bool run_on_engine(const std::string& title, const std::function<void(reporter& log)>& work);
  // Shows what repairing the selected folder would change, asks and
  // repairs. True when it repaired (the folder records may be new).
  bool repair_checked_folder();
  QMessageBox::StandardButton message(QMessageBox::Icon icon, const QString& text,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                      QMessageBox::StandardButton default_button = QMessageBox::Ok);
  std::string profile_dir() const;
  // Operations, profile choice and configuration are off while a run goes on.
  void set_run_controls_enabled(bool enabled);
  // After a run: the tree again when folder files came or went, keeping
  // the selected folder.
  void rebuild_tree_if_changed();
  // The tree again from disk, keeping the selected folder and the branches
  // the user expanded. A selected folder that is gone gives way to its
  // nearest ancestor still there, and the status bar says so: the folder
  // the next operation works on is never a silent choice. Folders that
  // were not there before are brought into view when `reveal_new`.
  void rebuild_tree_keeping_selection(bool reveal_new = false);
  void show_sizes();
  // Widens the tree so that names and sizes both show, up to two fifths
  // of the window (longer names are cut with "..."), unless the user has
  // placed the splitter.
  void fit_tree_width();
  bool splitter_placed_ = false;
  // The backup destination's and the saved attachments' directory fields.
  folder_picker* backup_folder_ = nullptr;
  folder_picker* attachments_folder_ = nullptr;
  // The tree, or in its place the note that no store was found.
  void show_store_or_note();
  // Marks the stores of the tree as shown by this window, and says so when
  // another window of ours showed one of them first.
  void mark_shown_stores();
  window_presence presence_;
  QLabel* label_other_window = nullptr;
  std::uint64_t directory_size(const std::string& directory) const;
  // The smallest height that shows the whole page list and the whole text
  // of every page when the right side is `right` pixels wide.
  int fitting_height(int right) const;
  // Enables each operation as the selected folder's store allows, and says
  // on its page why one is not offered.
  void show_store_access();
  // Why operation `id` may not run on the selected folder; "" when it may.
  std::string refusal_for(operation_id id) const;

  progress_window& progress_;
  config_window* form_config_ = nullptr;
  std::unordered_map<mbox_folder*, QTreeWidgetItem*> nodes_;
  std::string stored_profile_name_;
  std::string stored_account_, stored_folder_;  // the selection the settings remember
  std::vector<page_widgets> pages_;             // in the order of the page list
  // Tree, recurse, page list, each page's controls and its button.
  void set_tab_order();
  // The run under way: its engine works on the tree's records on a thread
  // of its own, so nothing may rebuild the tree or start another run.
  std::unique_ptr<engine_run> run_;
  bool run_under_way() const { return run_ != nullptr; }
  QString last_outcome_;
  // The last run's outcome, at the status bar's right: a permanent widget,
  // which the menus' status tips do not wipe as they wipe a message.
  QLabel* label_outcome;
  bool run_controls_off_ = false;
  // The figures of the last space run, which its window shows.
  std::unique_ptr<space_report> space_report_;
};

}  // namespace quorvane
