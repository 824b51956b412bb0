/*
 * Declares the attachment-removal entry points. Both work on one folder within a run context, and
 * one also takes a recursive flag.
 */
#pragma once
// Attachment removal

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

 chosen parts replaced by a short plain-text note.:void remove_attachments(run_context\& ctx, tmboxfolder\& folder, bool recursive);
void remove_selected_attachments(run_context\& ctx, tmboxfolder\& folder);

}  // namespace quorvane
