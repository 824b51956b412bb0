#include "mailbox/ops/strip.h"

#include <limits>

#include "mailbox/ops/detach.h"
#include "mailbox/ops/kept_originals.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/operation_frame.h"
#include "mailbox/ops/safe_rewrite.h"

namespace quorvane {

namespace {

bool tracing(const run_context& ctx) { return ctx.log.debug_level() >= 3; }

// The trace's note of where the copy stands.
void log_current_line(run_context& ctx, const folder_rewrite& rw) {
  ctx.write_log(strf("Current line: %lld", static_cast<long long>(rw.next_line())), LOG_LEVEL3);
}

// A message's top part covers its separator line and headers: cutting it
// would merge the message into the one before. Such a part is never cut,
// whatever its `selected` says.
bool removable(const message_part& p) { return p.selected && p.parent != nullptr; }

void write_replacement(run_context& ctx, line_writer& out, const message_part& p) {
  for (const std::string& line : replacement_note(p, ctx.app_title)) out.write_line(line);
}

}  // namespace

std::vector<std::string> replacement_note(const message_part& part, const std::string& app_title) {
  return {"Content-Type: text/plain; charset=\"UTF-8\"", "Content-Transfer-Encoding: quoted-printable", "",
          strf("Attachment [%s] removed by %s", part.filename.c_str(), app_title.c_str()), ""};
}

void remove_selected_attachments(run_context& ctx, mbox_folder& folder) {
  ctx.write_log(strf("Removing attachments in [%s]", folder.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);

  int picked = 0;
  for (const auto& m : folder.messages) {
    if (!m->selected) continue;
    for (const auto& p : m->parts)
      if (removable(*p)) ++picked;
  }
  ctx.write_log(strf("%d attachments in [%s] selected for removal", picked, folder.name.c_str()), LOG_LEVEL1);
  if (picked == 0) return;

  // Detaching: every attachment is saved before the rewrite, and only the
  // saved ones are cut; one that could not be saved stays where it is.
  const bool detaching = !ctx.save_attachments_to.empty();
  saved_attachments saved;
  if (detaching) {
    saved = save_attachments(ctx, folder, removable);
    if (!ctx.running()) {
      discard_saved_attachments(ctx, saved);
      return;
    }
    if (saved.empty()) {
      ctx.write_log(strf("No attachment in [%s] was saved; the folder is left as it is", folder.name.c_str()),
                    LOG_LEVEL1);
      return;
    }
    picked = static_cast<int>(saved.size());
  }
  const auto replaced = [&](const message_part& p) { return removable(p) && (!detaching || saved.count(&p) > 0); };

  folder_rewrite rw(ctx, folder, "beforedelatt");
  bool begun = false;
  try {
    begun = rw.begin();
  } catch (const operation_aborted&) {
    discard_saved_attachments(ctx, saved);
    throw;
  }
  if (!begun) {
    discard_saved_attachments(ctx, saved);
    return;
  }

  int removed = 0;
  bool rewritten = false;
  try {
    rw.guard([&] {
      int k = 0;
      for (const auto& owned : folder.messages) {
        if (!ctx.running()) break;
        const mbox_message& m = *owned;
        ++k;
        if (m.selected) {
          const int c = static_cast<int>(m.parts.size());
          if (tracing(ctx)) {
            ctx.write_log(strf("Message %d has selected attachments for removal", k), LOG_LEVEL3);
            ctx.write_log(strf("Message %d spans lines %lld-%lld", k, static_cast<long long>(m.start_line),
                               static_cast<long long>(m.endline)),
                          LOG_LEVEL3);
            ctx.write_log(strf("Message %d has %d parts", k, c), LOG_LEVEL3);
          }
          int q = 0;
          for (const auto& owned_part : m.parts) {
            if (!ctx.running()) break;
            const message_part& p = *owned_part;
            ++q;
            // A part that starts before the current line would overlap one
            // already replaced; parts of a message never do after a scan.
            if (!replaced(p) || p.start_line < rw.next_line()) {
              if (tracing(ctx)) ctx.write_log(strf("Part %d/%d is not selected for removal", q, c), LOG_LEVEL3);
              continue;
            }
            if (tracing(ctx)) {
              ctx.write_log(strf("Part %d/%d is selected for removal", q, c), LOG_LEVEL3);
              ctx.write_log(strf("Part %d spans lines %lld-%lld", q, static_cast<long long>(p.start_line),
                                 static_cast<long long>(p.endline)),
                            LOG_LEVEL3);
            }
            ctx.log.set_progress_sub(static_cast<double>(removed + 1) / picked);
            ctx.write_log(strf("Removing attachment %d/%d (in total, over all messages)", removed + 1, picked),
                          LOG_LEVEL2);
            if (tracing(ctx)) {
              log_current_line(ctx, rw);
              ctx.write_log(
                  strf("Reading lines until curline<part%d.startline=%lld", q, static_cast<long long>(p.start_line)),
                  LOG_LEVEL3);
            }
            rw.copy_through(p.start_line - 1);
            if (!ctx.running()) break;
            if (tracing(ctx)) log_current_line(ctx, rw);
            if (detaching)
              write_detached_part(ctx, rw.out(), p, saved.at(&p));
            else
              write_replacement(ctx, rw.out(), p);
            if (tracing(ctx)) {
              log_current_line(ctx, rw);
              ctx.write_log(
                  strf("Skiping line until curline<=part%d.endline=%lld", q, static_cast<long long>(p.endline)),
                  LOG_LEVEL3);
            }
            rw.skip_through(p.endline);
            ++removed;
            if (tracing(ctx)) {
              log_current_line(ctx, rw);
              ctx.write_log(strf("Deleted part%d/%d of message %d", q, c, k), LOG_LEVEL3);
            }
            ctx.write_log(
                strf("Deleted one attachment from message From:%s, Date:%s", m.from.c_str(), m.date.c_str()),
                LOG_LABEL2);
          }
        }
        if (tracing(ctx)) {
          log_current_line(ctx, rw);
          ctx.write_log(
              strf("Skiping line until curline<=message %d.endline=%lld", k, static_cast<long long>(m.endline)),
              LOG_LEVEL3);
        }
        rw.copy_through(m.endline);
      }
      // After a complete scan nothing follows the last message; should
      // anything be there, it is mail and must not be dropped.
      if (ctx.running()) rw.copy_through(std::numeric_limits<line_no>::max());
    });

    if (!ctx.running()) ctx.write_log("Cancelled", LOG_LEVEL1);
    const std::size_t originals = ctx.rewritten_originals.size();
    rw.finish();
    rewritten = ctx.rewritten_originals.size() > originals;
  } catch (const operation_aborted&) {
    // The folder is back as it was, attachments and all.
    discard_saved_attachments(ctx, saved);
    throw;
  }
  // A rewrite cancelled before its end has been moved back: nothing was
  // removed from it. One whose new file was already in place when the
  // cancel came has lost its attachments: their saved files must stay.
  const int kept = rewritten ? removed : 0;
  if (rewritten) {
    for (const auto& [part, file] : saved) {
      ++ctx.saved_count;
      ctx.saved_bytes += static_cast<std::int64_t>(file.bytes);
    }
  } else {
    discard_saved_attachments(ctx, saved);
  }
  ctx.done_count += kept;
  ctx.write_log(strf("Removed %d attachments in [%s]", kept, folder.name.c_str()), LOG_LABEL2);
}

void remove_attachments(run_context& ctx, mbox_folder& folder, bool recursive) {
  ctx.saved_count = 0;
  ctx.saved_bytes = 0;
  operation_frame op;
  op.cancelled_scan_line = true;
  op.end = operation_frame::ending::cancelled_only;
  op.ask = [&] {
    ctx.write_log("Prompting user to select attachments to remove", LOG_LEVEL1);
    // Nobody to ask means nobody agreed to remove anything.
    return ctx.choices ? ctx.choices->select_attachments(folder, recursive) : choice_result::cancelled();
  };
  op.nothing_to_choose = "No attachments to delete";
  op.none_chosen = "No attachments selected";
  op.start_line = [&](int) { return strf("Removing attachments in [%s]...", folder.name.c_str()); };
  op.each_folder = [&ctx](mbox_folder& f) { remove_selected_attachments(ctx, f); };
  op.rewrites = [](const mbox_folder& f) {
    for (const auto& m : f.messages)
      if (m->selected) return true;
    return false;
  };
  op.nothing_done = "No attachments were removed";
  op.done_line = [](int done) { return "Removed " + std::to_string(done) + " attachments"; };
  op.extra_summary = [&ctx] {
    if (!ctx.save_attachments_to.empty())
      ctx.write_log(strf("Saved %d attachments (%s) to %s", ctx.saved_count, format_size(ctx.saved_bytes).c_str(),
                         ctx.save_attachments_to.c_str()),
                    LOG_LEVEL1);
  };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
