#pragma once
// Duplicate removal: of the messages with equal Message-ID one copy is kept, the others are marked deleted.

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

void remove_duplicates(run_context& ctx, tmboxfolder& folder, bool recursive);
// Negative when a comes first: greater id first, then more lines first.
int compare_duplicates(const tmboxmessage& a, const tmboxmessage& b);
void delete_selected_messages(run_context& ctx, tmboxfolder& folder);

}  // namespace quorvane
