#pragma once
// Attachment removal: chosen parts are replaced by a short plain-text note.

#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void remove_attachments(run_context& ctx, mbox_folder& folder, bool recursive);
void remove_selected_attachments(run_context& ctx, mbox_folder& folder);
// The lines, without their ends, that take a removed attachment's place;
// what a removal frees is sized from the same lines.
std::vector<std::string> replacement_note(const message_part& part, const std::string& app_title);

}  // namespace quorvane
