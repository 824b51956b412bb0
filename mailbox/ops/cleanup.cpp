#include "mailbox/ops/cleanup.h"

#include <vector>

#include "mailbox/model/scanner.h"
#include "mailbox/ops/folder_walk.h"
#include "mailbox/ops/index_carry.h"
#include "mailbox/ops/kept_originals.h"

namespace quorvane {

namespace {

std::string last_component(const std::string& path) { return file_name_part(without_trailing_slashes(path)); }

std::string join(const std::string& directory, const std::string& name) {
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

template <class Each>
void run_cleanup(run_context& ctx, mbox_folder& folder, bool recursive, const char* header, Each each) {
  ctx.write_log(strf(header, folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  ctx.done_count = 0;
  ctx.error_count = 0;
  const std::size_t first_original = ctx.rewritten_originals.size();
  std::string stopped_by;
  try {
    for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) { each(ctx, f); });
  } catch (const operation_aborted& e) {
    // A carry that failed has put its folder back and kept its index.
    stopped_by = e.what();
  }
  if (!stopped_by.empty())
    ctx.write_log(stopped_on_error_line(stopped_by), LOG_LABEL1 | LOG_LEVEL1);
  else
    ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  if (ctx.rewritten_originals.size() > first_original) log_rewritten_originals(ctx, first_original);
  ctx.write_log(strf("Deleted %d files", ctx.done_count), LOG_LABEL2 | LOG_LEVEL1);
  ctx.write_log(strf("%d Errors!", ctx.error_count), LOG_LEVEL1);
}

}  // namespace

void delete_msf_files(run_context& ctx, mbox_folder& folder, bool recursive, bool dry_run) {
  run_cleanup(ctx, folder, recursive, "Deleting .msf files in [%s]...",
              [dry_run](run_context& c, mbox_folder& f) { delete_msf_file(c, f, dry_run); });
}

void delete_mozmsgs_dirs(run_context& ctx, mbox_folder& folder, bool recursive) {
  run_cleanup(ctx, folder, recursive, "Deleting .mozmesgs directories files in [%s]...", delete_mozmsgs_dir);
}

void delete_msf_file(run_context& ctx, mbox_folder& folder, bool dry_run) {
  if (!ctx.running()) return;
  const std::string path = folder.filename + ".msf";
  if (!ctx.fs.is_file(path)) return;
  if (!carry_before_delete(ctx, folder, dry_run)) return;
  if (dry_run) {
    ctx.write_log("Would delete " + path, LOG_LABEL2 | LOG_LEVEL1);
    return;
  }
  // The carry's rewrite deletes the index itself.
  if (!ctx.fs.exists(path)) {
    ++ctx.done_count;
    return;
  }
  ctx.write_log("Deleting " + path, LOG_LABEL2 | LOG_LEVEL1);
  if (ctx.fs.remove_file(path)) {
    ++ctx.done_count;
  } else {
    ctx.fail("Cannot delete " + path);
  }
}

void delete_mozmsgs_dir(run_context& ctx, mbox_folder& folder) {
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

bool carry_before_delete(run_context& ctx, mbox_folder& folder, bool dry_run) {
  index_check check = check_index(ctx.fs, folder.filename, ctx.index_leeway);
  if (check.state == index_state::missing) return true;
  if (check.state != index_state::valid) {
    // Holds nothing that counts: deleted as before.
    ctx.write_log(strf("index of [%s] does not match its folder; not used", folder.name.c_str()), LOG_LEVEL1);
    ctx.write_log("  " + folder.filename + ".msf: " + check.reason, LOG_LEVEL1);
    return true;
  }
  // Most folders carry their state in their headers: that is seen from the
  // header blocks alone. Only the others are read whole, to compare.
  if (index_adds_nothing(ctx.fs, folder.filename, check.index)) return true;
  if (!folder.scanned) {
    scan_folder(ctx, folder);
    if (!ctx.running()) return false;
  }
  carry_plan plan;
  try {
    plan = plan_index_carry(ctx, folder, std::move(check));
  } catch (const io_error& e) {
    return ctx.fail(e.what());  // the index stays: it may hold what the file does not
  }
  if (!plan.needed()) return true;
  if (dry_run) {
    ctx.write_log(would_carry_line(plan, folder), LOG_LABEL2 | LOG_LEVEL1);
    return true;
  }
  return carry_index_state(ctx, folder, plan);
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
