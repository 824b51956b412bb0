#include "mailbox/model/records.h"

#include <sys/stat.h>

namespace quorvane {

tmboxfolder::tmboxfolder(tmboxfolder* parent_folder, std::string folder_name, std::string file_name)
    : parent(parent_folder), name(std::move(folder_name)), filename(std::move(file_name)) {
  struct stat st;
  exists = !filename.empty() && ::stat(filename.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

tmboxfolder::~tmboxfolder() = default;

void tmboxfolder::clear_messages() {
  deleted.clear();
  messages.clear();
}

mbox_message::mbox_message(tmboxfolder* owner) : folder(owner) {}
mbox_message::~mbox_message() = default;

message_part::message_part(mbox_message* owner, message_part* enclosing)
    : message(owner), parent(enclosing) {}

void add_to_ancestors(tmboxfolder* parent, tmboxfolder* added) {
  for (tmboxfolder* f = parent; f != nullptr; f = f->parent) f->subfolders.push_back(added);
}

std::vector<tmboxfolder*> folder_and_below(tmboxfolder& folder, bool recursive) {
  std::vector<tmboxfolder*> folders{&folder};
  if (recursive) folders.insert(folders.end(), folder.subfolders.begin(), folder.subfolders.end());
  return folders;
}

std::string folder_path(const tmboxfolder& folder) {
  std::string path = folder.name;
  for (const tmboxfolder* f = folder.parent; f != nullptr; f = f->parent) path = f->name + "/" + path;
  return path;
}

bool is_deleted(const mbox_message& message) {
  if (message.status.size() < 4) return false;
  const char c = message.status[3];
  return (c >= '8' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace quorvane
