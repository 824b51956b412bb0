#pragma once
// Putting a kept original back as its folder's file, in named steps: find
// the file to replace (through a link), check the copy and the place, bring
// a copy from another file system beside the folder, swap it in with the
// journal locked, keep the replaced file where the backup mode keeps
// originals, and tidy up.

#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// See kept_originals::restore. A journal that cannot be locked before the
// swap is an error and nothing is restored.
bool restore_kept_original(run_context& ctx, kept_originals& originals, const kept_original& entry);

}  // namespace quorvane
