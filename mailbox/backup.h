#pragma once
// Backs the folders' mbox files up into one time-stamped ZIP archive, or,
// when they are too large for it, into an uncompressed copy.

#include <cstdint>
#include <string>

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

// An empty destination puts the backup beside the folder's own file.
void backup_to_zip(run_context& ctx, tmboxfolder& folder, bool recursive, const std::string& destination);

}  // namespace quorvane
