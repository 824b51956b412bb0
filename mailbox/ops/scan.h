#pragma once
// The scan every message operation starts with: the folder and, when
// recursive, every folder below it, with progress, cancellation and totals.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void scan_folders(run_context& ctx, tmboxfolder& folder, bool recursive);

}  // namespace quorvane
