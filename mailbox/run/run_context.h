#pragma once
// What one operation run works with: where it reports, the file layer, who
// answers its questions, the backup mode, the clock and the run counters.
// Passed to every driver instead of globals.

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/io/line_writer.h"
#include "mailbox/run/index_leeway.h"
#include "mailbox/run/report.h"

namespace quorvane {

class chooser;
struct space_report;

// Where a rewrite keeps the original it moves aside: nowhere (deleted once
// the new file is complete), in the temporary directory, or beside the
// folder file.
enum class backup_mode { none, temp, same };

// Where the original of a folder rewritten in this run went.
struct rewritten_original {
  std::string folder;  // the folder's path in its store
  std::string copy;
  bool kept = true;  // false: deleted after the rewrite (no-backup mode)
};

struct run_context {
  explicit run_context(reporter& r, file_system& f = file_system::real());

  reporter& log;
  file_system& fs;
  chooser* choices = nullptr;
  std::function<backup_mode()> backup_setting;  // read at each use; default: temporary directory
  std::string temp_directory;                   // ends with a separator
  // Where the journal of kept originals lives (the user's data directory,
  // set by the front end). A rewrite records its original there; without a
  // place to record it, no folder is rewritten.
  std::string journal_directory;
  // The top directory of the store the run works on, as the front end found
  // it (store_top_directory): a run started on a subfolder's directory
  // records its kept originals under the store they belong to. Empty: the
  // top of the folder tree the run was given.
  std::string store_directory;
  std::function<std::time_t()> clock;  // default: time(nullptr)
  std::string app_title = "Thunderbird Quorvane";
  // How far a folder file's time may be from its index's date for the index
  // to be trusted: the profile's mail.db_timestamp_leeway, which the front
  // end reads from its prefs.js.
  std::int32_t index_leeway = default_index_leeway;
  // How rewrites end the lines they write; the platform's default until a
  // front end sets the user's choice.
  line_end_mode line_ends;

  std::int32_t done_count = 0;
  // Every folder rewritten with this context, in order: the run's closing
  // lines and a front end's summary say where each original went.
  std::vector<rewritten_original> rewritten_originals;
  // What the run made, for the summary a front end shows: an archive, a
  // copy directory, a recovered folder file.
  std::vector<std::string> made;

  // Where a backup writes its archive; empty: beside the folder's file.
  std::string backup_destination;
  // A backup reads its archive back against the folders once it is written.
  bool verify_backup = false;
  // Attachment removal saves each chosen attachment under this directory
  // before cutting it out; empty: attachments are cut without being saved.
  std::string save_attachments_to;
  // A split cuts a folder file into files of at most this many bytes;
  // under Thunderbird's 4 GiB warning, with room for mail to come.
  std::uint64_t split_max_size = std::uint64_t{7} << 29;  // 3.5 GiB
  // Files saved, and their bytes, by folders whose rewrite completed.
  std::int32_t saved_count = 0;
  std::int64_t saved_bytes = 0;
  // Where the space report puts its figures; null: it only logs its total.
  space_report* space = nullptr;

  void write_log(std::string_view text, int flags) { log.write_log(text, flags); }
  // The one way a step reports a failure: logs `text` (with `flags`),
  // tagged LOG_ERROR so that a front end knows it for one whatever it
  // says, counts an error and returns false, so that a step can end with
  // `return ctx.fail(...)`.
  bool fail(std::string_view text, int flags = LOG_LEVEL1);
  // The same, with the system's reason (a describe_error() text) logged on
  // the line after, with `reason_flags`.
  bool fail(std::string_view text, std::string_view reason, int reason_flags = LOG_LEVEL1);
  // A failure on the way out of one already counted (a copy that cannot be
  // deleted while a rewrite is given up, the line that says what stopped
  // the run): shown as a failure, not counted again. `reason`, when given,
  // follows on a line of its own.
  void fail_uncounted(std::string_view text, int flags = LOG_LEVEL1, std::string_view reason = {});
  // Failures reported since the run, or the operation that restarted the
  // count, began.
  std::int32_t error_count() const { return error_count_; }
  // The first of them, with its reason: what a summary names.
  const std::string& first_error() const { return first_error_; }
  // An operation counts its own failures from nothing.
  void restart_error_count() {
    error_count_ = 0;
    first_error_.clear();
  }
  bool running() const { return log.running(); }
  bool cancelled() const { return log.cancelled(); }
  backup_mode backup() const { return backup_setting ? backup_setting() : backup_mode::temp; }
  std::time_t now() const { return clock ? clock() : std::time(nullptr); }

 private:
  std::int32_t error_count_ = 0;
  std::string first_error_;
};

// Raised out of a folder's work after a read or write error has been
// logged and counted (and a rewritten folder restored); the operation's
// driver ends its run there and still reports what it did.
class operation_aborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Local date and time as "yyyy_mm_dd_hh_nn_ss".
std::string time_stamp(std::time_t when);

}  // namespace quorvane
