#pragma once
// The "Kept originals" window: the originals that rewrites of the store
// kept, newest first, with their total size; Restore puts the chosen one
// back as its folder's file, Delete removes the chosen ones. Both ask first,
// naming what will change.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "mailbox/ops/kept_originals.h"
#include "mailbox/run/run_context.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace quorvane {

class originals_window : public QDialog {
  Q_OBJECT
 public:
  originals_window(std::string store, file_system& fs, reporter& log, QWidget* parent = nullptr);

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

  QTreeWidget* grid_originals;
  QLabel* label_total;
  QPushButton* button_restore;
  QPushButton* button_delete;
  QPushButton* button_close;

 private:
  std::vector<const kept_original*> chosen() const;
  // Logs and tells the change refusal; true when there is one.
  bool refused();
  void update_buttons();

  std::string store_;
  file_system& fs_;
  reporter& log_;
  std::vector<kept_original> entries_;
  bool restored_ = false;
};

}  // namespace quorvane
