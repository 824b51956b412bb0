#pragma once
// Duplicate removal

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

 messages with equal Message-ID, one copy kept, the others marked deleted.:void remove_duplicates(run_context\& ctx, tmboxfolder\& folder, bool recursive);
int compare_duplicates(const tmboxmessage\& a, const tmboxmessage\& b);
void delete_selected_messages(run_context\& ctx, tmboxfolder\& folder);

}  // namespace quorvane
