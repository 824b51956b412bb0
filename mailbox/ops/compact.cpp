#include "mailbox/ops/compact.h"
#include "mailbox/ops/folder_walk.h"

#include "mailbox/ops/kept_originals.h"
#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/ops/scan.h"

namespace quorvane {

namespace {

// A message without a usable status line carries no deleted flag in its
// file, whatever is_deleted() says about it: it is always kept.
bool to_be_dropped(const tmboxmessage& m) { return !m.status.empty() && is_deleted(m); }

}  // namespace

void compact_folder(run_context& ctx, tmboxfolder& folder) {
  ctx.write_log(strf("Compacting [%s]", folder.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);

  bool needed = false;
  for (const tmboxmessage* m : folder.deleted)
    if (!m->status.empty()) needed = true;
  if (!needed) {
    ctx.write_log(strf("Folder [%s] does not need compacting!", folder.name.c_str()), LOG_LEVEL1);
    return;
  }

  int expected = 0;
  for (const auto& m : folder.messages)
    if (!to_be_dropped(*m)) ++expected;
  ctx.write_log(strf("Folder [%s] contains %d messages", folder.name.c_str(), expected), LOG_LEVEL1);

  folder_rewrite rw(ctx, folder, "beforecompact");
  if (!rw.begin()) return;

  int kept = 0;
  for (const auto& m : folder.messages) {
    if (!ctx.running()) break;
    if (to_be_dropped(*m)) continue;
    ctx.write_log(strf("Compacting message %d/%d", kept + 1, expected), LOG_LABEL2);
    ctx.log.set_progress_sub(static_cast<double>(kept + 1) / expected);
    rw.skip_to(m->startline);
    rw.copy_through(m->endline);
    ++kept;
  }
  rw.finish();
  if (ctx.running()) ++ctx.done_count;
  ctx.write_log(strf("Compacted %d messages in [%s]", kept, folder.name.c_str()), LOG_LABEL2);
}

void compact_folders(run_context& ctx, tmboxfolder& folder, bool recursive) {
  // Counted from here: a folder file the scan cannot read is an error of this run.
  ctx.done_count = 0;
  ctx.error_count = 0;
  scan_folders(ctx, folder, recursive);
  std::string stopped_by;
  if (!ctx.cancelled()) {
    try {
      ctx.write_log(strf("Compacting [%s]...", folder.name.c_str()), LOG_LABEL1 | LOG_LEVEL1);
      walk_folders(ctx, folder, recursive, [&ctx](tmboxfolder& f) { compact_folder(ctx, f); });
    } catch (const operation_aborted& e) {
      // Already restored, logged and counted; the run ends here.
      stopped_by = e.what();
    }
  }
  if (!stopped_by.empty())
    ctx.write_log(stopped_on_error_line(stopped_by), LOG_LABEL1 | LOG_LEVEL1);
  else
    ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  if (ctx.done_count <= 0)
    ctx.write_log("Nothing compacted", LOG_LABEL2 | LOG_LEVEL1);
  else
    ctx.write_log("Sucessfully compacted " + std::to_string(ctx.done_count) + " folders", LOG_LABEL2 | LOG_LEVEL1);
  ctx.write_log(std::to_string(ctx.error_count) + " Errors!", LOG_LEVEL1);
  log_rewritten_originals(ctx);
}

}  // namespace quorvane
