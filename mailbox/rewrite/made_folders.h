#pragma once
// The folder files a split makes beside the folder it cuts are recorded in
// the journal entry of the folder's kept original (journal: made_file), so
// that the split can be taken back as one: by restore, and by the next run
// after a split that did not finish before the folder's own file changed.

#include <string>

#include "mailbox/rewrite/journal.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// Whether the folder's file is still the one the split of `e` found: the
// split never took effect, and what it made holds only copies.
bool split_source_unchanged(file_system& fs, const kept_original& e);

// Removes the files (and any index Thunderbird made for them) the entry's
// split made. With `only_as_made` a file that changed since it was made
// (mail moved into it since) is left and named; without it, a file not yet
// recorded as in place is removed too: nothing but the split that did not
// finish can have written under a name it took while the store was locked.
// Returns how many it removed.
int remove_made_folders(run_context& ctx, const kept_original& e, bool only_as_made);

}  // namespace quorvane
