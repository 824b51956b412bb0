/*
 * Checks a backup archive against the store. check_archive_readable rejects an archive that cannot
 * be opened with a usage error, and run_archive_check then verifies it. When no --folder was
 * given, the archive's label picks the folder and, unless --recursive or --no-recursive was given,
 * whether the folders below it are included. A label naming a folder that is absent from the store
 * counts as one error and ends the run without verifying.
 */
#include "cli/archive_check.h"

#include <cerrno>

#include "cli/usage_error.h"
#include "mailbox/ops/backup_label.h"
#include "mailbox/ops/verify_backup.h"
#include "mailbox/run/printable.h"

namespace quorvane::cli {

namespace {

// The folder the label names, by its path below the store's root entry.
mbox_folder* labelled_folder(const command_env& env, const backup_label& label) {
  // An empty label folder stands for the store's root entry; other folders match by their path
  // below the root, and the root itself is skipped.
  if (label.folder.empty()) return env.tree.root;
  for (const auto& f : env.tree.folder_list)
    if (f.get() != env.tree.root && relative_folder_path(*f) == label.folder) return f.get();
  return nullptr;
}

}  // namespace

void check_archive_readable(command_env& env, const std::string& archive) {
  file_info info;
  if (!env.ctx.fs.stat(archive, info)) throw usage_error("cannot read the archive " + describe_error(archive, errno));
  if (info.is_dir) throw usage_error("cannot read the archive " + describe_error(archive, EISDIR));
  // Opening is tried as well as stat, since a file can exist yet refuse to be read.
  unique_fd fd(env.ctx.fs, env.ctx.fs.open_read(archive));
  if (!fd.valid()) throw usage_error("cannot read the archive " + describe_error(archive, errno));
}

int run_archive_check(command_env& env, const std::string& archive) {
  if (!env.log.progress_start("Verifying backup")) return EXIT_ERRORS;
  // Reset so the count covers this run only.
  env.ctx.error_count = 0;
  mbox_folder* folder = env.folder;
  bool recursive = env.options.recursive;
  backup_label label;
  std::string reason;
  // An unreadable archive is left to the verification, which says why.
  if (!env.options.folder_given && read_backup_label(env.ctx.fs, archive, label, reason) == label_found::yes) {
    const std::string shown = label.folder.empty() ? env.tree.root->name : printable(label.folder);
    env.ctx.write_log(strf("The archive holds [%s]%s of %s", shown.c_str(),
                           label.recursive ? " and the folders below it" : "", printable(label.store).c_str()),
                      LOG_LEVEL1);
    // Only a note: a label from another store still selects folders by the same relative path in
    // this one.
    if (without_trailing_slashes(label.store) != without_trailing_slashes(env.local_folders_dir))
      env.ctx.write_log("It is compared with the same folder of " + without_trailing_slashes(env.local_folders_dir),
                        LOG_LEVEL1);
    if (!env.options.recursive_given) recursive = label.recursive;
    folder = labelled_folder(env, label);
    if (folder == nullptr) {
      env.ctx.write_log(strf("ERROR: the archive %s holds the folder [%s], which is not in %s", archive.c_str(),
                             printable(label.folder).c_str(), without_trailing_slashes(env.local_folders_dir).c_str()),
                        LOG_LABEL2 | LOG_LEVEL1);
      ++env.ctx.error_count;
      env.log.progress_end(true);
      env.ctx.write_log("", LOG_LEVEL1);
      return finish_run(env);
    }
  }
  verify_backup(env.ctx, *folder, recursive, archive);
  env.log.progress_end(true);
  env.ctx.write_log("", LOG_LEVEL1);
  return finish_run(env);
}

}  // namespace quorvane::cli
