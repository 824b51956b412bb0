/*
 * Builds and queries the folder, message and part records: a folder checks its file when it is
 * created, add_to_ancestors registers each new folder with every folder above it so that
 * folder_and_below can list a subtree without recursion, and folder_path joins names up the parent
 * chain.
 */
#include "mailbox/model/records.h"

#include <sys/stat.h>

#include "mailbox/model/content_digest.h"

namespace quorvane {

mbox_folder::mbox_folder(mbox_folder* parent_folder, std::string folder_name, std::string file_name)
    : parent(parent_folder), name(std::move(folder_name)), filename(std::move(file_name)) {
  struct stat st;
  // An empty filename, a missing path or a directory leaves exists false.
  exists = !filename.empty() && ::stat(filename.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

mbox_folder::~mbox_folder() = default;

void mbox_folder::clear_messages() {
  // deleted points into messages, so the two are emptied together.
  deleted.clear();
  messages.clear();
}

mbox_message::mbox_message(mbox_folder* owner) : folder(owner) {}
mbox_message::~mbox_message() = default;

message_part::message_part(mbox_message* owner, message_part* enclosing) : message(owner), parent(enclosing) {}

void add_to_ancestors(mbox_folder* parent, mbox_folder* added) {
  // Starts at parent itself: a folder added under Inbox joins Inbox's list and the root's; a null
  // parent adds nothing.
  for (mbox_folder* f = parent; f != nullptr; f = f->parent) f->descendants.push_back(added);
}

std::vector<mbox_folder*> folder_and_below(mbox_folder& folder, bool recursive) {
  std::vector<mbox_folder*> folders{&folder};
  if (recursive) folders.insert(folders.end(), folder.descendants.begin(), folder.descendants.end());
  return folders;
}

std::string folder_path(const mbox_folder& folder) {
  std::string path = folder.name;
  for (const mbox_folder* f = folder.parent; f != nullptr; f = f->parent) path = f->name + "/" + path;
  return path;
}

bool is_deleted(const mbox_message& message) {
  if (message.status.size() < 4) return false;
  // The fourth character is the lowest hex digit; 8–9 and a–f are exactly those with bit 0x8 set,
  // so "0009" is deleted and "0001" is not.
  const char c = message.status[3];
  return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace quorvane
