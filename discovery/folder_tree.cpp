#include "discovery/folder_tree.h"

#include "mailbox/platform.h"

namespace quorvane {

namespace {

void add_directory(folder_tree& tree, const std::string& directory, tmboxfolder* parent, reporter& log,
                   file_system& fs, const folder_added_fn& on_added) {
  log.write_log("   " + directory, LOG_LABEL1 | LOG_LEVEL2);
  if (directory.empty()) return;
  std::string dir = directory;
  if (dir.back() != platform::separator) dir += platform::separator;
  std::vector<dir_entry> entries;
  if (!fs.list_dir(dir, entries)) return;
  for (const auto& e : entries) {
    if (e.is_dir) continue;
    if (e.is_link && fs.is_dir(dir + e.name)) continue;
    if (!is_mail_folder_name(e.name)) continue;
    log.write_log(dir + e.name, LOG_LEVEL1);
    log.write_log(strf("   Found: %d", static_cast<int>(tree.root->subfolders.size())), LOG_LABEL2 | LOG_LEVEL2);
    tree.folder_list.push_back(std::make_unique<tmboxfolder>(parent, e.name, dir + e.name));
    tmboxfolder* added = tree.folder_list.back().get();
    add_to_ancestors(parent, added);
    if (on_added) on_added(added);
    const std::string sub = dir + e.name + ".sbd";
    if (fs.is_dir(sub)) add_directory(tree, sub, added, log, fs, on_added);
  }
}

}  // namespace

bool is_mail_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string ext = name.substr(dot);
  return ext != ".zip" && ext != ".msf" && ext != ".dat";
}

folder_tree build_folder_tree(const std::string& local_folders_dir, reporter& log, file_system& fs,
                              const folder_added_fn& on_added) {
  log.write_log("Scanning folder structure...", LOG_LABEL1 | LOG_LEVEL1);
  folder_tree tree;
  tree.folder_list.push_back(std::make_unique<tmboxfolder>(nullptr, "Local Folders", local_folders_dir));
  tree.root = tree.folder_list.back().get();
  if (on_added) on_added(tree.root);
  log.write_log("Scanning " + local_folders_dir, LOG_LEVEL1);
  add_directory(tree, local_folders_dir, tree.root, log, fs, on_added);
  log.write_log("Scan Complete", LOG_LABEL1 | LOG_LEVEL1);
  log.write_log(strf("   Found %d message folders", static_cast<int>(tree.root->subfolders.size())),
                LOG_LABEL2 | LOG_LEVEL1);
  log.write_log("", LOG_LEVEL1);
  return tree;
}

std::string plural_suffix(long long count) { return count == 1 ? "" : "s"; }

std::string folder_text(const tmboxfolder& folder, bool recursive) {
  const long long n = static_cast<long long>(folder.subfolders.size());
  if (recursive && n != 0) return strf("[%s] and %lld subfolder%s", folder.name.c_str(), n, plural_suffix(n).c_str());
  return "[" + folder.name + "]";
}

std::string relative_folder_path(const tmboxfolder& folder) {
  if (folder.parent == nullptr) return "";
  std::string path = folder.name;
  for (const tmboxfolder* f = folder.parent; f != nullptr && f->parent != nullptr; f = f->parent)
    path = f->name + "/" + path;
  return path;
}

tmboxfolder* find_folder(const folder_tree& tree, const std::string& path) {
  std::string wanted = path;
  while (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  if (wanted.empty() || wanted == "Local Folders") return tree.root;
  for (const auto& f : tree.folder_list)
    if (f.get() != tree.root && relative_folder_path(*f) == wanted) return f.get();
  return nullptr;
}

}  // namespace quorvane
