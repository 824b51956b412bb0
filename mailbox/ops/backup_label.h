#pragma once
// What a backup archive says about itself: which folder of which store it
// holds, and whether the folders below it are in it, so that the archive
// can be checked against its folders without being told. It is the ZIP
// archive's comment, not an entry: someone restoring by hand unpacks every
// entry into Local Folders, where an extra file would show up as a folder.
// An archive programs show the comment of reads like this:
//
//   Quorvane backup
//   store: /home/ann/.thunderbird/x.default/Mail/Local Folders
//   folder: Inbox/Lists
//   subfolders: yes
//
// Paths are written as they are, but for "%" and control characters,
// which are written as "%" and two hex digits.

#include <string>
#include <string_view>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"

namespace quorvane {

struct backup_label {
  std::string store;   // the store's directory
  std::string folder;  // below the store, names joined by "/"; "" for the whole store
  bool recursive = true;
};

// The label of a backup of `folder` (a record of a folder tree whose root
// entry is the store's directory) and, when recursive, the folders below it.
backup_label label_of(const mbox_folder& folder, bool recursive);

// The label as the archive's comment.
std::string backup_label_text(const backup_label& label);
// False when the comment is none of ours: archives made before they said
// what they hold, or by another program.
bool parse_backup_label(std::string_view comment, backup_label& out);

enum class label_found { yes, no, unreadable };
// The label in an archive's comment. `unreadable` when the archive cannot
// be read as a ZIP archive; `reason` then says why, with the file.
label_found read_backup_label(file_system& fs, const std::string& archive, backup_label& out, std::string& reason);

}  // namespace quorvane
