#include "mailbox/ops/cleanup.h"

#include <vector>

#include "mailbox/ops/folder_walk.h"

namespace quorvane {

namespace {

std::string last_component(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return file_name_part(path);
}

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

using per_folder_fn = void (*)(run_context&, tmboxfolder&);

void run_cleanup(run_context& ctx, tmboxfolder& folder, bool recursive, const char* header, per_folder_fn each) {
  ctx.write_log(strf(header, folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  ctx.done_count = 0;
  ctx.error_count = 0;
  for_each_folder(ctx, folder, recursive, [&](tmboxfolder& f) { each(ctx, f); });
  ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(strf("Deleted %d files", ctx.done_count), LOG_LABEL2 | LOG_LEVEL1);
  ctx.write_log(strf("%d Errors!", ctx.error_count), LOG_LEVEL1);
}

}  // namespace

void delete_msf_files(run_context& ctx, tmboxfolder& folder, bool recursive) {
  run_cleanup(ctx, folder, recursive, "Deleting .msf files in [%s]...", delete_msf_file);
}

void delete_mozmsgs_dirs(run_context& ctx, tmboxfolder& folder, bool recursive) {
  run_cleanup(ctx, folder, recursive, "Deleting .mozmesgs directories files in [%s]...", delete_mozmsgs_dir);
}

void delete_msf_file(run_context& ctx, tmboxfolder& folder) {
  if (!ctx.running()) return;
  const std::string path = folder.filename + ".msf";
  if (!ctx.fs.is_file(path)) return;
  ctx.write_log("Deleting " + path, LOG_LABEL2 | LOG_LEVEL1);
  if (ctx.fs.remove_file(path)) {
    ++ctx.done_count;
  } else {
    ctx.write_log("Cannot delete " + path, LOG_LEVEL1);
    ++ctx.error_count;
  }
}

void delete_mozmsgs_dir(run_context& ctx, tmboxfolder& folder) {
  if (!ctx.running()) return;
  const std::string directory = folder.filename + ".mozmsgs";
  // Only a real directory: a link of that name could point anywhere, and
  // emptying its target would delete files outside the mail store.
  file_info info;
  if (!ctx.fs.stat(directory, info, false) || !info.is_dir) return;
  removal_counts counts;
  const bool ok = remove_directory_tree(ctx, directory, counts);
  ctx.write_log(ok ? "Removed " + directory : " Cannot delete " + directory, LOG_LABEL2 | LOG_LEVEL1);
  ctx.write_log(strf("Deleted %d files. %d errors.", counts.files, counts.errors), LOG_LEVEL1);
  ctx.done_count += counts.files;
  ctx.error_count += counts.errors;
}

bool remove_directory_tree(run_context& ctx, const std::string& directory, removal_counts& counts) {
  if (!ctx.running()) return false;
  ctx.write_log("Emptying " + last_component(directory), LOG_LABEL2 | LOG_LEVEL1);
  bool result = true;
  std::vector<dir_entry> entries;
  // An unreadable directory lists nothing; its removal below then fails
  // and is counted.
  ctx.fs.list_dir(directory, entries);
  for (const dir_entry& entry : entries) {
    if (!ctx.running()) break;
    const std::string path = join(directory, entry.name);
    if (entry.is_dir) {
      // The lower level's outcome shows up here anyway: a directory that is
      // still there keeps this one from being removed.
      remove_directory_tree(ctx, path, counts);
      continue;
    }
    // Files, links (to files or to directories) and anything else: the
    // entry itself is deleted, a link's target is left alone.
    ctx.write_log("Deleting " + entry.name, LOG_LABEL2 | LOG_LEVEL1);
    if (ctx.fs.remove_file(path)) {
      ++counts.files;
    } else {
      ++counts.errors;
      result = false;
      ctx.write_log("Cannot delete " + path, LOG_LEVEL1);
    }
  }
  if (!entries.empty()) ctx.log.pump();
  if (result) {
    ctx.write_log("Removing " + last_component(directory), LOG_LEVEL1);
    result = ctx.fs.remove_dir(directory);
  }
  if (!result) {
    ++counts.errors;
    ctx.write_log("Cannot remove directory " + directory, LOG_LEVEL1);
  }
  return result;
}

bool delete_tree(file_system& fs, const std::string& path) {
  file_info info;
  if (!fs.stat(path, info, false)) return !fs.exists(path);
  if (!info.is_dir) return fs.remove_file(path);
  std::vector<dir_entry> entries;
  fs.list_dir(path, entries);
  for (const dir_entry& entry : entries) {
    const std::string inner = join(path, entry.name);
    if (entry.is_dir)
      delete_tree(fs, inner);
    else
      fs.remove_file(inner);
  }
  return fs.remove_dir(path);
}

}  // namespace quorvane
