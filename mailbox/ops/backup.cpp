#include "mailbox/ops/backup.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "mailbox/io/file_copy.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/cleanup.h"
#include "mailbox/ops/folder_walk.h"
#include "mailbox/ops/selection.h"
#include "mailbox/io/zip_writer.h"

namespace quorvane {

namespace {

enum class copy_result { copied, failed, cancelled };

// What a backup is written under until it is complete: an archive or a
// directory under its final name is always a whole backup.
constexpr const char* unfinished_suffix = ".part";

// One call of backup_to_zip: the values every step shares.
struct backup_run {
  struct added_file {
    std::string name;  // the folder's name
    std::uint64_t size = 0;
  };

  run_context& ctx;
  std::string base;
  std::string root_directory;
  std::uint64_t total = 0;
  int files = 0;
  int errors = 0;
  int zip_file_number = 0;
  std::vector<added_file> added{};

  std::string archive() const { return base + ".zip"; }
  std::string unfinished_archive() const { return archive() + unfinished_suffix; }
  std::string unfinished_directory() const { return base + unfinished_suffix; }

  void note_reason(const std::string& path, int err) { ctx.write_log("   " + describe_error(path, err), LOG_LEVEL1); }

  // The stored name: the path below the selected folder's directory, with
  // "/" between directories as ZIP wants it.
  std::string relative_name(const std::string& filename) const {
    if (filename.compare(0, root_directory.size(), root_directory) == 0) return filename.substr(root_directory.size());
    return file_name_part(filename);
  }

  void add_folder_file(zip_writer& zip, const tmboxfolder& f) {
    file_info info;
    if (!ctx.fs.stat(f.filename, info) || !info.is_file) return;
    total += info.size;
    added.push_back({f.name, info.size});
    if (zip.add_entry(f.filename, relative_name(f.filename))) {
      ctx.write_log("Added file " + f.filename, LOG_LEVEL1);
      ++files;
    } else {
      const int err = errno;
      ctx.write_log("Cannot add " + f.filename, LOG_LEVEL1);
      note_reason(f.filename, err);
      ++errors;
    }
  }

  copy_result copy_file(const std::string& from, const std::string& to, int& err) {
    unique_fd in(ctx.fs, ctx.fs.open_read(from));
    if (!in.valid()) {
      err = errno;
      return copy_result::failed;
    }
    file_info existing;
    if (ctx.fs.stat(to, existing, false) && !existing.is_dir) ctx.fs.remove_file(to);
    unique_fd out(ctx.fs, ctx.fs.create_new(to, 0600));
    if (!out.valid()) {
      err = errno;
      return copy_result::failed;
    }
    file_info info;
    ctx.fs.stat(from, info);
    copy_result result = copy_result::copied;
    const copy_outcome outcome = copy_blocks(ctx.fs, in.get(), out.get(), [&](std::uint64_t copied) {
      if (copied > 0 && info.size > 0)
        ctx.log.set_progress_sub(static_cast<double>(copied) / static_cast<double>(info.size));
      return ctx.running();
    });
    if (outcome == copy_outcome::stopped) {
      result = copy_result::cancelled;
    } else if (outcome == copy_outcome::failed) {
      err = errno;
      result = copy_result::failed;
    }
    in.close();
    if (result == copy_result::copied && !ctx.fs.sync(out.get())) {
      err = errno;
      result = copy_result::failed;
    }
    if (!out.close() && result == copy_result::copied) {
      err = errno;
      result = copy_result::failed;
    }
    if (result == copy_result::failed) ctx.fs.remove_file(to);
    return result;
  }

  void copy_folder_file(const tmboxfolder& f) {
    if (!ctx.fs.is_file(f.filename)) return;
    const std::string target = unfinished_directory() + "/" + relative_name(f.filename);
    const std::string directory = without_trailing_slashes(directory_part(target));
    // Private mail in what may be a shared directory: owner only.
    if (!ctx.fs.make_dirs(directory, 0700)) {
      const int err = errno;
      ctx.write_log("Cannot create directory " + directory, LOG_LEVEL1);
      note_reason(directory, err);
      ++errors;
      return;
    }
    int err = 0;
    switch (copy_file(f.filename, target, err)) {
      case copy_result::copied:
        ctx.write_log("copied file " + f.filename, LOG_LEVEL1);
        ++files;
        break;
      case copy_result::failed:
        ctx.write_log("Cannot copy " + f.filename + " -> " + target, LOG_LEVEL1);
        note_reason(f.filename, err);
        ++errors;
        break;
      case copy_result::cancelled:
        break;  // the whole copy is deleted afterwards
    }
  }

  // After a cancel or a failed archive: nothing half-written stays behind.
  void delete_partial_backup() {
    ctx.write_log("Backed-up files to be deleted", LOG_LABEL1 | LOG_LEVEL1);
    const std::string archive = unfinished_archive();
    const std::string directory = unfinished_directory();
    file_info info;
    if (ctx.fs.stat(archive, info, false) && !info.is_dir) {
      ctx.write_log("Deleting file " + archive, LOG_LEVEL1);
      if (!ctx.fs.remove_file(archive)) {
        ctx.write_log("Error: Cannot delete!", LOG_LABEL2 | LOG_LEVEL1);
        return;
      }
    }
    if (ctx.fs.stat(directory, info, false) && info.is_dir) {
      ctx.write_log("Deleting directory " + directory, LOG_LEVEL1);
      if (!delete_tree(ctx.fs, directory)) {
        ctx.write_log("Error: Cannot delete!", LOG_LABEL2 | LOG_LEVEL1);
        return;
      }
    }
  }

  // Too large for the archive and no uncompressed copy wanted: nothing is
  // backed up, and a backup that saved nothing is no success.
  void decline_all(std::uint64_t limit) {
    for (const added_file& f : added) {
      std::string size = format_size(static_cast<std::int64_t>(f.size));
      if (size.find(" bytes") == std::string::npos)
        size += strf(", %llu bytes", static_cast<unsigned long long>(f.size));
      ctx.write_log(strf("Cannot back up [%s] (%s): the selected folders come to %llu bytes, more than the %llu a "
                         "ZIP archive holds, and no uncompressed copy was made",
                         f.name.c_str(), size.c_str(), static_cast<unsigned long long>(total),
                         static_cast<unsigned long long>(limit)),
                    LOG_LEVEL1);
      ++errors;
    }
  }

  // Gives the finished archive its final name, replacing one made in the
  // same second. False after logging and counting the failure.
  bool publish_archive() {
    if (ctx.fs.rename_replace(unfinished_archive(), archive())) {
      ctx.fs.sync_dir(directory_part(archive()));
      return true;
    }
    const int err = errno;
    ctx.write_log("Cannot rename " + unfinished_archive() + " -> " + archive(), LOG_LEVEL1);
    note_reason(archive(), err);
    ++errors;
    return false;
  }

  // The same for the uncompressed copy: a directory of the same second is
  // replaced only once the new one is complete.
  bool publish_directory() {
    const std::string directory = unfinished_directory();
    if (!ctx.fs.is_dir(directory)) return true;  // nothing was copied
    file_info info;
    if (ctx.fs.stat(base, info, false) && info.is_dir && !delete_tree(ctx.fs, base)) {
      const int err = errno;
      ctx.write_log("Cannot delete " + base, LOG_LEVEL1);
      note_reason(base, err);
      ++errors;
      return false;
    }
    if (ctx.fs.rename_noreplace(directory, base)) {
      ctx.fs.sync_dir(directory_part(base));
      return true;
    }
    const int err = errno;
    ctx.write_log("Cannot rename " + directory + " -> " + base, LOG_LEVEL1);
    note_reason(base, err);
    ++errors;
    return false;
  }
};

}  // namespace

void backup_to_zip(run_context& ctx, tmboxfolder& folder, bool recursive, const std::string& destination) {
  backup_to_zip(ctx, folder, recursive, destination, backup_options{});
}

void backup_to_zip(run_context& ctx, tmboxfolder& folder, bool recursive, const std::string& destination,
                   const backup_options& options) {
  ctx.write_log(strf("Backing up messages in [%s]...", folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  ctx.done_count = 0;
  ctx.error_count = 0;

  // The root entry's filename is the Local Folders directory itself.
  const std::string folder_file = without_trailing_slashes(folder.filename);
  std::string dest = destination.empty() ? directory_part(folder_file) : destination;
  if (dest.empty()) dest = "./";
  if (dest.back() != '/') dest += '/';

  backup_run run{ctx, dest + "backup_" + file_name_part(folder_file) + "_" + time_stamp(ctx.now()),
                 directory_part(folder_file)};
  zip_writer zip(ctx.fs, run.unfinished_archive());
  zip.set_compression_level(options.compression_level);
  ctx.write_log("Backup Destination: " + run.archive(), LOG_LEVEL1);

  // Checked before anything is read, so that a mistyped directory is
  // reported as such and never created by the uncompressed copy.
  file_info dest_info;
  const std::string dest_dir = without_trailing_slashes(dest);
  if (!ctx.fs.stat(dest_dir, dest_info) || !dest_info.is_dir) {
    const int err = dest_info.exists ? ENOTDIR : errno;
    ctx.write_log("Cannot use backup destination " + describe_error(dest_dir, err), LOG_LABEL2 | LOG_LEVEL1);
    ctx.error_count = 1;
    return;
  }

  ctx.write_log("Adding files...", LOG_LABEL1 | LOG_LEVEL1);
  for_each_folder(ctx, folder, recursive, [&](tmboxfolder& f) { run.add_folder_file(zip, f); });

  bool failed = false;
  bool copied = false;
  std::string stopped_by;
  if (!ctx.running()) {
    // Cancelled while adding: nothing has been written yet.
  } else if (fits_in_archive(run.total, options.size_limit)) {
    zip.on_progress = [&](int percent) {
      ctx.log.set_progress_main(percent / 100.0);
      if (ctx.cancelled()) zip.stop();
    };
    zip.on_start_file = [&](const std::string& name) {
      ++run.zip_file_number;
      ctx.write_log(strf("Backing up %s (%d)", file_name_part(name).c_str(), run.zip_file_number),
                    LOG_LABEL2 | LOG_LEVEL3);
    };
    zip.on_end_file = [&](int ratio) {
      ctx.write_log(strf("... ratio: %d %% (%d)", ratio, run.zip_file_number), LOG_LEVEL3);
    };
    ctx.write_log("Compressing Files...", LOG_LABEL1 | LOG_LEVEL1);
    run.zip_file_number = 0;
    if (!zip.write_all() && !zip.stopped()) {
      failed = true;
      stopped_by = zip.error();
      ctx.write_log(zip.error(), LOG_LABEL2 | LOG_LEVEL1);
      run.errors += 1;
    } else {
      ctx.write_log("Finalizing...", LOG_LABEL1 | LOG_LEVEL1);
    }
  } else {
    const bool copy = ctx.choices != nullptr && ctx.choices->confirm_uncompressed_backup();
    run.files = 0;
    run.errors = 0;
    if (copy)
      for_each_folder(ctx, folder, recursive, [&](tmboxfolder& f) { run.copy_folder_file(f); });
    else
      run.decline_all(options.size_limit);
    copied = copy;
  }

  // Complete: only now does the backup take its final name.
  if (!failed && ctx.running()) {
    if (copied && !run.publish_directory()) {
      failed = true;
      stopped_by = "Cannot rename " + run.unfinished_directory() + " -> " + run.base;
    } else if (!copied && ctx.fs.exists(run.unfinished_archive()) && !run.publish_archive()) {
      failed = true;
      stopped_by = "Cannot rename " + run.unfinished_archive() + " -> " + run.archive();
    }
  }

  if (ctx.cancelled()) {
    ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
    run.delete_partial_backup();
    ctx.error_count = run.errors;
    return;
  }
  if (failed) {
    // Nothing was backed up: the files counted as added are not in any archive.
    ctx.write_log(stopped_on_error_line(stopped_by), LOG_LABEL1 | LOG_LEVEL1);
    run.delete_partial_backup();
    ctx.error_count = run.errors;
    return;
  }
  ctx.write_log("Completed", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(strf("Sucessully backed up %d files. %d errors.", run.files, run.errors), LOG_LABEL2 | LOG_LEVEL1);
  ctx.done_count = run.files;
  ctx.error_count = run.errors;
  if (copied) {
    if (ctx.fs.is_dir(run.base)) ctx.made.push_back(run.base);
  } else if (ctx.fs.exists(run.archive())) {
    ctx.made.push_back(run.archive());
  }
}

}  // namespace quorvane
