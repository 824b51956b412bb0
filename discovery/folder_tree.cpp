/*
 * Walks one or more mail store directories depth first and records each mail folder file as an
 * mbox_folder owned by folder_tree. Each record's parent is the folder whose ".sbd" directory
 * holds it. tree_walk carries the state of one build: the device and inode of each directory
 * entered, kept across all stores so a directory reached twice is scanned once; the current
 * store's root; and the kept-original paths to skip, refilled for each store. is_mail_folder_name
 * and looks_like_kept_original filter names, and find_folder and nearest_folder_paths then look
 * folders up by the path relative_folder_path gives them.
 */
#include "discovery/folder_tree.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "mailbox/ops/kept_originals.h"
#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

// Lowers ASCII letters only; bytes outside A to Z, including UTF-8 bytes, are left as they are.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string s) {
  for (char& c : s) c = lower(c);
  return s;
}

// Directory order on Linux is the order of the file system's hash, which
// changes from one copy of a store to the next; name order is stable.
bool listing_before(const dir_entry& a, const dir_entry& b) {
  // Name order ignoring case, with the exact name as tie-break so the order is total: "Inbox"
  // comes before "inbox" because 'I' sorts below 'i'.
  const std::string la = lowered(a.name), lb = lowered(b.name);
  if (la != lb) return la < lb;
  return a.name < b.name;
}

struct tree_walk {
  folder_tree& tree;
  reporter& log;
  file_system& fs;
  const folder_added_fn& on_added;
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;  // device, inode
  // Read only for the running count logged with each folder.
  mbox_folder* current_root = nullptr;
  // The current store's kept originals as the journal records them, made
  // absolute: copies kept beside their folders are never folders.
  std::set<std::string> kept_copies;

  // False when the directory was entered before (through a link).
  bool first_visit(const std::string& dir) {
    file_info info;
    // A directory that cannot be stat'ed counts as new, so it is still scanned.
    if (!fs.stat(dir, info)) return true;
    return visited.emplace(info.device, info.inode).second;
  }

  // Adds each folder file of one directory under `parent`, then recurses into that file's ".sbd"
  // directory with the new record as parent, so records land in depth-first order.
  void add_directory(const std::string& directory, mbox_folder* parent) {
    log.write_log("   " + directory, LOG_LABEL1 | LOG_LEVEL2);
    // An empty path is a store without a directory: it is logged and nothing is listed.
    if (directory.empty()) return;
    std::string dir = directory;
    if (dir.back() != platform::separator) dir += platform::separator;
    std::vector<dir_entry> entries;
    // A directory that cannot be listed yields no folders and reports no error.
    if (!fs.list_dir(dir, entries)) return;
    std::sort(entries.begin(), entries.end(), listing_before);
    for (const auto& e : entries) {
      // Directories are never folders. A ".sbd" directory is reached only through its mbox file
      // below, so one without its file is not scanned.
      if (e.is_dir) continue;
      if (!is_mail_folder_name(e.name)) continue;
      const std::string path = dir + e.name;
      // A link to a directory, or a pipe, socket or device: Thunderbird
      // takes only files. A link that leads nowhere stays, as there.
      file_info info;
      if (fs.stat(path, info) && !info.is_file) continue;
      // Kept copies are matched by absolute path, the form kept_copies stores them in.
      if (kept_copies.count(platform::absolute_path(path)) != 0) continue;
      if (looks_like_kept_original(e.name)) {
        log.write_log("Skipping " + path + ": named like a kept original, not a folder", LOG_LEVEL2);
        continue;
      }
      log.write_log(path, LOG_LEVEL1);
      // Logged before the new record is added.
      log.write_log(strf("   Found: %d", static_cast<int>(current_root->descendants.size())), LOG_LABEL2 | LOG_LEVEL2);
      tree.folder_list.push_back(std::make_unique<mbox_folder>(parent, e.name, path));
      mbox_folder* added = tree.folder_list.back().get();
      add_to_ancestors(parent, added);
      // Called before the record's subfolders are walked, so a GUI sees each parent before its
      // children.
      if (on_added) on_added(added);
      const std::string sub = path + ".sbd";
      if (!fs.is_dir(sub)) continue;
      // Marks the directory as entered; a link that leads back to it is then skipped.
      if (!first_visit(sub)) {
        log.write_log("Skipping " + sub + ": already scanned through a link", LOG_LEVEL1);
        continue;
      }
      add_directory(sub, added);
    }
  }
};

}  // namespace

bool is_mail_folder_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Thunderbird shows no folder for any of these: hidden and editor backup
  // files, its filter and log files, POP state, summaries and tables of
  // contents, a feed account's data, search and subfolder directories. A
  // folder we listed that Thunderbird does not show is a file we would
  // rewrite behind the user's back.
  if (name.front() == '.' || name.front() == '#' || name.back() == '~') return false;
  // Compared with the name lowered, so these names match in any letter case.
  static const char* const named[] = {"msgfilterrules.dat",
                                      "rules.dat",
                                      "filterlog.html",
                                      "junklog.html",
                                      "rulesbackup.dat",
                                      "popstate.dat",
                                      "sort.dat",
                                      "mailfilt.log",
                                      "filters.js",
                                      "feeds.json",
                                      "feeds.json.tmp",
                                      "feeds.json.backup",
                                      "feeds.json.corrupt",
                                      "feeditems.json",
                                      "feeditems.json.tmp",
                                      "feeditems.json.backup",
                                      "feeditems.json.corrupt",
                                      "feeds.rdf",
                                      "feeditems.rdf"};
  const std::string low = lowered(name);
  for (const char* n : named)
    if (low == n) return false;
  // These endings and the prefix count with their letter case, as there.
  static const char* const endings[] = {".snm", ".toc", ".mozmsgs", ".sbd", ".msf"};
  for (const char* ending : endings) {
    const std::string e = ending;
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return false;
  }
  // A case-sensitive prefix test: "feeditems_error" is 15 characters, and a shorter name simply
  // fails the compare.
  if (name.compare(0, 15, "feeditems_error") == 0) return false;
  // Never rewritten either: our own backup archives, and any data file.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string ext = name.substr(dot);
  return ext != ".zip" && ext != ".dat";
}

bool looks_like_kept_original(const std::string& name) {
  // "<file>_<tag>_yyyy_mm_dd_hh_nn_ss": six numbers of 4, 2, 2, 2, 2, 2 digits.
  static const std::string stamp = "_dddd_dd_dd_dd_dd_dd";
  // The stamp is 20 characters, so a name of that length or less cannot also carry a file name and
  // a tag.
  if (name.size() <= stamp.size()) return false;
  const size_t at = name.size() - stamp.size();
  for (size_t i = 0; i < stamp.size(); ++i) {
    const char c = name[at + i];
    // Each '_' in the pattern must be '_' in the name, and each 'd' must be a digit.
    if (stamp[i] == '_' ? c != '_' : (c < '0' || c > '9')) return false;
  }
  const std::string head = name.substr(0, at);
  for (const char* tag : {"_beforecompact", "_beforedeldup", "_beforedelatt", "_beforerestore"}) {
    const std::string t = tag;
    // The head must be longer than the tag, so a file name must come before the tag:
    // "Inbox_beforedeldup" plus a stamp matches, "_beforedeldup" plus a stamp does not.
    if (head.size() > t.size() && head.compare(head.size() - t.size(), t.size(), t) == 0) return true;
  }
  return false;
}

folder_tree build_folder_tree(const std::string& local_folders_dir, reporter& log, file_system& fs,
                              const folder_added_fn& on_added) {
  // A single store, named "Local Folders" and scanned.
  return build_folder_tree(std::vector<store_root>{{"Local Folders", local_folders_dir, true}}, log, fs, on_added);
}

folder_tree build_folder_tree(const std::vector<store_root>& stores, reporter& log, file_system& fs,
                              const folder_added_fn& on_added) {
  log.write_log("Scanning folder structure...", LOG_LABEL1 | LOG_LEVEL1);
  folder_tree tree;
  // One walk serves all stores, so its visited set spans them.
  tree_walk walk{tree, log, fs, on_added, {}, nullptr, {}};
  size_t found = 0;
  // Each store gets a root record even when it is not scanned, so roots has one entry per store.
  for (const auto& store : stores) {
    // The root record has no parent and keeps the store directory as its path.
    tree.folder_list.push_back(std::make_unique<mbox_folder>(nullptr, store.name, store.directory));
    mbox_folder* root = tree.folder_list.back().get();
    tree.roots.push_back(root);
    // tree.root is the first store's root, the one find_folder resolves paths under.
    if (tree.root == nullptr) tree.root = root;
    if (on_added) on_added(root);
    if (!store.scan) {
      log.write_log("Not scanning " + store.directory + " (" + store.name + ")", LOG_LEVEL1);
      continue;
    }
    log.write_log("Scanning " + store.directory, LOG_LEVEL1);
    walk.current_root = root;
    // Kept copies belong to one store, so they are refilled for each store; the visited set is not
    // cleared.
    walk.kept_copies.clear();
    if (!store.directory.empty())
      for (const std::string& copy : kept_originals(fs, platform::data_dir()).kept_copies(store.directory))
        walk.kept_copies.insert(platform::absolute_path(copy));
    // Marks the store directory itself as entered, so a link from inside the store back to it is
    // not scanned again.
    if (!store.directory.empty()) walk.first_visit(store.directory);
    walk.add_directory(store.directory, root);
    found += root->descendants.size();
  }
  log.write_log("Scan Complete", LOG_LABEL1 | LOG_LEVEL1);
  log.write_log(strf("   Found %d message folders", static_cast<int>(found)), LOG_LABEL2 | LOG_LEVEL1);
  log.write_log("", LOG_LEVEL1);
  return tree;
}

std::string relative_folder_path(const mbox_folder& folder) {
  // The root gives "". Other names are joined up to but not including the root, so Work inside
  // Inbox gives "Inbox/Work".
  if (folder.parent == nullptr) return "";
  std::string path = folder.name;
  for (const mbox_folder* f = folder.parent; f != nullptr && f->parent != nullptr; f = f->parent)
    path = f->name + "/" + path;
  return path;
}

namespace {

// Linear search in discovery order that returns the first match. Relative paths carry no store
// name, so a folder of the first store wins over a folder of the same path in a later store.
mbox_folder* find_relative(const folder_tree& tree, const std::string& wanted) {
  for (const auto& f : tree.folder_list)
    if (f.get() != tree.root && relative_folder_path(*f) == wanted) return f.get();
  return nullptr;
}

// Levenshtein distance computed with a single row, ignoring ASCII letter case: "inbx" to "Inbox"
// is 1, one insertion.
size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

mbox_folder* find_folder(const folder_tree& tree, const std::string& path) {
  // Trailing slashes are dropped first, so "Inbox/" finds Inbox.
  std::string wanted = path;
  while (!wanted.empty() && wanted.back() == '/') wanted.pop_back();
  if (tree.root == nullptr) return nullptr;
  if (wanted.empty() || wanted == tree.root->name) return tree.root;
  if (mbox_folder* f = find_relative(tree, wanted)) return f;
  const std::string root_prefix = tree.root->name + "/";
  // Tried only after the whole path has failed, so a folder whose name equals the root's still
  // wins; otherwise "Local Folders/Inbox" resolves to Inbox.
  if (wanted.compare(0, root_prefix.size(), root_prefix) == 0)
    return find_relative(tree, wanted.substr(root_prefix.size()));
  return nullptr;
}

std::vector<std::string> nearest_folder_paths(const folder_tree& tree, const std::string& path, size_t count) {
  std::vector<std::pair<size_t, std::string>> scored;
  for (const auto& f : tree.folder_list) {
    if (f.get() == tree.root) continue;
    std::string candidate = relative_folder_path(*f);
    scored.emplace_back(edit_distance(path, candidate), std::move(candidate));
  }
  // The stable sort keeps discovery order among equal distances.
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < scored.size() && i < count; ++i) out.push_back(scored[i].second);
  return out;
}

}  // namespace quorvane
