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

}  // namespace quorvane
