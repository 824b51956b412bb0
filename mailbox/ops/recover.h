#pragma once
// Recovery copies chosen deleted messages, undeleted, into a new folder beside the original.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void recover_folders(run_context& ctx, mbox_folder& folder, bool recursive);
void recover_folder(run_context& ctx, mbox_folder& folder);

}  // namespace quorvane
