#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/folder_walk.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "mailbox/ops/kept_originals.h"
#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/selection.h"

namespace quorvane {

namespace {

constexpr std::string_view status_prefix = "X-Mozilla-Status:";

// The deleted flag can only be set in a status whose lowest hex digit is
// 0-7. An empty status has no line to change, a status with 8-f is already
// deleted, and any other digit (upper-case A-F, garbage) would be rewritten
// without the flag: counting such a message as removed would report a
// success that never reached the file.
bool can_take_deleted_flag(const tmboxmessage& m) {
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

void add_candidates(const tmboxfolder& folder, std::vector<tmboxmessage*>& out) {
  for (const auto& m : folder.messages) {
    // Without an id every message lacking a Message-ID would form one
    // group, and the proposal would remove all of them.
    if (m->messageid.empty()) continue;
    if (!can_take_deleted_flag(*m)) continue;
    out.push_back(m.get());
  }
}

}  // namespace

int compare_duplicates(const tmboxmessage& a, const tmboxmessage& b) {
  // std::string compares bytes as unsigned char: the plain byte order.
  const int by_id = a.messageid.compare(b.messageid);
  if (by_id > 0) return -1;
  if (by_id < 0) return 1;
  if (a.linecount > b.linecount) return -1;
  if (a.linecount < b.linecount) return 1;
  return 0;
}

std::vector<tmboxmessage*> duplicate_candidates(tmboxfolder& folder, bool recursive) {
  std::vector<tmboxmessage*> all;
  add_candidates(folder, all);
  if (recursive)
    for (const tmboxfolder* sub : folder.subfolders) add_candidates(*sub, all);

  // Stable, so that copies equal in id and size keep their file order and
  // the proposal does not change from one run to the next.
  std::stable_sort(all.begin(), all.end(),
                   [](const tmboxmessage* a, const tmboxmessage* b) { return compare_duplicates(*a, *b) < 0; });

  std::vector<tmboxmessage*> groups;
  groups.reserve(all.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const bool same_as_before = i > 0 && all[i - 1]->messageid == all[i]->messageid;
    const bool same_as_after = i + 1 < all.size() && all[i + 1]->messageid == all[i]->messageid;
    if (same_as_before || same_as_after) groups.push_back(all[i]);
  }
  return groups;
}

void delete_selected_messages(run_context& ctx, tmboxfolder& folder) {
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
      tmboxmessage& m = *owned;
      const bool mark = m.selected && can_take_deleted_flag(m);
      if (mark) {
        ctx.write_log(strf("Deleting message %d/%d", marked + 1, chosen), LOG_LABEL2);
        ctx.log.set_progress_sub(static_cast<double>(marked + 1) / chosen);
        ctx.write_log(strf("Deleting message From:%s, Date:%s", m.msgfrom.c_str(), m.date.c_str()), LOG_LEVEL1);
        // Lines before the first message belong to no message and are
        // never changed, whatever they begin with.
        rw.copy_through(m.startline - 1);
        std::string_view line;
        while (rw.next_line() <= m.endline && rw.read_line(line)) {
          if (line.substr(0, status_prefix.size()) == status_prefix) {
            // Only the first status line changes; after it the message is
            // deleted and the rest is copied as it stands.
            set_deleted_flag(m.status);
            const std::string changed = "X-Mozilla-Status: " + m.status;
            rw.out().write_line(changed);
            if (tracing(ctx)) ctx.write_log(strf("Status line changed to : %s", changed.c_str()), LOG_LEVEL3);
            folder.deleted.push_back(&m);
            ++marked;
            break;
          }
          rw.out().write_line(line);
        }
      } else if (tracing(ctx)) {
        ctx.write_log(strf("Skipping message From:%s, Date:%s", m.msgfrom.c_str(), m.date.c_str()), LOG_LEVEL3);
      }
      rw.copy_through(m.endline);
    }
    // After a complete scan nothing follows the last message; should
    // anything be there, it is mail and must not be dropped.
    if (ctx.running()) rw.copy_through(std::numeric_limits<line_no>::max());
  });

  if (!ctx.running()) ctx.write_log("Cancelled", LOG_LEVEL1);
  rw.finish();
  // A cancelled rewrite has been moved back: none of its marks reached the file.
  const int kept_marks = ctx.running() ? marked : 0;
  ctx.done_count += kept_marks;
  ctx.write_log(strf("Deleted %d messages in [%s]", kept_marks, folder.name.c_str()), LOG_LABEL2);
}

void remove_duplicates(run_context& ctx, tmboxfolder& folder, bool recursive) {
  // Counted from here: a folder file the scan cannot read is an error of this run.
  ctx.done_count = 0;
  ctx.error_count = 0;
  scan_folders(ctx, folder, recursive);

  if (ctx.cancelled()) {
    ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
  } else {
    // Only the dialog's choice may mark a message; clear what earlier runs left.
    std::vector<tmboxfolder*> folders{&folder};
    if (recursive) folders.insert(folders.end(), folder.subfolders.begin(), folder.subfolders.end());
    for (tmboxfolder* f : folders)
      for (auto& m : f->messages) m->selected = false;

    std::vector<tmboxmessage*> candidates = duplicate_candidates(folder, recursive);
    if (candidates.empty()) {
      ctx.write_log("No duplicate messages found!", LOG_LABEL1 | LOG_LEVEL1);
    } else {
      ctx.write_log("Prompting user to select duplicate messages to delete", LOG_LEVEL1);
      // Nobody to ask means nobody agreed to remove anything.
      const choice_result r =
          ctx.choices ? ctx.choices->select_messages_to_keep(candidates) : choice_result::cancelled();
      if (r.outcome != choice_outcome::chosen) {
        ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
      } else if (r.count == 0) {
        ctx.write_log("No messages selected for removal", LOG_LABEL1 | LOG_LEVEL1);
      } else {
        candidates.clear();
        candidates.shrink_to_fit();
        ctx.write_log(strf("Removing %d selected messages...", r.count), LOG_LABEL1 | LOG_LEVEL1);
        try {
          walk_folders(ctx, folder, recursive, [&ctx](tmboxfolder& f) { delete_selected_messages(ctx, f); });
        } catch (const operation_aborted& e) {
          // Logged, counted and restored by the rewrite; the run stops here
          // and still reports what it did.
          ctx.write_log(stopped_on_error_line(e.what()), LOG_LABEL1 | LOG_LEVEL1);
        }
      }
    }
  }

  if (ctx.cancelled()) ctx.write_log("Cancelled", LOG_LABEL1 | LOG_LEVEL1);
  if (ctx.done_count <= 0)
    ctx.write_log("No messages removed!", LOG_LABEL2 | LOG_LEVEL1);
  else
    ctx.write_log("Removed " + std::to_string(ctx.done_count) + " duplicate messages", LOG_LABEL2 | LOG_LEVEL1);
  ctx.write_log(std::to_string(ctx.error_count) + " Errors!", LOG_LEVEL1);
  log_rewritten_originals(ctx);
}

}  // namespace quorvane
