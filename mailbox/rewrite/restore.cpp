#include "mailbox/rewrite/restore.h"

#include <cerrno>

#include "mailbox/io/file_copy.h"
#include "mailbox/rewrite/made_folders.h"

namespace quorvane {

namespace {

// A name not yet taken: `base`, else base_2, base_3, ...
std::string free_name(file_system& fs, const std::string& base, const std::string& also_taken) {
  std::string name = base;
  for (int k = 2; fs.exists(name) || name == also_taken; ++k) name = base + "_" + std::to_string(k);
  return name;
}

// One restore: the steps share what the earlier ones found. Each step that
// can fail returns false after logging (and, for an error, counting).
class restore_run {
 public:
  restore_run(run_context& ctx, kept_originals& originals, const kept_original& entry)
      : ctx_(ctx),
        fs_(ctx.fs),
        originals_(originals),
        entry_(entry),
        stamp_(time_stamp(ctx.now())),
        mode_(ctx.backup()) {}

  bool run() {
    ctx_.write_log(strf("Restoring [%s] from %s", entry_.folder.c_str(), entry_.copy.c_str()), LOG_LEVEL1);
    if (!find_target() || !check_place() || !bring_copy_beside() || !swap_in()) return false;
    keep_replaced();
    // The folder holds again every message a split moved out of it: the
    // folders the split made go, unless mail came into them since.
    if (!entry_.made.empty()) remove_made_folders(ctx_, entry_, true);
    tidy_up();
    ++ctx_.done_count;
    return true;
  }

 private:
  bool stopped() {
    ctx_.write_log("Stopped before the folder was changed; nothing restored", LOG_LEVEL1);
    return false;
  }
  bool cancelled() {
    ctx_.log.pump();
    return ctx_.cancelled();
  }
  // The copy made beside the folder from another file system goes when the
  // restore does not happen.
  void drop_source_copy() {
    if (!same_fs_) fs_.remove_file(source_);
  }
  bool refused_copy(const std::string& reason) {
    return ctx_.fail(strf("ERROR: %s %s; nothing restored", entry_.copy.c_str(), reason.c_str()));
  }

  // A folder file that is a link was rewritten at its target: the original
  // goes back there, and the link stays.
  bool find_target() {
    target_ = entry_.folder_file;
    file_info link;
    if (fs_.stat(target_, link, false) && link.is_link) {
      std::string real;
      file_info real_info;
      if (!fs_.resolve_links(entry_.folder_file, real) || !fs_.stat(real, real_info, false))
        return ctx_.fail("ERROR: cannot follow the link " + describe_error(entry_.folder_file, errno) +
                         "; nothing restored");
      if (real_info.owner != fs_.user_id())
        return ctx_.fail(strf("ERROR: %s is a link to %s, which belongs to another user; nothing restored",
                              entry_.folder_file.c_str(), real.c_str()));
      target_ = real;
    }
    target_dir_ = directory_part(target_);
    return true;
  }

  // The copy is still the file kept, and the folder's place can take it.
  bool check_place() {
    if (const std::string reason = originals_.why_not_offered(entry_); !reason.empty()) return refused_copy(reason);
    file_info current;
    if (fs_.stat(target_, current, false) && !current.is_file)
      return ctx_.fail(strf("ERROR: %s is not a regular file; nothing restored", target_.c_str()));
    if (!fs_.is_dir(target_dir_) && !fs_.make_dirs(target_dir_, 0755))
      return ctx_.fail("ERROR: cannot create " + describe_error(target_dir_, errno));
    fs_.stat(entry_.copy, copy_info_);
    file_info dir_info;
    fs_.stat(target_dir_, dir_info);
    same_fs_ = copy_info_.device == dir_info.device;
    source_ = entry_.copy;
    return true;
  }

  // What goes into the folder's name: the copy itself, or on another file
  // system a full copy of it beside the folder first, hidden from
  // Thunderbird by its leading dot. That copy is made before the journal is
  // locked, and a cancel stops it.
  bool bring_copy_beside() {
    if (!same_fs_) {
      source_ = free_name(fs_, target_dir_ + "." + file_name_part(target_) + "_restoring_" + stamp_, "");
      if (!copy_file_exclusive(fs_, entry_.copy, source_, static_cast<int>(copy_info_.mode & 0700),
                               [this](std::uint64_t) { return !cancelled(); })) {
        const int err = errno;
        if (err == ECANCELED) return stopped();
        return ctx_.fail("ERROR: cannot copy " + entry_.copy + " -> " + describe_error(source_, err) +
                         "; nothing restored");
      }
    }
    if (cancelled()) {
      drop_source_copy();
      return stopped();
    }
    return true;
  }

  // With the journal locked: the replaced file is recorded under the names
  // it gets before it gets them, then the two files change places.
  bool swap_in() {
    journal& records = originals_.records();
    journal::lock held(records);
    if (!held.held()) {
      drop_source_copy();
      return ctx_.fail("ERROR: cannot lock " + describe_error(records.lock_path(), held.error()) +
                       "; nothing restored");
    }
    // Looked at again under the lock: the copy and the folder may have
    // changed while the copy was made.
    if (const std::string reason = originals_.why_not_offered(entry_); !reason.empty()) {
      drop_source_copy();
      return refused_copy(reason);
    }
    file_info current;
    const bool has_current = fs_.stat(target_, current, false);
    if (has_current && !current.is_file) {
      drop_source_copy();
      return ctx_.fail(strf("ERROR: %s is not a regular file; nothing restored", target_.c_str()));
    }
    // The last moment a cancel stops the restore; from here on it completes.
    if (cancelled()) {
      drop_source_copy();
      return stopped();
    }
    if (!has_current) {
      if (!fs_.rename_noreplace(source_, target_)) {
        const int err = errno;
        drop_source_copy();
        return ctx_.fail(strf("Cannot copy %s -> %s", source_.c_str(), target_.c_str()), describe_error(target_, err));
      }
      fs_.sync_dir(target_dir_);
      return true;
    }
    aside_ = free_name(fs_,
                       (mode_ == backup_mode::temp ? ctx_.temp_directory : target_dir_) + file_name_part(target_) +
                           "_beforerestore_" + stamp_,
                       source_);
    // Where the swap cannot be made in one step, the current file is first
    // renamed beside itself; either way it is recorded under the name it
    // gets before it gets it.
    const std::string park =
        free_name(fs_, target_dir_ + "." + file_name_part(target_) + "_replaced_" + stamp_, source_);
    replaced_.store = store_key(entry_.store);
    replaced_.folder = entry_.folder;
    replaced_.folder_file = target_;
    replaced_.tag = "beforerestore";
    replaced_.time = ctx_.now();
    replaced_.copy = source_;
    take_identity(replaced_, current);
    std::vector<kept_original> all = records.load();
    replaced_.id = records.take_number();
    kept_original at_park = replaced_;
    at_park.copy = park;
    if (!records.save(std::move(all), {replaced_, at_park})) {
      const int err = errno;
      drop_source_copy();
      return ctx_.fail("ERROR: cannot record the restore in " + describe_error(records.path(), err) +
                       "; nothing restored");
    }
    // Nobody else may write to a kept original: the file that becomes
    // one loses write access for group and others first, and the
    // restored file gets the folder file's bits once it is in place.
    const int private_mode = static_cast<int>(current.mode & ~written_by_others);
    if (current.mode != static_cast<std::uint32_t>(private_mode)) fs_.set_mode(target_, private_mode);
    fs_.set_mode(source_, private_mode);
    if (fs_.rename_exchange(source_, target_)) {
      parked_ = source_;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // No atomic swap on this file system: the folder's name is empty for
      // a moment, while both files are kept and listed.
      if (!fs_.rename_noreplace(target_, park)) {
        const int err = errno;
        drop_source_copy();
        fs_.set_mode(target_, static_cast<int>(current.mode));
        return ctx_.fail(strf("Cannot move/rename [%s]", target_.c_str()), describe_error(park, err));
      }
      parked_ = park;
      if (!fs_.rename_noreplace(source_, target_)) {
        const int err = errno;
        return ctx_.fail(strf("Cannot copy %s -> %s", source_.c_str(), target_.c_str()), describe_error(target_, err));
      }
    } else {
      const int err = errno;
      drop_source_copy();
      fs_.set_mode(target_, static_cast<int>(current.mode));
      return ctx_.fail(strf("Cannot copy %s -> %s", source_.c_str(), target_.c_str()), describe_error(target_, err));
    }
    fs_.set_mode(target_, static_cast<int>(current.mode));
    fs_.sync_dir(target_dir_);
    if (directory_part(parked_) != target_dir_) fs_.sync_dir(directory_part(parked_));
    return true;
  }

  // The replaced file is recorded where the swap left it; it now goes to
  // where the backup mode keeps originals, recorded again on the way.
  void keep_replaced() {
    if (parked_.empty()) return;
    ctx_.write_log(strf("Keeping the replaced file as %s", aside_.c_str()), LOG_LEVEL1);
    kept_original final_place = replaced_;
    final_place.copy = aside_;
    if (!originals_.move_recorded(parked_, final_place, 0600)) {
      // The replaced file stays where the swap left it, and is listed there.
      const std::string reason = originals_.lock_error() != 0
                                     ? describe_error(originals_.lock_path(), originals_.lock_error())
                                     : describe_error(aside_, errno);
      ctx_.fail(strf("Cannot move/rename [%s]", parked_.c_str()), reason);
      aside_ = parked_;
    }
    if (mode_ == backup_mode::temp && directory_part(aside_) == ctx_.temp_directory) fs_.set_mode(aside_, 0600);
  }

  void tidy_up() {
    // The restored file is on disk under the folder's name: the copy it came
    // from on another file system can go.
    if (!same_fs_ && !fs_.remove_file(entry_.copy))
      ctx_.fail_uncounted(strf("Cannot delete %s", entry_.copy.c_str()), LOG_LEVEL1,
                          describe_error(entry_.copy, errno));
    // An index Thunderbird made for a copy kept beside its folder.
    if (!fs_.exists(entry_.copy) && fs_.is_file(entry_.copy + ".msf")) fs_.remove_file(entry_.copy + ".msf");
    {
      journal& records = originals_.records();
      journal::lock held(records);
      if (!held.held())
        ctx_.fail("Cannot lock " + describe_error(records.lock_path(), held.error()));
      else if (!records.save(records.load()))
        ctx_.fail_uncounted("Cannot record the restore in " + describe_error(records.path(), errno));
    }
    const std::string index = target_ + ".msf";
    if (fs_.exists(index)) {
      ctx_.write_log("Deleting " + index, LOG_LEVEL1);
      if (!fs_.remove_file(index))
        ctx_.fail_uncounted(strf("Cannot delete %s", index.c_str()), LOG_LEVEL1, describe_error(index, errno));
    }
    if (!parked_.empty())
      ctx_.write_log(strf("Restored [%s]; the file it replaced is kept as %s", entry_.folder.c_str(), aside_.c_str()),
                     LOG_LEVEL1);
    else
      ctx_.write_log(strf("Restored [%s], whose file was gone", entry_.folder.c_str()), LOG_LEVEL1);
  }

  run_context& ctx_;
  file_system& fs_;
  kept_originals& originals_;
  const kept_original& entry_;
  const std::string stamp_;
  const backup_mode mode_;
  std::string target_;      // the file the copy replaces (a link's target)
  std::string target_dir_;  // its directory, with the trailing '/'
  file_info copy_info_;
  bool same_fs_ = true;
  std::string source_;  // what goes into the folder's name
  std::string aside_;   // where the replaced file is kept in the end
  std::string parked_;  // where the replaced file is right after the swap
  kept_original replaced_;
};

}  // namespace

bool restore_kept_original(run_context& ctx, kept_originals& originals, const kept_original& entry) {
  return restore_run(ctx, originals, entry).run();
}

}  // namespace quorvane
