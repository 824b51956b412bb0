#include "mailbox/ops/dedupe.h"

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "mailbox/model/mail_date.h"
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

// A copy without a status line gets one in the rewrite that marks it, so
// imported mail (no X-Mozilla lines at all) can be removed too; a status
// that cannot take the flag is left alone, as of old.
bool can_be_marked(const mbox_message& m) { return m.status.empty() || can_take_deleted_flag(m); }

struct entry {
  mbox_message* message;
  bool read_only;
  std::size_t walk;  // position in the walk: the folders, then the reference stores
  const std::vector<std::string>* account_names;
  // The message's digest, once read (null: it could not be).
  const content_digest* digest() const { return message->digest.get(); }
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// The folder's path below its store's root: "Inbox/Archive".
std::string relative_path(const mbox_folder& f) {
  std::string path;
  for (const mbox_folder* at = &f; at != nullptr && at->parent != nullptr; at = at->parent)
    path = path.empty() ? at->name : at->name + "/" + path;
  return path;
}

bool in_folder(const mbox_folder& f, const std::string& name) {
  const std::string path = relative_path(f);
  return path == name || f.name == name || folder_path(f) == name;
}

bool in_account(const entry& e, const std::string& name) {
  if (e.account_names == nullptr) return false;
  for (const auto& n : *e.account_names)
    if (equal_ignoring_case(n, name)) return true;
  return false;
}

// The X-Mozilla-Status read flag (0x0001): the lowest bit of the last digit.
bool is_read(const mbox_message& m) {
  if (m.status.size() < 4) return false;
  const char c = m.status[3];
  const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 0;
  return (v & 1) != 0;
}

// Negative when a is the better copy to keep under the rule.
int compare_by(const keep_rule& rule, const entry& a, const entry& b) {
  const auto prefer = [](bool x, bool y) { return x == y ? 0 : x ? -1 : 1; };
  switch (rule.what) {
    case keep_rule::kind::first:
      return a.walk < b.walk ? -1 : a.walk > b.walk ? 1 : 0;
    case keep_rule::kind::last:
      return a.walk > b.walk ? -1 : a.walk < b.walk ? 1 : 0;
    case keep_rule::kind::oldest:
    case keep_rule::kind::newest: {
      // An unreadable date is neither old nor new: it loses to any date.
      const double x = parse_mail_date(a.message->date);
      const double y = parse_mail_date(b.message->date);
      if (x == y) return 0;
      if (x == 0 || y == 0) return x == 0 ? 1 : -1;
      const bool a_wins = rule.what == keep_rule::kind::oldest ? x < y : x > y;
      return a_wins ? -1 : 1;
    }
    case keep_rule::kind::largest: {
      const std::uint64_t x = a.digest() ? a.digest()->bytes : static_cast<std::uint64_t>(a.message->size);
      const std::uint64_t y = b.digest() ? b.digest()->bytes : static_cast<std::uint64_t>(b.message->size);
      return x > y ? -1 : x < y ? 1 : 0;
    }
    case keep_rule::kind::read:
      return prefer(is_read(*a.message), is_read(*b.message));
    case keep_rule::kind::in_folder:
      return prefer(in_folder(*a.message->folder, rule.name), in_folder(*b.message->folder, rule.name));
    case keep_rule::kind::account:
      return prefer(in_account(a, rule.name), in_account(b, rule.name));
  }
  return 0;
}

// The rule of old: the copy with the most lines, then the first.
int compare_default(const entry& a, const entry& b) {
  if (a.message->linecount != b.message->linecount) return a.message->linecount > b.message->linecount ? -1 : 1;
  return a.walk < b.walk ? -1 : a.walk > b.walk ? 1 : 0;
}

std::size_t find_root(std::vector<std::size_t>& parent, std::size_t i) {
  while (parent[i] != i) i = parent[i] = parent[parent[i]];
  return i;
}

void digest_entries(run_context& ctx, std::vector<entry>& entries, const std::vector<bool>& wanted) {
  // Entries of one folder are adjacent and in file order.
  for (std::size_t begin = 0; begin < entries.size();) {
    std::size_t end = begin;
    while (end < entries.size() && entries[end].message->folder == entries[begin].message->folder) ++end;
    std::vector<const mbox_message*> messages;
    std::vector<std::size_t> at;
    // The scan digests what it holds whole; the rest is read again here.
    for (std::size_t i = begin; i < end; ++i)
      if (wanted[i] && entries[i].digest() == nullptr) {
        messages.push_back(entries[i].message);
        at.push_back(i);
      }
    std::vector<content_digest> digests;
    std::string error;
    if (!messages.empty()) {
      if (digest_messages(ctx.fs, *entries[begin].message->folder, messages, digests, error)) {
        for (std::size_t k = 0; k < at.size(); ++k)
          entries[at[k]].message->digest = std::make_unique<content_digest>(digests[k]);
      } else {
        // Undigested copies match nothing by content: under equal ids
        // they count as different and are not proposed.
        ctx.fail("ERROR: cannot read " + entries[begin].message->folder->filename, error);
      }
    }
    begin = end;
  }
}

std::string kept_by_text(const std::vector<entry>& entries, const std::vector<std::size_t>& copies,
                         const dedupe_options& options) {
  const entry& a = entries[copies[0]];
  const entry& b = entries[copies[1]];
  for (const auto& rule : options.keep)
    if (compare_by(rule, a, b) != 0) return rule.text();
  return a.message->linecount != b.message->linecount ? "most lines" : "first";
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

bool keep_rule::parse(const std::string& text, keep_rule& out) {
  static const std::pair<const char*, kind> plain[] = {{"first", kind::first},     {"last", kind::last},
                                                       {"oldest", kind::oldest},   {"newest", kind::newest},
                                                       {"largest", kind::largest}, {"read", kind::read}};
  for (const auto& [name, what] : plain)
    if (text == name) {
      out = {what, ""};
      return true;
    }
  for (const auto& [prefix, what] :
       {std::pair<std::string_view, kind>{"in:", kind::in_folder}, {"account:", kind::account}})
    if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
      out = {what, text.substr(prefix.size())};
      return true;
    }
  return false;
}

std::string keep_rule::text() const {
  switch (what) {
    case kind::first:
      return "first";
    case kind::last:
      return "last";
    case kind::oldest:
      return "oldest";
    case kind::newest:
      return "newest";
    case kind::largest:
      return "largest";
    case kind::read:
      return "read";
    case kind::in_folder:
      return "in:" + name;
    case kind::account:
      return "account:" + name;
  }
  return "";
}

std::vector<duplicate_group> find_duplicate_groups(run_context& ctx, mbox_folder& folder, bool recursive,
                                                   const dedupe_options& options) {
  const bool by_id = options.by != duplicate_key::content;
  const bool by_content = options.by != duplicate_key::id;
  std::vector<entry> entries;
  for (mbox_folder* f : folder_and_below(folder, recursive))
    for (const auto& m : f->messages) {
      // By id alone only what could always be marked takes part, as of
      // old; by content a copy without a status line gets one.
      const bool eligible =
          by_content ? !is_deleted(*m) && can_be_marked(*m) : !m->message_id.empty() && can_take_deleted_flag(*m);
      if (eligible) entries.push_back({m.get(), false, entries.size(), &options.own_names});
    }
  for (const auto& ref : options.references)
    for (mbox_folder* f : folder_and_below(*ref.root, true))
      for (const auto& m : f->messages)
        if (!is_deleted(*m) && (by_content || !m->message_id.empty()))
          entries.push_back({m.get(), true, entries.size(), &ref.names});

  // Ids shared by two copies or more; by id alone only those copies need
  // their content read.
  std::unordered_map<std::string_view, std::size_t> first_with_id;
  std::vector<std::size_t> parent(entries.size());
  std::iota(parent.begin(), parent.end(), std::size_t{0});
  std::vector<bool> wanted(entries.size(), by_content);
  if (by_id) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& id = entries[i].message->message_id;
      if (id.empty()) continue;
      const auto [it, added] = first_with_id.emplace(id, i);
      if (!added) {
        wanted[i] = wanted[it->second] = true;
        parent[find_root(parent, i)] = find_root(parent, it->second);
      }
    }
  }
  digest_entries(ctx, entries, wanted);
  if (by_content) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> first_with_content;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const content_digest* d = entries[i].digest();
      if (d == nullptr) continue;
      const auto [it, added] = first_with_content.emplace(std::make_pair(d->content[0], d->content[1]), i);
      if (!added) parent[find_root(parent, i)] = find_root(parent, it->second);
    }
  }

  std::unordered_map<std::size_t, std::vector<std::size_t>> members;
  for (std::size_t i = 0; i < entries.size(); ++i) members[find_root(parent, i)].push_back(i);

  std::vector<duplicate_group> groups;
  std::vector<std::size_t> group_first;  // walk position of a group's first copy, for the order
  for (auto& [root, copies] : members) {
    if (copies.size() < 2) continue;
    if (std::all_of(copies.begin(), copies.end(), [&](std::size_t i) { return entries[i].read_only; })) continue;
    const std::size_t first = *std::min_element(copies.begin(), copies.end());
    std::stable_sort(copies.begin(), copies.end(), [&](std::size_t x, std::size_t y) {
      for (const auto& rule : options.keep)
        if (const int c = compare_by(rule, entries[x], entries[y]); c != 0) return c < 0;
      return compare_default(entries[x], entries[y]) < 0;
    });
    duplicate_group g;
    g.kept_by = kept_by_text(entries, copies, options);
    const entry& kept = entries[copies[0]];
    g.same_id = !kept.message->message_id.empty();
    g.same_content = kept.digest() != nullptr;
    for (std::size_t k = 0; k < copies.size(); ++k) {
      const entry& e = entries[copies[k]];
      duplicate_copy c{
          e.message, copy_role::kept,
          e.digest() ? e.digest()->bytes : static_cast<std::uint64_t>(std::max<std::int64_t>(0, e.message->size))};
      const bool same = kept.digest() && e.digest() && e.digest()->same_content(*kept.digest());
      if (e.message->message_id != kept.message->message_id) g.same_id = false;
      if (!same) g.same_content = false;
      if (k > 0) {
        c.role = e.read_only ? copy_role::read_only : same ? copy_role::same_content : copy_role::different_content;
        if (same)
          for (int h = 0; h < left_out_header_count; ++h)
            if (e.digest()->differs_in(*kept.digest(), static_cast<left_out_header>(h)) &&
                std::find(g.differing.begin(), g.differing.end(), static_cast<left_out_header>(h)) == g.differing.end())
              g.differing.push_back(static_cast<left_out_header>(h));
        if (c.role == copy_role::same_content || (c.role == copy_role::different_content && options.include_different))
          g.frees += c.bytes;
      }
      g.copies.push_back(c);
    }
    std::sort(g.differing.begin(), g.differing.end());
    groups.push_back(std::move(g));
    group_first.push_back(first);
  }
  // Greatest kept id first, as the old sort had it; then walk order.
  std::vector<std::size_t> order(groups.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const int c = groups[x].copies[0].message->message_id.compare(groups[y].copies[0].message->message_id);
    if (c != 0) return c > 0;
    return group_first[x] < group_first[y];
  });
  std::vector<duplicate_group> sorted;
  sorted.reserve(groups.size());
  for (std::size_t i : order) sorted.push_back(std::move(groups[i]));
  return sorted;
}

std::string group_reason(const duplicate_group& group) {
  std::string text;
  if (group.same_id) text = "same Message-ID";
  if (group.same_content) {
    text += text.empty() ? "same content" : ", same content";
  } else if (group.same_id) {
    text += ", different content";
  } else {
    text = text.empty() ? "same Message-ID or same content" : text;
  }
  if (!group.differing.empty()) {
    text += "; headers differed:";
    for (std::size_t i = 0; i < group.differing.size(); ++i)
      text += std::string(i == 0 ? " " : ", ") + left_out_header_name(group.differing[i]);
  }
  return text;
}

std::string copy_note(const duplicate_group& group, const duplicate_copy& copy) {
  switch (copy.role) {
    case copy_role::kept:
      return "kept: " + group.kept_by;
    case copy_role::same_content:
      return "same content";
    case copy_role::different_content:
      return "same Message-ID, different content";
    case copy_role::read_only:
      return "read-only store, stays";
  }
  return "";
}

std::vector<selection_row> duplicate_rows(const std::vector<duplicate_group>& groups, const dedupe_options& options) {
  std::vector<selection_row> rows;
  int index = 0;
  for (const auto& g : groups) {
    for (const auto& c : g.copies) {
      if (c.role == copy_role::read_only) continue;
      selection_row row = selection_row::of(c.message);
      row.ticked = c.role == copy_role::kept || (c.role == copy_role::different_content && !options.include_different);
      row.group = index;
      row.note = copy_note(g, c);
      row.different_content = c.role == copy_role::different_content;
      rows.push_back(std::move(row));
    }
    ++index;
  }
  return rows;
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
    if (m->selected && can_be_marked(*m)) ++chosen;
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
      const bool mark = m.selected && can_be_marked(m);
      if (mark && m.status.empty()) {
        // No status line to change (imported mail, a copy the carry had no
        // index state for): the separator line is followed by new ones, as
        // Thunderbird writes them.
        ctx.write_log(strf("Deleting message %d/%d", marked + 1, chosen), LOG_LABEL2);
        ctx.log.set_progress_sub(static_cast<double>(marked + 1) / chosen);
        ctx.write_log(strf("Deleting message From:%s, Date:%s", m.from.c_str(), m.date.c_str()), LOG_LEVEL1);
        rw.copy_through(m.start_line);
        m.status = "0008";
        rw.out().write_line("X-Mozilla-Status: 0008", rw.line_end());
        rw.out().write_line("X-Mozilla-Status2: 00000000", rw.line_end());
        if (tracing(ctx)) ctx.write_log("Status line added : X-Mozilla-Status: 0008", LOG_LEVEL3);
        folder.deleted.push_back(&m);
        ++marked;
      } else if (mark) {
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
  remove_duplicates(ctx, folder, recursive, dedupe_options{});
}

void remove_duplicates(run_context& ctx, mbox_folder& folder, bool recursive, const dedupe_options& options) {
  operation_frame op;
  op.cancelled_scan_line = true;
  op.end = operation_frame::ending::cancelled_only;
  op.scan.content_digests = true;
  op.ask = [&] {
    // Only the dialog's choice may mark a message; clear what earlier runs left.
    for (mbox_folder* f : folder_and_below(folder, recursive))
      for (auto& m : f->messages) m->selected = false;

    std::vector<selection_row> rows = duplicate_rows(find_duplicate_groups(ctx, folder, recursive, options), options);
    if (rows.empty()) return choice_result::nothing_to_choose();
    ctx.write_log("Prompting user to select duplicate messages to delete", LOG_LEVEL1);
    // Nobody to ask means nobody agreed to remove anything.
    const choice_result r =
        ctx.choices ? ctx.choices->select_copies_to_keep(std::move(rows)) : choice_result::cancelled();
    return r.outcome == choice_outcome::chosen ? r : choice_result::cancelled();
  };
  op.nothing_to_choose = "No duplicate messages found!";
  op.none_chosen = "No messages selected for removal";
  op.start_line = [](int count) { return strf("Removing %d selected messages...", count); };
  // The copies ticked in the window are the ones kept: "selected" there
  // would name the wrong ones.
  op.start_label = [](int count) { return strf("Removing %d %s not kept...", count, count == 1 ? "copy" : "copies"); };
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
