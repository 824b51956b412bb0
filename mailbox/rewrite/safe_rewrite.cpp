#include "mailbox/rewrite/safe_rewrite.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/model/since_scan.h"

namespace quorvane {

std::string partial_file_of(const std::string& path) {
  return directory_part(path) + "." + file_name_part(path) + ".quorvane-new";
}

bool is_partial_file_name(const std::string& name) {
  static const std::string suffix = ".quorvane-new";
  return name.size() > suffix.size() + 1 && name[0] == '.' &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string keep_before_rewrite(run_context& ctx, mbox_folder& folder, const std::string& tag, const std::string& path,
                                const std::string& partial, kept_original& recorded) {
  const std::string stamp = time_stamp(ctx.now());
  const backup_mode mode = ctx.backup();
  const std::string dir = mode == backup_mode::temp ? ctx.temp_directory : directory_part(path);
  const std::string base = dir + file_name_part(folder.filename) + "_" + tag + "_" + stamp;
  // The kept copy starts as a second name of the folder's own file, so the
  // file takes the copy's bits first: nobody else may write to a kept
  // original (it would no longer be offered), and in the temporary
  // directory, which the machine's other users share, nobody else may read
  // it. The new folder file gets the folder's own bits back; a rewrite
  // given up puts them back on the old one.
  file_info info;
  const std::uint32_t private_mode = mode == backup_mode::temp ? 0600 : 0777 & ~written_by_others;
  if (ctx.fs.stat(path, info) && (info.mode & ~private_mode) != 0)
    ctx.fs.set_mode(path, static_cast<int>(info.mode & private_mode));
  // Folders of one name (Sent of two accounts, Inbox and an Inbox below
  // it) rewritten within one second, by this run or another, would want
  // the same name in the temporary directory: the later ones get "_2",
  // "_3"... A copy already there is never replaced.
  constexpr int max_tries = 100;
  std::string backup_name;
  for (int n = 1;; ++n) {
    backup_name = n == 1 ? base : base + "_" + std::to_string(n);
    if (n < max_tries && ctx.fs.exists(backup_name)) continue;
    ctx.write_log(strf("Backing up %s -> %s", path.c_str(), backup_name.c_str()), LOG_LEVEL1);
    if (keep_original_recorded(ctx, folder, tag, path, backup_name, partial, true, recorded)) break;
    const int err = errno;
    // Taken by another run since it was looked at: the next name.
    if (err == EEXIST && n < max_tries && ctx.fs.exists(path)) continue;
    if (info.exists) ctx.fs.set_mode(path, static_cast<int>(info.mode));
    ctx.fail(strf("Cannot move/rename [%s]", path.c_str()), describe_error(backup_name, err), LOG_LEVEL2);
    return std::string();
  }
  return backup_name;
}

folder_rewrite::folder_rewrite(run_context& ctx, mbox_folder& folder, std::string tag)
    : ctx_(ctx), folder_(folder), tag_(std::move(tag)), in_(ctx.fs), out_(ctx.fs) {
  out_.set_line_ends(ctx.line_ends);
}

folder_rewrite::~folder_rewrite() {
  // Left without finish() (an exception that is not an io_error): the
  // partial file must not stand in for the folder.
  if (active_) revert();
}

bool folder_rewrite::begin() {
  path_ = folder_.filename;
  file_info link;
  if (ctx_.fs.stat(folder_.filename, link, false) && link.is_link) {
    file_info target;
    if (!ctx_.fs.resolve_links(folder_.filename, path_) || !ctx_.fs.stat(path_, target, false)) {
      return ctx_.fail("ERROR: cannot follow the link " + describe_error(folder_.filename, errno) +
                       "; it is left as it is");
    }
    // Someone else's file is not ours to replace.
    if (target.owner != ctx_.fs.user_id()) {
      return ctx_.fail(strf("ERROR: %s is a link to %s, which belongs to another user; it is left as it is",
                            folder_.filename.c_str(), path_.c_str()));
    }
  }
  const since_scan state = compare_with_scan(ctx_.fs, folder_, path_, original_);
  if (state != since_scan::not_found) original_mode_ = original_.mode;
  if (state == since_scan::changed)
    return ctx_.fail(strf("ERROR: %s has changed since it was scanned; it is left as it is", path_.c_str()));

  // Only a run holding the store's lock rewrites its folders, so a partial
  // file found here was left by one that did not finish.
  partial_ = partial_file_of(path_);
  if (ctx_.fs.exists(partial_)) ctx_.fs.remove_file(partial_);

  backup_name_ = keep_before_rewrite(ctx_, folder_, tag_, path_, partial_, recorded_);
  if (backup_name_.empty()) {
    ctx_.fail_uncounted("Could not create backup file");
    return false;
  }

  // The file may have been written between the check and the copy.
  if (folder_.scanned && !folder_unchanged()) {
    ctx_.fail(strf("ERROR: %s has changed since it was scanned; it is left as it is", path_.c_str()));
    drop_copy();
    return false;
  }

  if (!in_.open(backup_name_)) {
    ctx_.fail("ERROR: cannot open " + backup_name_, describe_error(backup_name_, errno));
    drop_copy();
    return false;
  }
  if (!out_.create(partial_, static_cast<int>(original_mode_))) {
    const int err = errno;
    ctx_.fail("ERROR: cannot create file " + partial_, describe_error(partial_, err));
    in_.close();
    drop_copy();
    return false;
  }
  // Creation is subject to the umask, and a file made by another user (root
  // tidying a user's store) would change hands: the folder keeps the bits
  // and the owner it had.
  ctx_.fs.set_mode(partial_, static_cast<int>(original_mode_));
  file_info made;
  if (ctx_.fs.stat(partial_, made, false) && (made.owner != original_.owner || made.group != original_.group))
    ctx_.fs.set_owner(partial_, original_.owner, original_.group);
  next_line_ = 1;
  active_ = true;
  return true;
}

bool folder_rewrite::folder_unchanged() {
  file_info now;
  return ctx_.fs.stat(path_, now) && now.is_file && now.device == original_.device && now.inode == original_.inode &&
         now.size == original_.size && now.mtime_ns == original_.mtime_ns;
}

void folder_rewrite::drop_copy() {
  if (backup_name_.empty()) return;
  // The folder keeps its file: its own bits come back.
  ctx_.fs.set_mode(path_, static_cast<int>(original_mode_));
  if (ctx_.fs.remove_file(backup_name_) || errno == ENOENT) {
    end_recorded_rewrite(ctx_, recorded_);
  } else {
    // Still a whole copy of the folder as it is: listed, and the next run
    // says the rewrite did not finish.
    ctx_.fail_uncounted(strf("Cannot delete %s", backup_name_.c_str()), LOG_LEVEL1,
                        describe_error(backup_name_, errno));
  }
}

bool folder_rewrite::read_line(std::string_view& line) {
  if (!ctx_.running()) return false;
  try {
    if (!in_.next(line)) return false;
  } catch (const io_error& e) {
    abort(e);
  }
  if (++next_line_ % 100 == 0) ctx_.log.pump();
  return true;
}

bool folder_rewrite::next_piece(std::string_view& piece) {
  try {
    return in_.next_piece(piece);
  } catch (const io_error& e) {
    abort(e);
  }
}

std::size_t folder_rewrite::lines_before_pump(line_no last) const {
  // Runs end where the line count reaches a multiple of 100, so the pump
  // and the cancel check after it come exactly where they would line by line.
  const line_no to_pump = 100 - next_line_ % 100;
  const line_no wanted = last - next_line_ + 1;
  return static_cast<std::size_t>(wanted < to_pump ? wanted : to_pump);
}

void folder_rewrite::skip_to(line_no line) {
  std::string_view text;
  try {
    while (next_line_ < line && ctx_.running()) {
      std::size_t lines = in_.next_line_run(lines_before_pump(line - 1), text);
      if (lines == 0) {
        if (!in_.next(text)) break;
        lines = 1;
      }
      next_line_ += static_cast<line_no>(lines);
      if (next_line_ % 100 == 0) ctx_.log.pump();
    }
  } catch (const io_error& e) {
    abort(e);
  }
}

void folder_rewrite::skip_through(line_no last) { skip_to(last + 1); }

void folder_rewrite::copy_through(line_no last, line_writer& out) {
  // Runs follow each other in the reader's buffer until it is refilled,
  // which only next() does: they are gathered and written in one piece.
  // Lines that keep their line ends are copied as the bytes they are; for
  // CR LF output only lines that already end so can be.
  const bool keep = out.line_ends() == line_end_mode::keep;
  const char* gathered = nullptr;
  std::size_t gathered_size = 0;
  const auto write_gathered = [&] {
    if (gathered_size == 0) return;
    out.write_lines(std::string_view(gathered, gathered_size));
    gathered_size = 0;
  };
  std::string_view text;
  try {
    while (next_line_ <= last && ctx_.running()) {
      std::size_t lines =
          keep ? in_.next_line_run(lines_before_pump(last), text) : in_.next_crlf_run(lines_before_pump(last), text);
      if (lines > 0) {
        if (gathered_size != 0 && text.data() == gathered + gathered_size) {
          gathered_size += text.size();
        } else {
          write_gathered();
          gathered = text.data();
          gathered_size = text.size();
        }
      } else {
        write_gathered();
        if (!in_.next(text)) break;
        out.write_line(text, in_);
        lines = 1;
      }
      next_line_ += static_cast<line_no>(lines);
      if (next_line_ % 100 == 0) ctx_.log.pump();
    }
    write_gathered();
  } catch (const io_error& e) {
    abort(e);
  }
}

void folder_rewrite::write_line(std::string_view line) { out_.write_line(line, in_); }

void folder_rewrite::revert() {
  active_ = false;
  out_.abandon();
  in_.close();
  if (!ctx_.fs.remove_file(partial_) && errno != ENOENT)
    ctx_.fail_uncounted(strf("Cannot delete %s", partial_.c_str()), LOG_LEVEL1, describe_error(partial_, errno));
  ctx_.write_log(strf("Reverting %s -> %s", backup_name_.c_str(), path_.c_str()), LOG_LEVEL1);
  drop_copy();
}

void folder_rewrite::finish() {
  if (!active_) return;
  if (!ctx_.running()) {
    revert();
    return;
  }
  try {
    // On disk before it takes the folder's name: from the rename on it is
    // the only place the new folder is.
    out_.sync();
    out_.close();
  } catch (const io_error& e) {
    abort(e);
  }
  in_.close();
  // Written to meanwhile (Thunderbird, though it was asked to be closed):
  // the new file would lose what came in.
  if (!folder_unchanged()) {
    ctx_.fail(strf("ERROR: %s has changed since it was scanned; it is left as it is", path_.c_str()));
    revert();
    return;
  }
  if (!ctx_.fs.rename_replace(partial_, path_)) {
    const std::string why = strf("Cannot copy %s -> %s", partial_.c_str(), path_.c_str()) + ": " + std::strerror(errno);
    ctx_.fail(why);
    revert();
    throw operation_aborted(why);
  }
  // The rename is durable before the copy may go: in no-backup mode the
  // copy is the only other place the mail is.
  ctx_.fs.sync_dir(directory_part(path_));
  active_ = false;
  if (ctx_.backup() == backup_mode::none) {
    ctx_.write_log(strf("Deleting %s", backup_name_.c_str()), LOG_LEVEL1);
    ctx_.fs.remove_file(backup_name_);
  }
  end_recorded_rewrite(ctx_, recorded_);
  // The temporary directory is shared with the machine's other users: the
  // user's mail there is for the owner's eyes only.
  if (ctx_.backup() == backup_mode::temp && ctx_.fs.exists(backup_name_)) ctx_.fs.set_mode(backup_name_, 0600);
  note_rewritten_original(ctx_, folder_, backup_name_);
  // A rewrite that keeps the size (a status digit changed) could go
  // unnoticed by Thunderbird; without its index it reads the file afresh.
  const std::string index = folder_.filename + ".msf";
  if (ctx_.fs.exists(index)) {
    ctx_.write_log("Deleting " + index, LOG_LEVEL1);
    if (!ctx_.fs.remove_file(index))
      ctx_.fail_uncounted(strf("Cannot delete %s", index.c_str()), LOG_LEVEL1, describe_error(index, errno));
  }
}

void folder_rewrite::abort(const io_error& e) {
  ctx_.fail(e.what());
  revert();
  throw operation_aborted(e.what());
}

}  // namespace quorvane
