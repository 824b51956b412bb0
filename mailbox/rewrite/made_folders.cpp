/*
 * Decides whether a split's source file is unchanged and removes the folder files a split made,
 * each judged against the size, modification time, device and inode recorded for it.
 */
#include "mailbox/rewrite/made_folders.h"

#include <cerrno>

namespace quorvane {

bool split_source_unchanged(file_system& fs, const kept_original& e) {
  file_info now;
  // An entry with no recorded source inode (0) counts as changed, so this returns false.
  return e.source_inode != 0 && fs.stat(e.folder_file, now) && now.is_file && now.device == e.source_device &&
         now.inode == e.source_inode;
}

int remove_made_folders(run_context& ctx, const kept_original& e, bool only_as_made) {
  file_system& fs = ctx.fs;
  int removed = 0;
  for (const made_file& m : e.made) {
    file_info info;
    // Links are not followed; a name already gone is skipped and not counted.
    if (!fs.stat(m.path, info, false)) continue;
    const bool as_made = info.is_file && !info.is_link && info.size == m.size && info.mtime_ns == m.mtime_ns &&
                         info.device == m.device && info.inode == m.inode;
    // Without only_as_made, a file whose recorded inode is 0 is removed even when it differs.
    if (!info.is_file || info.is_link || (!as_made && (only_as_made || m.inode != 0))) {
      ctx.write_log(strf("%s has changed since the split made it; it is left as it is", m.path.c_str()), LOG_LEVEL1);
      continue;
    }
    if (!fs.remove_file(m.path) && errno != ENOENT) {
      ctx.fail_uncounted(strf("Cannot delete %s", m.path.c_str()), LOG_LEVEL1, describe_error(m.path, errno));
      continue;
    }
    ctx.write_log(strf("Removed %s, made by the split", m.path.c_str()), LOG_LEVEL1);
    ++removed;
    const std::string index = m.path + ".msf";
    if (fs.exists(index)) fs.remove_file(index);
  }
  // Syncs the folder's directory once, only when something was removed.
  if (removed > 0) fs.sync_dir(directory_part(e.folder_file));
  return removed;
}

}  // namespace quorvane
