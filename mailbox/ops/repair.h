#pragma once
// Repairs what has one sound fix in a folder file, on the findings the
// health check gives for it: runs of NUL bytes go, a separator glued onto
// the line before gets a line of its own, empty lines and a byte-order
// mark before the first message go, a missing first "From " line is added
// before text, a last line without a line end gets one. A file that holds
// no mail is left as it is. Each rewrite
// goes through folder_rewrite, so the original is kept and can be put
// back. Thunderbird's leftovers of an interrupted compaction go only when
// the folder files beside them are complete. Everything else the check
// finds is left as it is and named in the log.

#include <cstdint>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/ops/health_check.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// Where a separator glued onto the text before it gets its own line.
struct glued_split {
  std::uint64_t column = 0;  // bytes of the line before the "From "
  bool end_header = false;   // the line stands in a header block: an empty line ends it first
};

struct repair_plan {
  std::string folder;  // the folder's path in the store
  std::string file;
  std::set<line_no> nul_lines;  // lines holding NUL bytes
  std::uint64_t nul_bytes = 0;
  int nul_runs = 0;
  // The file does not begin with a "From " line: what stands before the
  // first message is looked at line by line. Empty lines, lines of blanks
  // and a byte-order mark there hold no mail and go; other text gets a
  // "From - " line before it.
  bool first_line = false;
  std::string from_line;  // "From - Thu Dec 17 03:07:39 2026"
  // Text before the first message that no empty line ends: after the new
  // separator an empty line makes it a body, or its "header block" would
  // swallow the message after it.
  bool empty_line_after_from = false;
  std::map<line_no, glued_split> glued;  // by line
  bool add_final_line_end = false;
  line_no last_line = 0;
  bool not_mail = false;      // the file holds no mail: it is left as it is
  std::vector<finding> left;  // errors and warnings repair does not touch

  bool rewrite() const { return !not_mail && (nul_runs > 0 || first_line || add_final_line_end || !glued.empty()); }
  // Whether the folder has no error once the plan is carried out.
  bool complete_after() const;
};

// What a repair changed (or, in a dry run, would change), as it went
// through the file: the log says this, not what the plan expected.
struct repair_done {
  std::uint64_t nul_bytes = 0;
  bool byte_order_mark = false;     // removed from the start of the file
  std::uint64_t blank_lines = 0;    // removed before the first message
  bool from_line = false;           // the separator added before the first text
  std::uint64_t glued = 0;          // line ends made before a glued separator
  line_no first_glued = 0;          // the line of the first of them
  std::uint64_t headers_ended = 0;  // of those, where an empty line ended a header block
  bool final_line_end = false;

  bool any() const {
    return nul_bytes > 0 || byte_order_mark || blank_lines > 0 || from_line || glued > 0 || final_line_end;
  }
};

// The "From - " line Thunderbird writes for a message received at `t`
// (local time): "From - Thu Dec 17 03:07:39 2026".
std::string thunderbird_from_line(std::time_t t);

// Checks the scanned folder's file and plans its repair. Throws io_error
// when the file cannot be read.
repair_plan plan_repair(run_context& ctx, mbox_folder& folder);

// Goes through the file as the repair would and says what it would change,
// without writing anything. Throws io_error when the file cannot be read.
repair_done simulate_repair(run_context& ctx, const repair_plan& plan);

// The driver: the folder and, when recursive, those below it, then the
// leftovers in their directories. With `dry_run` it logs what it would do
// ("Would remove ...") and changes nothing: it goes through each file as
// the repair would, so that it promises only what the repair does.
void repair_folders(run_context& ctx, mbox_folder& folder, bool recursive, bool dry_run = false);

}  // namespace quorvane
