#include "mailbox/ops/backup.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "mailbox/io/file_copy.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/backup_label.h"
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
// Names tried after the first is taken ("_2" ... ), before giving up.
constexpr int last_number = 9999;

// One call of backup_to_zip: the values every step shares.
struct backup_run {
  struct added_file {
    std::string name;  // the folder's name
    std::uint64_t size = 0;
  };

  run_context& ctx;
  std::string stem;  // destination + "backup_" + the folder file's name + "_" + time stamp
  std::string root_directory;
  std::uint64_t total = 0;
  int files = 0;
  int errors = 0;
  int zip_file_number = 0;
  std::vector<added_file> added{};
  // A backup never replaces a file: when a name is taken (a backup of the
  // same second, of another store or of this one) the next is numbered.
  int number = 1;
  // What this run created under its unfinished names; nothing else is
  // ever deleted after a failure.
  std::string part_archive{};
  std::string part_directory{};
  bool copy_directory_failed = false;

  std::string base() const { return number == 1 ? stem : stem + "_" + std::to_string(number); }
  std::string archive() const { return base() + ".zip"; }
  std::string unfinished_archive() const { return archive() + unfinished_suffix; }
  std::string unfinished_directory() const { return base() + unfinished_suffix; }

  // Whether anything is at a name the backup numbered `number` would use.
  bool taken() {
    return ctx.fs.exists(archive()) || ctx.fs.exists(unfinished_archive()) || ctx.fs.exists(base()) ||
           ctx.fs.exists(unfinished_directory());
  }
  // Moves on to the first number from `from` whose names are all free;
  // false when there is none left to try.
  bool free_number_from(int from) {
    for (number = from; number <= last_number; ++number)
      if (!taken()) return true;
    number = last_number;
    return false;
  }

  void note_reason(const std::string& path, int err) { ctx.write_log("   " + describe_error(path, err), LOG_LEVEL1); }

  // The stored name: the path below the selected folder's directory, with
  // "/" between directories as ZIP wants it.
  std::string relative_name(const std::string& filename) const {
    if (filename.compare(0, root_directory.size(), root_directory) == 0) return filename.substr(root_directory.size());
    return file_name_part(filename);
  }

  void add_folder_file(zip_writer& zip, const mbox_folder& f) {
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
    // The copy's directory is new and this run's own: nothing is there to replace.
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

  // Creates the unfinished directory of the uncompressed copy, before its
  // first file, as a new directory: at the next free number when the name
  // was taken meanwhile. False after logging and counting the failure, once.
  bool make_copy_directory() {
    if (!part_directory.empty()) return true;
    if (copy_directory_failed) return false;
    for (;;) {
      if (ctx.fs.make_dir(unfinished_directory(), 0700)) {
        part_directory = unfinished_directory();
        ctx.write_log("Backup Destination: " + base() + "/", LOG_LEVEL1);
        return true;
      }
      const int err = errno;
      if (err != EEXIST || !free_number_from(number + 1)) {
        ctx.write_log("Cannot create directory " + unfinished_directory(), LOG_LEVEL1);
        note_reason(unfinished_directory(), err);
        ++errors;
        copy_directory_failed = true;
        return false;
      }
    }
  }

  void copy_folder_file(const mbox_folder& f) {
    if (!ctx.fs.is_file(f.filename) || !make_copy_directory()) return;
    const std::string target = part_directory + "/" + relative_name(f.filename);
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
    const std::string& archive = part_archive;
    const std::string& directory = part_directory;
    file_info info;
    if (!archive.empty() && ctx.fs.stat(archive, info, false) && !info.is_dir) {
      ctx.write_log("Deleting file " + archive, LOG_LEVEL1);
      if (!ctx.fs.remove_file(archive)) {
        ctx.write_log("Error: Cannot delete!", LOG_LABEL2 | LOG_LEVEL1);
        return;
      }
    }
    if (!directory.empty() && ctx.fs.stat(directory, info, false) && info.is_dir) {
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

  // Gives the finished backup (the archive or the copy's directory) its
  // final name without ever replacing anything: when the name was taken
  // since the run began, the next free number is used and logged. False
  // after logging and counting the failure.
  bool publish(const std::string& part, bool is_archive) {
    for (;;) {
      const std::string final_name = is_archive ? archive() : base();
      if (ctx.fs.rename_noreplace(part, final_name)) {
        ctx.fs.sync_dir(directory_part(final_name));
        return true;
      }
      const int err = errno;
      if ((err == EEXIST || err == ENOTEMPTY) && free_number_from(number + 1)) {
        ctx.write_log("Backup Destination: " + (is_archive ? archive() : base() + "/"), LOG_LEVEL1);
        continue;
      }
      ctx.write_log("Cannot rename " + part + " -> " + final_name, LOG_LEVEL1);
      note_reason(final_name, err);
      ++errors;
      return false;
    }
  }
};

}  // namespace

void backup_to_zip(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& destination) {
  backup_to_zip(ctx, folder, recursive, destination, backup_options{});
}

void backup_to_zip(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& destination,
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
  run.free_number_from(1);
  zip_writer zip(ctx.fs, run.unfinished_archive());
  zip.set_compression_level(options.compression_level);
  // What the archive holds, for checking it later without being told.
  zip.set_comment(backup_label_text(label_of(folder, recursive)));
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
  for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) { run.add_folder_file(zip, f); });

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
    bool written = zip.write_all();
    // Another run took the name between the look and the creation.
    while (!written && zip.name_taken() && run.free_number_from(run.number + 1)) {
      zip.set_archive_name(run.unfinished_archive());
      ctx.write_log("Backup Destination: " + run.archive(), LOG_LEVEL1);
      written = zip.write_all();
    }
    if (zip.created()) run.part_archive = zip.archive_name();
    if (!written && !zip.stopped()) {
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
      for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) { run.copy_folder_file(f); });
    else
      run.decline_all(options.size_limit);
    copied = copy;
  }

  // Complete: only now does the backup take its final name.
  std::string made;
  if (!failed && ctx.running()) {
    const std::string& part = copied ? run.part_directory : run.part_archive;
    if (!part.empty()) {
      if (run.publish(part, !copied)) {
        made = copied ? run.base() : run.archive();
      } else {
        failed = true;
        stopped_by = "Cannot rename " + part + " -> " + (copied ? run.base() : run.archive());
      }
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
  if (!made.empty()) ctx.made.push_back(made);
}

}  // namespace quorvane
