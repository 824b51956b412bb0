#include "mailbox/ops/operation_frame.h"

#include "mailbox/model/folder_walk.h"
#include "mailbox/checks/index_carry.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/ops/scan.h"

namespace quorvane {

void run_operation(run_context& ctx, mbox_folder& folder, bool recursive, const operation_frame& op) {
  // Counted from here: a folder file the scan cannot read is an error of this run.
  ctx.done_count = 0;
  ctx.restart_error_count();
  const std::size_t first_original = ctx.rewritten_originals.size();
  const std::size_t first_made = ctx.made.size();
  scan_folders(ctx, folder, recursive, op.scan);

  std::string stopped_by;
  if (ctx.cancelled()) {
    if (op.cancelled_scan_line) ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
    if (op.no_summary_after_cancelled_scan) return;
  } else {
    // Nobody to ask means nobody agreed to change anything.
    const choice_result r = op.ask ? op.ask() : choice_result::chosen(0);
    if (r.outcome == choice_outcome::cancelled) {
      ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
    } else if (r.outcome == choice_outcome::nothing_to_choose) {
      ctx.write_log(op.nothing_to_choose, LOG_LABEL1 | LOG_LEVEL1);
    } else if (op.ask && r.count == 0) {
      ctx.write_log(op.none_chosen, LOG_LABEL1 | LOG_LEVEL1);
    } else {
      try {
        if (op.start_label) {
          ctx.write_log(op.start_line(r.count), LOG_LEVEL1);
          ctx.write_log(op.start_label(r.count), LOG_LABEL1);
        } else {
          ctx.write_log(op.start_line(r.count), LOG_LABEL1 | LOG_LEVEL1);
        }
        // Every rewrite deletes the folder's index: what only the index
        // holds goes into the folder file first.
        for_each_folder(ctx, folder, recursive, [&](mbox_folder& f) {
          if (!op.rewrites || op.rewrites(f)) carry_before_rewrite(ctx, f);
          if (ctx.running()) op.each_folder(f);
        });
      } catch (const operation_aborted& e) {
        // Already restored, logged and counted; the run stops here and
        // still reports what it did.
        stopped_by = e.what();
      }
    }
  }

  if (!stopped_by.empty()) ctx.fail_uncounted(stopped_on_error_line(stopped_by), LOG_LABEL1 | LOG_LEVEL1);
  if (op.end == operation_frame::ending::completed) {
    if (stopped_by.empty()) ctx.write_log(ctx.cancelled() ? "Cancelled" : "Completed", LOG_LABEL1 | LOG_LEVEL1);
  } else if (ctx.cancelled()) {
    ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
  }
  if (ctx.done_count <= 0)
    ctx.write_log(op.nothing_done, LOG_LABEL2 | LOG_LEVEL1);
  else
    ctx.write_log(op.done_line(ctx.done_count), LOG_LABEL2 | LOG_LEVEL1);
  // "Cancelled" alone would read as if nothing had changed; a folder whose
  // new file was in place before the cancel came stays changed.
  if (ctx.cancelled()) {
    std::string changed;
    const auto add = [&changed](const std::string& item) { changed += (changed.empty() ? "" : ", ") + item; };
    for (std::size_t i = first_original; i < ctx.rewritten_originals.size(); ++i)
      add("[" + ctx.rewritten_originals[i].folder + "]");
    for (std::size_t i = first_made; i < ctx.made.size(); ++i) add(ctx.made[i]);
    if (!changed.empty()) ctx.write_log("Changed before the cancel took effect: " + changed, LOG_LEVEL1);
  }
  if (op.extra_summary) op.extra_summary();
  ctx.write_log(std::to_string(ctx.error_count()) + " Errors!", LOG_LEVEL1);
  if (op.log_originals) log_rewritten_originals(ctx, first_original);
}

}  // namespace quorvane
