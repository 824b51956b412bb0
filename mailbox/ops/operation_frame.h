#pragma once
// The course every message operation runs, written once: the counters are
// reset, the folders scanned, the user asked, the folders walked with a
// stop on the first error that aborts, and the summary written. Each
// operation fills in its question, its work on one folder and its texts.

#include <functional>
#include <string>

#include "mailbox/model/records.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct operation_frame {
  // How a run that was not stopped by an error ends its walk: with
  // "Completed" (or "Cancelled"), or only with "Cancelled" when cancelled.
  enum class ending { completed, cancelled_only };

  // Asks which messages or parts the walk works on, logging its own prompt.
  // Unset: the walk works on every folder without a question.
  std::function<choice_result()> ask;
  const char* nothing_to_choose = "";  // logged when there is nothing to ask about
  const char* none_chosen = "";        // logged when the user chose nothing
  // The line before the walk, given the count the choice describes.
  std::function<std::string(int count)> start_line;
  // What the progress line says instead of the start line, when the log's
  // wording (which scripts read) does not say what the walk does. Unset:
  // the start line.
  std::function<std::string(int count)> start_label;
  std::function<void(mbox_folder&)> each_folder;
  // Whether each_folder will rewrite the folder (and so delete its index),
  // for the state only the index holds to be carried first. Unset: always.
  std::function<bool(const mbox_folder&)> rewrites;
  ending end = ending::completed;
  // A scan cancelled by the user ends the run at once, without a summary.
  bool no_summary_after_cancelled_scan = false;
  // Before "Cancelled" after a cancelled scan, in addition to the ending.
  bool cancelled_scan_line = false;

  const char* nothing_done = "";  // summary when done_count is 0
  std::function<std::string(int done)> done_line;
  std::function<void()> extra_summary;  // after the summary, before the error count
  bool log_originals = true;            // where the originals of rewritten folders went
  scan_extras scan;                     // what the scan that opens the run gathers besides
};

void run_operation(run_context& ctx, mbox_folder& folder, bool recursive, const operation_frame& op);

}  // namespace quorvane
