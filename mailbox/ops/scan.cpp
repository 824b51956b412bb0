#include "mailbox/ops/scan.h"

#include "mailbox/model/scanner.h"

namespace quorvane {

void scan_folders(run_context& ctx, tmboxfolder& folder, bool recursive) {
  ctx.write_log(strf("Scanning [%s]...", folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
  scan_buffers buffers(ctx.fs);
  scan_folder(ctx, folder, buffers);
  std::int32_t folder_count = 1;
  long long message_count = static_cast<long long>(folder.messages.size());

  if (recursive) {
    const std::size_t n = folder.subfolders.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A cancel during the previous folder starts no further one.
      if (!ctx.running()) break;
      ctx.log.set_progress_main(static_cast<double>(i + 1) / static_cast<double>(n));
      tmboxfolder& sub = *folder.subfolders[i];
      scan_folder(ctx, sub, buffers);
      if (!ctx.running()) break;
      ++folder_count;
      message_count += static_cast<long long>(sub.messages.size());
    }
  }

  ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  ctx.write_log(strf("Scanned %d folders, %lld messages", folder_count, message_count), LOG_LABEL2 | LOG_LEVEL1);
}

}  // namespace quorvane
