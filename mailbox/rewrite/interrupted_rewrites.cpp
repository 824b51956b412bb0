#include "mailbox/rewrite/interrupted_rewrites.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include "mailbox/model/mail_text.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/rewrite/made_folders.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/run/store_root.h"

namespace quorvane {

namespace {

void find_partials_in(file_system& fs, const std::string& dir, int depth, std::vector<std::string>& out) {
  std::vector<dir_entry> entries;
  // Deeper than any store Thunderbird makes: a loop of bind mounts.
  if (depth > 64 || !fs.list_dir(dir, entries)) return;
  for (const dir_entry& d : entries) {
    const std::string path = dir + "/" + d.name;
    if (d.is_dir) {
      if (d.name.size() > 4 && d.name.compare(d.name.size() - 4, 4, ".sbd") == 0)
        find_partials_in(fs, path, depth + 1, out);
    } else if (!d.is_link && is_partial_file_name(d.name)) {
      out.push_back(path);
    }
  }
}

// Another process of ours may still be writing: a run on a folder whose
// link leads out of this store holds another store's lock.
bool still_running(std::int64_t pid) {
  if (pid <= 0 || pid == static_cast<std::int64_t>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::vector<std::string> find_partial_files(file_system& fs, const std::string& store_directory) {
  std::vector<std::string> out;
  find_partials_in(fs, without_trailing_slashes(store_directory), 0, out);
  return out;
}

int tidy_interrupted_rewrites(run_context& ctx, const std::string& store_directory) {
  file_system& fs = ctx.fs;
  const store_identity store = identify_store(fs, store_directory);
  const std::vector<std::string> partials = find_partial_files(fs, store.directory);
  kept_originals originals(fs, ctx.journal_directory);
  journal& records = originals.records();
  const auto started_here = [&](const kept_original& e) {
    return e.state == rewrite_state::started && belongs_to(fs, e, store) && !still_running(e.pid);
  };
  bool any_started = false;
  for (const kept_original& e : records.load()) any_started = any_started || started_here(e);
  // The usual case: nothing was left, and the journal is not even locked.
  if (partials.empty() && !any_started) return 0;

  const auto remove_partial = [&](const std::string& path) {
    if (fs.remove_file(path) || errno == ENOENT)
      ctx.write_log(strf("Removed %s, left half-written by a run that did not finish", path.c_str()), LOG_LEVEL1);
    else
      ctx.fail_uncounted(strf("Cannot delete %s", path.c_str()), LOG_LEVEL1, describe_error(path, errno));
  };
  int tidied = 0;
  std::set<std::string> removed;
  if (any_started) {
    journal::lock held(records);
    if (!held.held()) {
      ctx.fail_uncounted("Cannot lock " + describe_error(records.lock_path(), held.error()));
      return 0;
    }
    std::vector<kept_original> all = records.load();
    for (kept_original& e : all) {
      if (!started_here(e)) continue;
      ++tidied;
      if (!e.partial.empty() && fs.exists(e.partial)) {
        remove_partial(e.partial);
        removed.insert(e.partial);
      }
      // A split makes its new folders before it rewrites the folder: while
      // the folder's file is the one it found, they hold copies only and
      // go; once it was replaced, every one of them was in place before.
      if (!e.made.empty() && split_source_unchanged(fs, e)) {
        remove_made_folders(ctx, e, false);
        ctx.write_log(strf("[%s] is as it was: the split that did not finish is undone", e.folder.c_str()), LOG_LEVEL1);
      }
      file_info copy, folder;
      const bool copy_there = fs.stat(e.copy, copy, false) && copy.is_file;
      if (copy_there && fs.stat(e.folder_file, folder) && folder.device == copy.device && folder.inode == copy.inode) {
        // The new file never took the folder's name: the copy is the
        // folder's own file under a second name, and nothing is kept.
        if (fs.remove_file(e.copy)) {
          ctx.write_log(strf("[%s] is as it was: the run that was rewriting it did not finish", e.folder.c_str()),
                        LOG_LEVEL1);
          continue;
        }
      }
      e.state = rewrite_state::interrupted;
      e.partial.clear();
      if (copy_there)
        ctx.write_log(
            strf("[%s] is whole; a run that did not finish kept its original as %s", e.folder.c_str(), e.copy.c_str()),
            LOG_LEVEL1);
    }
    if (!records.save(std::move(all)))
      ctx.fail_uncounted("Cannot record the kept original in " + describe_error(records.path(), errno));
  }
  for (const std::string& p : partials) {
    if (removed.count(p) != 0) continue;
    remove_partial(p);
    ++tidied;
  }
  return tidied;
}

}  // namespace quorvane
