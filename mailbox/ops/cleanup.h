#pragma once
// Deletes the index files and search-data directories that Thunderbird rebuilds by itself.

#include <string>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// Before an index goes, what only it holds is carried into its folder file
// (see index_carry.h). A dry run logs what would be carried and deleted.
void delete_msf_files(run_context& ctx, mbox_folder& folder, bool recursive, bool dry_run = false);
void delete_mozmsgs_dirs(run_context& ctx, mbox_folder& folder, bool recursive);

// One folder each; they do nothing once the run is no longer running.
void delete_msf_file(run_context& ctx, mbox_folder& folder, bool dry_run = false);

// Carries the state only a current index holds into the folder file (or,
// in a dry run, logs it). False when the index must stay: the carry failed
// or the run was cancelled. Throws operation_aborted after a failed rewrite.
bool carry_before_delete(run_context& ctx, mbox_folder& folder, bool dry_run);
void delete_mozmsgs_dir(run_context& ctx, mbox_folder& folder);

// Files deleted and failures of one search directory, shared by every level
// of the removal below it.
struct removal_counts {
  int files = 0;
  int errors = 0;
};

// Empties and removes `directory`, logging each entry. True when the
// directory itself is gone. A symbolic link is deleted as an entry and never
// entered, so a link cannot lead the removal out of the mail store.
bool remove_directory_tree(run_context& ctx, const std::string& directory, removal_counts& counts);

// Removes a file, a link or a whole directory tree without logging and
// without looking at the progress state: the clean-up after a cancelled or
// failed backup must run although the run is no longer "running". Links are
// removed, never followed. True when nothing is left at `path`.
bool delete_tree(file_system& fs, const std::string& path);

}  // namespace quorvane
