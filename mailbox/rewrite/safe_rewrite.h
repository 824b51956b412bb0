#pragma once
// Every rewrite of a folder file keeps the original and writes the new
// file beside the folder under a hidden name, forces it to disk and only
// then renames it over the folder's name in one step. At every instant the
// folder's name holds the old file or the complete new one; the original
// is kept first (a second name of the same file where the backup mode's
// place lies on the same file system, else a copy forced to disk) and
// recorded in the journal as a rewrite started, so that a run killed
// half-way is found and tidied by the next one (interrupted_rewrites).

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "mailbox/io/line_reader.h"
#include "mailbox/io/line_writer.h"
#include "mailbox/model/records.h"
#include "mailbox/rewrite/journal.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// The hidden file a rewrite of `path` writes before it takes the folder's
// name: ".<name>.quorvane-new" beside it. Thunderbird passes over names
// that start with '.'.
std::string partial_file_of(const std::string& path);
// Whether a file name is one partial_file_of() gives.
bool is_partial_file_name(const std::string& name);

// Keeps the original of the folder's file at `path` under
// "<dir>/<name>_<tag>_<time stamp>" (the directory depends on the backup
// mode; a name already taken gets "_2", "_3"...), recorded in the journal
// as a rewrite that writes `partial`, and returns that name, or "" after
// logging "Cannot move/rename [...]" and counting an error. A journal of
// kept originals that cannot be locked stops the run (operation_aborted)
// with nothing kept. The folder's file stays where it is.
std::string keep_before_rewrite(run_context& ctx, mbox_folder& folder, const std::string& tag, const std::string& path,
                                const std::string& partial, kept_original& recorded);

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
  folder_rewrite(run_context& ctx, mbox_folder& folder, std::string tag);
  ~folder_rewrite();

  // Refuses a file changed since its scan, keeps the original, opens it
  // and creates the hidden new file. False after logging the failure; throws
  // operation_aborted when the original cannot be recorded (see keep_before_rewrite).
  bool begin();

  // The next line to be read from the original (starts at 1).
  line_no next_line() const { return next_line_; }
  // Reads and drops lines while next_line() < line.
  void skip_to(line_no line);
  // Reads and drops lines while next_line() <= last.
  void skip_through(line_no last);
  // Copies lines while next_line() <= last, with the run's line ends.
  void copy_through(line_no last) { copy_through(last, out_); }
  // The same into another file (a new folder a split makes from the same
  // read), with that writer's line ends.
  void copy_through(line_no last, line_writer& out);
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

  // When the run is still going: forces the new file to disk, renames it
  // over the folder's name and forces the directory; then the copy is
  // deleted in no-backup mode and kept otherwise, and the folder's index
  // (".msf") is deleted so Thunderbird rebuilds it. A cancelled run, or a
  // folder changed meanwhile, gives the rewrite up: the folder was never
  // touched, the new file and the copy go.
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
  // The journal entry of the kept original, for a rewrite that records more
  // in it (the folders a split makes); finish() writes it as it then is.
  kept_original& recorded() { return recorded_; }
  // The folder's file as begin() found it.
  const file_info& original() const { return original_; }

 private:
  [[noreturn]] void abort(const io_error& e);
  // How many lines a run may take, up to `last`, before the next pump is due.
  std::size_t lines_before_pump(line_no last) const;
  // Removes the copy kept for a rewrite that does not happen; the folder
  // never changed.
  void drop_copy();
  // Closes both files and gives the rewrite up: the partial file and the
  // copy go, the folder is as it was.
  void revert();
  // Whether the folder's file is still the one the rewrite read.
  bool folder_unchanged();

  run_context& ctx_;
  mbox_folder& folder_;
  // The file rewritten: the folder's file, or for a symbolic link (a big
  // folder moved to another disk) the file it names, so the link stays.
  std::string path_;
  std::string tag_;
  std::string backup_name_;
  std::string partial_;
  kept_original recorded_;
  file_info original_;  // the folder's file as the rewrite found it
  line_reader in_;
  line_writer out_;
  line_no next_line_ = 1;
  bool active_ = false;
  std::uint32_t original_mode_ = 0600;
};

}  // namespace quorvane
