#include "mailbox/ops/compact.h"

#include "mailbox/ops/operation_frame.h"
#include "mailbox/ops/safe_rewrite.h"

namespace quorvane {

namespace {

// A message without a usable status line carries no deleted flag in its
// file, whatever is_deleted() says about it: it is always kept.
bool to_be_dropped(const mbox_message& m) { return !m.status.empty() && is_deleted(m); }

}  // namespace

void compact_folder(run_context& ctx, mbox_folder& folder) {
  ctx.write_log(strf("Compacting [%s]", folder.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);

  bool needed = false;
  for (const mbox_message* m : folder.deleted)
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
    rw.skip_to(m->start_line);
    rw.copy_through(m->endline);
    ++kept;
  }
  const std::size_t originals = ctx.rewritten_originals.size();
  rw.finish();
  // A cancel that comes once the new file is in place no longer undoes it:
  // the folder counts as compacted whatever the run's state now.
  const bool rewritten = ctx.rewritten_originals.size() > originals;
  if (rewritten) ++ctx.done_count;
  ctx.write_log(strf("Compacted %d messages in [%s]", rewritten ? kept : 0, folder.name.c_str()), LOG_LABEL2);
}

void compact_folders(run_context& ctx, mbox_folder& folder, bool recursive) {
  operation_frame op;
  op.start_line = [&](int) { return strf("Compacting [%s]...", folder.name.c_str()); };
  op.each_folder = [&ctx](mbox_folder& f) { compact_folder(ctx, f); };
  op.nothing_done = "Nothing compacted";
  op.done_line = [](int done) { return "Sucessfully compacted " + std::to_string(done) + " folders"; };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
