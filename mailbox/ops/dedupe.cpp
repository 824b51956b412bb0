#include "mailbox/ops/dedupe.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "mailbox/ops/operation_frame.h"
#include "mailbox/rewrite/safe_rewrite.h"

namespace quorvane {

namespace {

constexpr std::string_view status_prefix = "X-Mozilla-Status:";

// The deleted flag can only be set in a status whose lowest hex digit is
// 0-7. An empty status has no line to change, a status with 8-f is already
// deleted, and any other digit (upper-case A-F, garbage) would be rewritten
// without the flag: counting such a message as removed would report a
// success that never reached the file.
bool can_take_deleted_flag(const mbox_message& m) {
  return m.status.size() >= 4 && m.status[3] >= '0' && m.status[3] <= '7';
}

// 0-7 become 8-f: the value 8 is added and the other three bits are kept.
void set_deleted_flag(std::string& status) {
  static constexpr char flagged[] = "89abcdef";
  status[3] = flagged[status[3] - '0'];
}

// Per-line and per-message traces would be formatted for nothing at the
// usual debug levels, and the copy loops are the hot path.
bool tracing(const run_context& ctx) { return ctx.log.debug_level() >= 3; }

void add_candidates(const mbox_folder& folder, std::vector<mbox_message*>& out) {
  for (const auto& m : folder.messages) {
    // Without an id every message lacking a Message-ID would form one
    // group, and the proposal would remove all of them.
    if (m->message_id.empty()) continue;
    if (!can_take_deleted_flag(*m)) continue;
    out.push_back(m.get());
  }
}

}  // namespace

int compare_duplicates(const mbox_message& a, const mbox_message& b) {
  // std::string compares bytes as unsigned char: the plain byte order.
  const int by_id = a.message_id.compare(b.message_id);
  if (by_id > 0) return -1;
  if (by_id < 0) return 1;
  if (a.linecount > b.linecount) return -1;
  if (a.linecount < b.linecount) return 1;
  return 0;
}

std::vector<mbox_message*> duplicate_candidates(mbox_folder& folder, bool recursive) {
  std::vector<mbox_message*> all;
  for (const mbox_folder* f : folder_and_below(folder, recursive)) add_candidates(*f, all);

  // Stable, so that copies equal in id and size keep their file order and
  // the proposal does not change from one run to the next.
  std::stable_sort(all.begin(), all.end(),
                   [](const mbox_message* a, const mbox_message* b) { return compare_duplicates(*a, *b) < 0; });

  std::vector<mbox_message*> groups;
  groups.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool same_as_before = i > 0 && all[i - 1]->message_id == all[i]->message_id;
    const bool same_as_after = i + 1 < all.size() && all[i + 1]->message_id == all[i]->message_id;
    if (same_as_before || same_as_after) groups.push_back(all[i]);
  }
  return groups;
}

void delete_selected_messages(run_context& ctx, mbox_folder& folder) {
  ctx.write_log(strf("Deleting selected messages in [%s]", folder.name.c_str()), LOG_LABEL2 | LOG_LEVEL1);

  int chosen = 0;
  for (const auto& m : folder.messages)
    if (m->selected && can_take_deleted_flag(*m)) ++chosen;
  if (chosen == 0) {
    ctx.write_log(strf("No messages selected in [%s]", folder.name.c_str()), LOG_LEVEL1);
    return;
  }

  folder_rewrite rw(ctx, folder, "beforedeldup");
  if (!rw.begin()) return;

  int marked = 0;
  rw.guard([&] {
    for (const auto& owned : folder.messages) {
      if (!ctx.running()) break;
      mbox_message& m = *owned;
      const bool mark = m.selected && can_take_deleted_flag(m);
      if (mark) {
        ctx.write_log(strf("Deleting message %d/%d", marked + 1, chosen), LOG_LABEL2);
        ctx.log.set_progress_sub(static_cast<double>(marked + 1) / chosen);
        ctx.write_log(strf("Deleting message From:%s, Date:%s", m.from.c_str(), m.date.c_str()), LOG_LEVEL1);
        // Lines before the first message belong to no message and are
        // never changed, whatever they begin with.
        rw.copy_through(m.start_line - 1);
        std::string_view line;
        while (rw.next_line() <= m.endline && rw.read_line(line)) {
          // The body is the message's own text: a status line there is not
          // one Thunderbird reads, and is never changed.
          if (line.empty()) {
            rw.write_line(line);
            break;
          }
          if (line.substr(0, status_prefix.size()) == status_prefix) {
            // Only the first status line changes, the one Thunderbird and
            // the scan read; after it the message is deleted and the rest
            // is copied as it stands.
            set_deleted_flag(m.status);
            const std::string changed = "X-Mozilla-Status: " + m.status;
            rw.out().write_line(changed, rw.line_end());
            if (tracing(ctx)) ctx.write_log(strf("Status line changed to : %s", changed.c_str()), LOG_LEVEL3);
            folder.deleted.push_back(&m);
            ++marked;
            break;
          }
          rw.write_line(line);
        }
      } else if (tracing(ctx)) {
        ctx.write_log(strf("Skipping message From:%s, Date:%s", m.from.c_str(), m.date.c_str()), LOG_LEVEL3);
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
  // A rewrite cancelled before its end has been moved back: none of its
  // marks reached the file. One whose new file was already in place when
  // the cancel came keeps all of them.
  const int kept_marks = ctx.rewritten_originals.size() > originals ? marked : 0;
  ctx.done_count += kept_marks;
  ctx.write_log(strf("Deleted %d messages in [%s]", kept_marks, folder.name.c_str()), LOG_LABEL2);
}

void remove_duplicates(run_context& ctx, mbox_folder& folder, bool recursive) {
  operation_frame op;
  op.cancelled_scan_line = true;
  op.end = operation_frame::ending::cancelled_only;
  op.ask = [&] {
    // Only the dialog's choice may mark a message; clear what earlier runs left.
    for (mbox_folder* f : folder_and_below(folder, recursive))
      for (auto& m : f->messages) m->selected = false;

    const std::vector<mbox_message*> candidates = duplicate_candidates(folder, recursive);
    if (candidates.empty()) return choice_result::nothing_to_choose();
    ctx.write_log("Prompting user to select duplicate messages to delete", LOG_LEVEL1);
    // Nobody to ask means nobody agreed to remove anything.
    const choice_result r = ctx.choices ? ctx.choices->select_messages_to_keep(candidates) : choice_result::cancelled();
    return r.outcome == choice_outcome::chosen ? r : choice_result::cancelled();
  };
  op.nothing_to_choose = "No duplicate messages found!";
  op.none_chosen = "No messages selected for removal";
  op.start_line = [](int count) { return strf("Removing %d selected messages...", count); };
  op.each_folder = [&ctx](mbox_folder& f) { delete_selected_messages(ctx, f); };
  // A chosen copy without a status line can take the deleted flag once the
  // carry has written one.
  op.rewrites = [](const mbox_folder& f) {
    for (const auto& m : f.messages)
      if (m->selected) return true;
    return false;
  };
  op.nothing_done = "No messages removed!";
  op.done_line = [](int done) { return "Removed " + std::to_string(done) + " duplicate messages"; };
  run_operation(ctx, folder, recursive, op);
}

}  // namespace quorvane
