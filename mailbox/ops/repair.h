#pragma once
// Repairs what has one sound fix in a folder file, on the findings the
// health check gives for it: runs of NUL bytes go, a missing first "From "
// line is added, a last line without a line end gets one. Each rewrite
// goes through folder_rewrite, so the original is kept and can be put
// back. Thunderbird's leftovers of an interrupted compaction go only when
// the folder files beside them are complete. Everything else the check
// finds is left as it is and named in the log.

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/ops/health_check.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct repair_plan {
  std::string folder;  // the folder's path in the store
  std::string file;
  std::set<line_no> nul_lines;  // lines holding NUL bytes
  std::uint64_t nul_bytes = 0;
  int nul_runs = 0;
  bool add_from_line = false;
  std::string from_line;  // "From - Thu Dec 17 03:07:39 2026"
  // Text before the first message that no empty line ends: after the new
  // separator an empty line makes it a body, or its "header block" would
  // swallow the message after it.
  bool empty_line_after_from = false;
  bool add_final_line_end = false;
  line_no last_line = 0;
  std::vector<finding> left;  // errors and warnings repair does not touch

  bool rewrite() const { return nul_runs > 0 || add_from_line || add_final_line_end; }
  // Whether the folder has no error once the plan is carried out.
  bool complete_after() const;
};

// The "From - " line Thunderbird writes for a message received at `t`
// (local time): "From - Thu Dec 17 03:07:39 2026".
std::string thunderbird_from_line(std::time_t t);

// Checks the scanned folder's file and plans its repair. Throws io_error
// when the file cannot be read.
repair_plan plan_repair(run_context& ctx, tmboxfolder& folder);

// The driver: the folder and, when recursive, those below it, then the
// leftovers in their directories. With `dry_run` it logs what it would do
// ("Would remove ...") and changes nothing.
void repair_folders(run_context& ctx, tmboxfolder& folder, bool recursive, bool dry_run = false);

}  // namespace quorvane
