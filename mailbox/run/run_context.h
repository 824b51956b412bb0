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
#include "mailbox/run/report.h"

namespace quorvane {

class chooser;

// Where a rewrite keeps the original it moves aside: nowhere (deleted once
// the new file is complete), in the temporary directory, or beside the
// folder file.
enum class backup_mode { none, temp, same };

// Where the original of a folder rewritten in this run went.
struct rewritten_original {
  std::string folder;  // the folder's path in its store
  std::string copy;
  bool kept = true;    // false: deleted after the rewrite (no-backup mode)
};

struct run_context {
  explicit run_context(reporter& r, file_system& f = file_system::real());

  reporter& log;
  file_system& fs;
  chooser* choices = nullptr;
  std::function<backup_mode()> backup_setting;  // read at each use; default: temporary directory
  std::string temp_directory;                   // ends with a separator
  std::function<std::time_t()> clock;           // default: time(nullptr)
  std::string app_title = "Thunderbird Quorvane";

  std::int32_t done_count = 0;
  std::int32_t error_count = 0;
  std::vector<rewritten_original> rewritten_originals;
  // Where the run's results are, for the summary a front end shows: what
  // it made (an archive, a copy directory, a recovered folder file) and
  // the originals it kept after rewriting a folder.
  std::vector<std::string> made;
  std::vector<std::string> kept;

  // Attachment removal saves each chosen attachment under this directory
  // before cutting it out; empty: attachments are cut without being saved.
  std::string save_attachments_to;
  // Files saved, and their bytes, by folders whose rewrite completed.
  std::int32_t saved_count = 0;
  std::int64_t saved_bytes = 0;

  void write_log(std::string_view text, int flags) { log.write_log(text, flags); }
  bool running() const { return log.running(); }
  bool cancelled() const { return log.cancelled(); }
  backup_mode backup() const { return backup_setting ? backup_setting() : backup_mode::temp; }
  std::time_t now() const { return clock ? clock() : std::time(nullptr); }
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
