/*
 * Compares a folder file's current size and modification time with those its scan recorded.
 */
#include "mailbox/model/since_scan.h"

namespace quorvane {

since_scan compare_with_scan(file_system& fs, const mbox_folder& folder, const std::string& path, file_info& info) {
  // Checked first, so a missing file reports not_found even for a folder that was never scanned.
  if (!fs.stat(path, info)) return since_scan::not_found;
  if (!folder.scanned) return since_scan::not_scanned;
  const bool same = info.size == folder.scanned_size && info.mtime_ns == folder.scanned_mtime_ns;
  return same ? since_scan::unchanged : since_scan::changed;
}

}  // namespace quorvane
