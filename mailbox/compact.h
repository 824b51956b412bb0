/*
 * Declares compaction entry points: compact_folders takes a recursive flag, compact_folder handles
 * one folder.
 */
#pragma once
// Compaction

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

 drops the messages marked deleted from folder files.:void compact_folders(run_context\& ctx, tmboxfolder\& folder, bool recursive);
void compact_folder(run_context\& ctx, tmboxfolder\& folder);

}  // namespace quorvane
