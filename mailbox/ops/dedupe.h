#pragma once
// Duplicate removal: of the messages with equal Message-ID one copy is kept, the others are marked deleted.

#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

void remove_duplicates(run_context& ctx, mbox_folder& folder, bool recursive);
// Negative when a comes first: greater id first, then more lines first.
int compare_duplicates(const mbox_message& a, const mbox_message& b);
void delete_selected_messages(run_context& ctx, mbox_folder& folder);

// The messages of the folder (and, when recursive, of every folder below
// it) that have at least one copy, sorted with compare_duplicates so that
// equal ids are adjacent, the largest copy first. Only messages whose status
// line can take the deleted flag take part: no empty id, no empty status,
// none already deleted.
std::vector<mbox_message*> duplicate_candidates(mbox_folder& folder, bool recursive);

}  // namespace quorvane
