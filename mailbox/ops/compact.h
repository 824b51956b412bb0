#pragma once
// Compaction drops the messages marked deleted from folder files.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void compact_folders(run_context& ctx, mbox_folder& folder, bool recursive);
void compact_folder(run_context& ctx, mbox_folder& folder);

}  // namespace quorvane
