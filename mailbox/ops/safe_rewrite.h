#pragma once
// Every rewrite of a folder file moves the original aside first, writes the
// new file under the folder's own name from the moved-aside copy, and then
// deletes, keeps or moves back the copy. At every instant each message is
// in the folder file or in the moved-aside copy.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "mailbox/io/line_reader.h"
#include "mailbox/io/line_writer.h"
#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// Moves the folder's file aside under "<dir>/<name>_<tag>_<time stamp>" (the
// directory depends on the backup mode) and returns that name, or "" after
// logging "Cannot move/rename [...]" and counting an error. A journal of
// kept originals that cannot be locked stops the run (operation_aborted)
// with nothing moved.
// `path` is the file to move: the folder's file, or the file its link names.
std::string backup_before_rewrite(run_context& ctx, tmboxfolder& folder, const std::string& tag,
                                  const std::string& path);
inline std::string backup_before_rewrite(run_context& ctx, tmboxfolder& folder, const std::string& tag) {
  return backup_before_rewrite(ctx, folder, tag, folder.filename);
}

// Ends a rewrite: on success the copy is deleted in no-backup mode (only
// after the new file is on disk) and kept otherwise; without success the
// copy is moved back over the partly written file.
void finish_rewrite(run_context& ctx, const tmboxfolder& folder, const std::string& path,
                    const std::string& backup_name, bool success);

// One rewrite of one folder, with the calling protocol the rewriting
// operations share:
//   folder_rewrite rw(ctx, folder, "beforecompact");
//   if (!rw.begin()) return;              // logged and counted; folder untouched
//   ... rw.skip_to(line) / rw.copy_through(line) / rw.out().write_line(...)
//   rw.finish();                          // success when the run was not cancelled
// An io_error inside the copy helpers (or thrown by the caller between
// begin() and finish()) is turned into operation_aborted by guard().
class folder_rewrite {
 public:
  folder_rewrite(run_context& ctx, tmboxfolder& folder, std::string tag);
  ~folder_rewrite();

  // Refuses a file changed since its scan, moves the file aside, opens the
  // copy and creates the new file. False after logging the failure; throws
  // operation_aborted when the move cannot be recorded (see backup_before_rewrite).
  bool begin();

  // The next line to be read from the moved-aside copy (starts at 1).
  line_no next_line() const { return next_line_; }
  // Reads and drops lines while next_line() < line.
  void skip_to(line_no line);
  // Reads and drops lines while next_line() <= last.
  void skip_through(line_no last);
  // Copies lines while next_line() <= last, with the run's line ends.
  void copy_through(line_no last);
  // Reads one line; false at the end of the copy or when cancelled. A line
  // longer than the reader holds comes back as its start (see line_reader).
  bool read_line(std::string_view& line);
  // Whether the line read_line() returned last was too long to hold and
  // came back as its start; its rest comes from next_piece().
  bool line_cut() const { return in_.cut(); }
  // The next piece of the rest of a cut line; false once it is all read.
  bool next_piece(std::string_view& piece);
  // The line end of the line read_line() returned last, for a line written
  // in its place; the rest of a line too long to hold is passed over.
  std::string_view line_end() {
    if (in_.cut()) in_.skip_rest();
    return in_.line_end();
  }
  // Writes the line read_line() returned last whole, with the run's line end.
  void write_line(std::string_view line);

  line_writer& out() { return out_; }

  // Flushes the new file to disk, closes both files, and calls
  // finish_rewrite with whether the run is still going. After a successful
  // rewrite the folder's index (".msf") is deleted so Thunderbird rebuilds it.
  void finish();

  // Runs `work` and turns an io_error into a restored folder, a logged and
  // counted error, and operation_aborted.
  template <class F>
  void guard(F&& work) {
    try {
      work();
    } catch (const io_error& e) {
      abort(e);
    }
  }

  const std::string& backup_name() const { return backup_name_; }

 private:
  [[noreturn]] void abort(const io_error& e);
  // How many lines a run may take, up to `last`, before the next pump is due.
  std::size_t lines_before_pump(line_no last) const;
  // Moves the copy back after a failed start; the folder is as before.
  void put_back();
  // Closes both files and moves the copy back over the partial file.
  void revert();

  run_context& ctx_;
  tmboxfolder& folder_;
  // The file rewritten: the folder's file, or for a symbolic link (a big
  // folder moved to another disk) the file it names, so the link stays.
  std::string path_;
  std::string tag_;
  std::string backup_name_;
  line_reader in_;
  line_writer out_;
  line_no next_line_ = 1;
  bool active_ = false;
  std::uint32_t original_mode_ = 0600;
};

}  // namespace quorvane
