#pragma once
// Attachment removal: chosen parts are replaced by a short plain-text note.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void remove_attachments(run_context& ctx, tmboxfolder& folder, bool recursive);
void remove_selected_attachments(run_context& ctx, tmboxfolder& folder);

}  // namespace quorvane
