#include "mailbox/ops/scan.h"

#include "mailbox/model/scanner.h"
#include "mailbox/ops/folder_walk.h"
#include "mailbox/ops/index_carry.h"

namespace quorvane {

void scan_folders(run_context& ctx, mbox_folder& folder, bool recursive, bool report_indexes) {
  ctx.write_log(strf("Scanning [%s]...", folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  scan_buffers buffers(ctx.fs);
  std::int32_t folder_count = 0;
  long long message_count = 0;
  for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) {
    scan_folder(ctx, f, buffers);
    // A subfolder whose scan was cancelled is not counted; the folder itself always is.
    if (&f != &folder && !ctx.running()) return;
    if (report_indexes && ctx.running() && f.exists) log_index_state(ctx, f);
    ++folder_count;
    message_count += static_cast<long long>(f.messages.size());
  });

  ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(strf("Scanned %d folders, %lld messages", folder_count, message_count), LOG_LABEL2 | LOG_LEVEL1);
}

since_scan compare_with_scan(file_system& fs, const mbox_folder& folder, const std::string& path, file_info& info) {
  if (!fs.stat(path, info)) return since_scan::not_found;
  if (!folder.scanned) return since_scan::not_scanned;
  const bool same = info.size == folder.scanned_size && info.mtime_ns == folder.scanned_mtime_ns;
  return same ? since_scan::unchanged : since_scan::changed;
}

}  // namespace quorvane
