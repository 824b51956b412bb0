/*
 * Scans a folder, and every folder below it when recursive, one after another, and can log each
 * folder's index state on the way; at the end it logs whether the run completed or was cancelled,
 * with folder and message totals.
 */
#include "mailbox/ops/scan.h"

#include "mailbox/model/scanner.h"
#include "mailbox/model/folder_walk.h"
#include "mailbox/checks/index_carry.h"

namespace quorvane {

void scan_folders(run_context& ctx, mbox_folder& folder, bool recursive, scan_extras extras) {
  ctx.write_log(strf("Scanning [%s]...", folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  // One set of buffers serves every folder of the walk, so the digest flag is set on it once,
  // before the first folder is read.
  scan_buffers buffers(ctx.fs);
  buffers.content_digests = extras.content_digests;
  std::int32_t folder_count = 0;
  long long message_count = 0;
  for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) {
    scan_folder(ctx, f, buffers);
    // A subfolder whose scan was cancelled is not counted; the folder itself always is.
    if (&f != &folder && !ctx.running()) return;
    // The index state is logged only for a folder whose file exists, and only while the run goes
    // on.
    if (extras.index_state && ctx.running() && f.exists) log_index_state(ctx, f);
    ++folder_count;
    message_count += static_cast<long long>(f.messages.size());
  });

  ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(strf("Scanned %d folders, %lld messages", folder_count, message_count), LOG_LABEL2 | LOG_LEVEL1);
}

}  // namespace quorvane
