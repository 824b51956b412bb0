#pragma once
// Deletes the index files and search-data directories that Thunderbird rebuilds by itself.

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

void delete_msf_files(run_context& ctx, tmboxfolder& folder, bool recursive);
void delete_mozmsgs_dirs(run_context& ctx, tmboxfolder& folder, bool recursive);

}  // namespace quorvane
