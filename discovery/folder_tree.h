#pragma once
// Turns a Local Folders directory into the flat list of folder records:
// each mbox file is a folder, its subfolders live in "<file>.sbd".

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"
#include "mailbox/run/report.h"

namespace quorvane {

struct folder_tree {
  // Owns every record, the root first, in discovery order (depth first).
  std::vector<std::unique_ptr<mbox_folder>> folder_list;
  mbox_folder* root = nullptr;      // the first store's root
  std::vector<mbox_folder*> roots;  // one per store, in the order given
};

// One mail store of the tree: its root record's name ("Local Folders", an
// account's name) and directory. A store that is not to be scanned (a
// maildir store) gets its root and nothing below it.
struct store_root {
  std::string name;
  std::string directory;
  bool scan = true;
};

// Called for every record right after it was added, so that a GUI can add
// its tree node under the node of `record->parent`.
using folder_added_fn = std::function<void(mbox_folder* record)>;

// Builds the tree, logging as the main window does. The root record keeps
// `local_folders_dir` as its filename; child paths are directory + name,
// letter case kept. The copies the kept-originals journal records for a
// store are not folders of it. Siblings come in name order (letter case ignored), as a
// Windows directory listing gives them; a ".sbd" directory is entered only
// beside its mbox file, and never twice (a link back up would loop).
folder_tree build_folder_tree(const std::string& local_folders_dir, reporter& log,
                              file_system& fs = file_system::real(), const folder_added_fn& on_added = {});

// The same for several stores, each under a root record of its own.
folder_tree build_folder_tree(const std::vector<store_root>& stores, reporter& log,
                              file_system& fs = file_system::real(), const folder_added_fn& on_added = {});

// Whether a file of this name can be a mail folder: Thunderbird lists no
// folder for a name that begins with '.' or '#' or ends with '~', for its
// filter, log, POP-state and feed data files, or for a name ending in .msf,
// .snm, .toc, .sbd or .mozmsgs (these endings case-sensitive); nor are
// files with the extension .zip or .dat (from the last dot, case-sensitive)
// folders. The tree also takes only files, and leaves out kept originals.
bool is_mail_folder_name(const std::string& name);

// Whether a name has the form of an original kept beside its folder:
// "<file>_<tag>_yyyy_mm_dd_hh_nn_ss" with one of the rewrites' tags. The tree
// skips such a file even when the journal does not list it (an earlier
// version kept it), and says so at debug level 2.
bool looks_like_kept_original(const std::string& name);

// Finds a folder by names joined with "/" below the root ("Inbox/Sub");
// "" or the root's name ("Local Folders") is the root, and a path may also
// begin with the root's name and "/" as folder_path() writes it. Null when there is none.
mbox_folder* find_folder(const folder_tree& tree, const std::string& path);
// The relative paths of up to `count` folders whose paths are closest to
// `path` (fewest edits, letter case ignored), closest first: what a user
// who mistyped a folder most likely meant.
std::vector<std::string> nearest_folder_paths(const folder_tree& tree, const std::string& path, size_t count = 3);
// The path of a folder relative to the root, as find_folder() takes it.
std::string relative_folder_path(const mbox_folder& folder);

}  // namespace quorvane
