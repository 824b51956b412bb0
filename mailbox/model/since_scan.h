#pragma once
// A folder file against what its scan saw. The records' line numbers
// describe only the file as scanned: an operation that reads or rewrites by
// them refuses a file that is `changed`.

#include <string>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"

namespace quorvane {

enum class since_scan {
  unchanged,    // the size and modification time the scan saw
  changed,      // another size or modification time
  not_scanned,  // the folder has no scan to compare with
  not_found,    // the file cannot be looked at (errno set)
};

// Looks at `path` (the folder's file, or the file its link names); `info`
// gets what was found.
since_scan compare_with_scan(file_system& fs, const mbox_folder& folder, const std::string& path, file_info& info);

}  // namespace quorvane
