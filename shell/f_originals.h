#pragma once
// The "Kept originals" window: the originals that rewrites of a store
// kept, newest first, with their total size; Restore puts the chosen one
// back as its folder's file, Delete removes the chosen ones. Both ask first,
// naming what will change. It names the store it lists, and given the
// stores of the profile it offers each of them with how many originals it
// keeps, so none of them hides its originals behind another's empty list.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/run/run_context.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvane {

class originals_window : public QDialog {
  Q_OBJECT
 public:
  originals_window(std::string store, file_system& fs, reporter& log, QWidget* parent = nullptr);

  // A store of the profile: its name in the window, its directory and why
  // its files may not be changed ("" when they may).
  struct store_choice {
    QString name;
    std::string directory;
    std::string change_refusal;
  };
  // Offers `stores` and lists stores[current]; Restore and Delete then
  // follow the store chosen.
  void set_stores(std::vector<store_choice> stores, std::size_t current);
  const std::string& store() const { return store_; }

  // Asked before a restore or a deletion, with the text naming what will
  // change; true goes ahead. Must be set.
  std::function<bool(const QString& text)> confirm;
  // Asked before a restore (Thunderbird may have the store open); true goes ahead.
  std::function<bool()> may_change_store;
  // Tells the user how a restore or deletion went.
  std::function<void(const QString& text)> inform;
  // Where the file a restore replaces is kept, as for a rewrite.
  std::function<backup_mode()> backup_setting;
  // Why the store's files may not be changed (an IMAP account's store), or
  // "": Restore and Delete are then refused with this text.
  std::string change_refusal;

  // Re-reads the list from the journal and the store.
  void reload();
  const std::vector<kept_original>& entries() const { return entries_; }
  // Whether a restore changed a folder file while the window was open.
  bool restored() const { return restored_; }

  void button_restoreClick();
  void button_deleteClick();

 private:
  QComboBox* cb_store;
  QLabel* label_store;
  QTreeWidget* grid_originals;
  QLabel* label_total;
  QPushButton* button_restore;
  QPushButton* button_delete;
  QPushButton* button_close;

  std::vector<const kept_original*> chosen() const;
  // Logs and tells the change refusal; true when there is one.
  bool refused();
  void update_buttons();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void choose_store(int index);

  std::vector<store_choice> stores_;
  std::string store_;
  file_system& fs_;
  reporter& log_;
  std::vector<kept_original> entries_;
  bool restored_ = false;
};

}  // namespace quorvane
