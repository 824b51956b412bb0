#pragma once
// A rewrite killed half-way (a power cut, SIGKILL, the out-of-memory
// killer) leaves its folder whole (see safe_rewrite), but may leave the
// hidden file it was writing and its journal entry marked as started. The
// next run that holds the store's lock finds them: the hidden file goes
// (it never holds the only copy of anything), an original that is still
// the folder's own file loses its second name, and an original that was
// already replaced stays kept and is listed as coming from a run that did
// not finish.

#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// The hidden half-written files of rewrites found in the store's top
// directory and its ".sbd" directories; only reads.
std::vector<std::string> find_partial_files(file_system& fs, const std::string& store_directory);

// With the store's lock held, so that no run of ours is rewriting it:
// tidies what rewrites that did not finish left in the store (and where
// the journal says they wrote), logging each. Returns how many it tidied;
// a journal that cannot be locked leaves everything for a later run.
int tidy_interrupted_rewrites(run_context& ctx, const std::string& store_directory);

}  // namespace quorvane
