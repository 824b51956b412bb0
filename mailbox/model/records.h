#pragma once
// In-memory picture of a Local Folders store: one record per mbox file,
// per message and per MIME part. Records hold line numbers into the folder
// file, never message text, so that rewrites can copy whole line ranges.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mailbox/io/line_no.h"

namespace quorvane {

struct mbox_message;
struct message_part;
struct content_digest;

struct mbox_folder {
  mbox_folder(mbox_folder* parent, std::string name, std::string filename);
  mbox_folder(const mbox_folder&) = delete;
  mbox_folder& operator=(const mbox_folder&) = delete;
  ~mbox_folder();

  mbox_folder* parent;                                  // not owned; null for the root entry
  std::string name;                                     // file name on disk, "Local Folders" for the root
  std::string filename;                                 // full path; the directory itself for the root
  std::vector<mbox_folder*> descendants;                // every descendant, creation order, not owned
  std::vector<std::unique_ptr<mbox_message>> messages;  // file order, owned
  std::vector<mbox_message*> deleted;                   // not owned
  bool exists = false;                                  // filename named a regular file at creation
  line_no linecount = 0;                                // lines read by the last scan

  // What the last scan saw of the file, so that a rewrite can refuse a file
  // that changed since (Thunderbird may append while a dialog is open).
  std::uint64_t scanned_size = 0;
  std::int64_t scanned_mtime_ns = 0;
  bool scanned = false;

  void clear_messages();
};

struct mbox_message {
  explicit mbox_message(mbox_folder* folder);
  mbox_message(const mbox_message&) = delete;
  mbox_message& operator=(const mbox_message&) = delete;
  ~mbox_message();

  line_no start_line = -1;
  line_no endline = -1;
  mbox_folder* folder;  // not owned
  std::string from;
  std::string status;  // empty or at least four characters
  std::string date;
  std::string subject;
  std::string message_id;
  line_no linecount = 0;
  std::int64_t size = 0;                             // bytes, each line counted with a two-byte end
  std::vector<std::unique_ptr<message_part>> parts;  // parts[0] is the message itself
  std::vector<message_part*> attachments;            // not owned
  // Taken while the scan reads the message when the run compares messages
  // by content; null otherwise, and for a message with a line too long to
  // hold (its digest is read from the file apart).
  std::unique_ptr<content_digest> digest;
  bool selected = false;
};

struct message_part {
  message_part(mbox_message* message, message_part* parent);

  mbox_message* message;  // not owned
  message_part* parent;   // not owned; null for the top part
  std::string content_type;
  line_no start_line = -1;
  line_no endline = -1;
  line_no contentstart = -1;
  line_no contentend = -1;
  std::string filename;
  bool selected = false;
  line_no linecount = 0;
  std::int64_t size = 0;  // bytes of the part's lines, line ends not counted
};

// Appends `added` to the subfolders of `parent` and of every ancestor above it.
void add_to_ancestors(mbox_folder* parent, mbox_folder* added);

// The folder, then (when recursive) every folder below it, in walk order.
std::vector<mbox_folder*> folder_and_below(mbox_folder& folder, bool recursive);

// "Local Folders/Inbox/Archive".
std::string folder_path(const mbox_folder& folder);

// Whether the X-Mozilla-Status value carries the deleted flag (0x0008).
// Only lower-case hex digits count. An empty status is not deleted: such a
// message carries no flag in its file.
bool is_deleted(const mbox_message& message);

}  // namespace quorvane
