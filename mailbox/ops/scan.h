#pragma once
// The scan every message operation starts with: the folder and, when
// recursive, every folder below it, with progress, cancellation and totals.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// `report_indexes`: also say, per folder, whether its index is current,
// stale or missing and what it holds that the folder file does not (the
// scan command; an operation's own scan does not need it).
void scan_folders(run_context& ctx, mbox_folder& folder, bool recursive, bool report_indexes = false);

// A folder file against what its scan saw. The records' line numbers
// describe only the file as scanned: an operation that reads or rewrites
// by them refuses a file that is `changed`.
enum class since_scan {
  unchanged,    // the size and modification time the scan saw
  changed,      // another size or modification time
  not_scanned,  // the folder has no scan to compare with
  not_found,    // the file cannot be looked at (errno set)
};
// Looks at `path` (the folder's file, or the file its link names); `info`
// gets what was found.
since_scan compare_with_scan(file_system& fs, const mbox_folder& folder, const std::string& path, file_info& info);

}  // namespace quorvane
