#include "mailbox/checks/index_carry.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <iterator>
#include <set>
#include <unordered_map>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/scanner.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/model/since_scan.h"

namespace quorvane {

namespace {

constexpr std::string_view status_name = "X-Mozilla-Status:";
constexpr std::string_view status2_name = "X-Mozilla-Status2:";
constexpr std::string_view keys_name = "X-Mozilla-Keys:";
// The room Thunderbird leaves in X-Mozilla-Keys so that tags can be
// patched in place later.
constexpr std::size_t keys_room = 80;
// Bits that say nothing lasting about a message (see msf_index.h).
constexpr std::uint32_t passing_flags = msg_flag_elided | msg_flag_new;

// What one message's header block holds of Thunderbird's state.
struct file_headers {
  std::uint64_t offset = 0;
  std::uint64_t from_length = 0;  // of its "From " line, line end included
  bool has_status = false, has_status2 = false, has_keys = false;
  std::uint32_t status = 0, status2 = 0;
  std::string keys;
  // What Thunderbird derives flags from when it reads the message: every
  // Content-Type line names multipart/mixed (there is at least one), and a
  // Disposition-Notification-To header asks for a receipt.
  int content_types = 0;
  bool all_mixed = true;
  bool asks_receipt = false;
  bool multipart_mixed() const { return content_types > 0 && all_mixed; }
};

bool starts_with(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

std::string_view trimmed(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// The leading hex digits of a header value, at most `digits` of them, as
// Thunderbird reads them; 0 when there are none.
std::uint32_t leading_hex(std::string_view value, std::size_t digits) {
  value = trimmed(value);
  std::uint32_t result = 0;
  for (std::size_t i = 0; i < value.size() && i < digits; ++i) {
    const char c = value[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) break;
    result = result * 16 + static_cast<std::uint32_t>(d);
  }
  return result;
}

// Whether `line` starts with the header name `name` (given with its colon),
// in any case, as Thunderbird matches header names.
bool names_header(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  return true;
}

bool contains_case_blind(std::string_view text, std::string_view lower) {
  if (text.size() < lower.size()) return false;
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < lower.size() && std::tolower(static_cast<unsigned char>(text[i + k])) == lower[k]) ++k;
    if (k == lower.size()) return true;
  }
  return false;
}

// Notes what a header line (not the "From " line) of a message says.
// Continuation lines are passed over: a Content-Type whose
// "multipart/mixed" only a continuation line would show counts as not
// mixed, so its flag is carried rather than assumed given back.
void note_header_line(std::string_view line, file_headers& out) {
  if (starts_with(line, status2_name)) {
    if (!out.has_status2) out.status2 = leading_hex(line.substr(status2_name.size()), 8);
    out.has_status2 = true;
  } else if (starts_with(line, status_name)) {
    if (!out.has_status) out.status = leading_hex(line.substr(status_name.size()), 4);
    out.has_status = true;
  } else if (starts_with(line, keys_name)) {
    if (!out.has_keys) out.keys = std::string(trimmed(line.substr(keys_name.size())));
    out.has_keys = true;
  } else if (names_header(line, "content-type:")) {
    ++out.content_types;
    if (!contains_case_blind(line, "multipart/mixed")) out.all_mixed = false;
  } else if (names_header(line, "disposition-notification-to:")) {
    out.asks_receipt = true;
  }
}

// Whether the index's flags for a message differ from its status lines in
// anything Thunderbird would not get back from the message itself on
// reading it without the index. It takes the "Re:" bit from the subject
// and drops the offline bit whatever the status lines say, and reads a
// priority in X-Mozilla-Status into a column of its own; it adds the
// attachment bit for a multipart/mixed Content-Type, and the receipt-asked
// bit for a Disposition-Notification-To header unless the lines say the
// receipt was dealt with. Such a bit only in the index is no reason to
// rewrite a folder; any other difference is.
bool differs_beyond_derived(std::uint32_t wanted, std::uint32_t file_flags, const file_headers& h) {
  const std::uint32_t have = file_flags & ~passing_flags;
  std::uint32_t differing_bits = (wanted ^ have) & ~(msg_flag_has_re | msg_flag_offline | msg_flag_priorities);
  std::uint32_t given_back = 0;
  if (h.multipart_mixed()) given_back |= msg_flag_attachment;
  if (h.asks_receipt && (have & msg_flag_mdn_report_sent) == 0) given_back |= msg_flag_mdn_report_needed;
  differing_bits &= ~(given_back & wanted & ~have);
  return differing_bits != 0;
}

bool is_carried_header(std::string_view line) {
  return starts_with(line, status_name) || starts_with(line, status2_name) || starts_with(line, keys_name);
}

// One pass over the folder file: where each scanned message starts, in
// bytes, and its X-Mozilla lines. Throws io_error.
std::vector<file_headers> read_file_headers(file_system& fs, const mbox_folder& folder) {
  std::vector<file_headers> out(folder.messages.size());
  line_reader in(fs);
  if (!in.open(folder.filename)) throw io_error("Cannot read", folder.filename, errno);
  std::string_view line;
  std::uint64_t offset = 0;
  line_no number = 0;
  std::size_t next = 0;             // the next message whose start is still ahead
  file_headers* current = nullptr;  // the message whose header block is being read
  line_no current_end = 0;
  while (in.next(line)) {
    ++number;
    const std::uint64_t line_start = offset;
    if (in.cut()) in.skip_rest();
    offset += in.line_length() + in.line_end().size();
    if (next < out.size() && number == folder.messages[next]->start_line) {
      current = &out[next];
      current->offset = line_start;
      current->from_length = offset - line_start;
      current_end = folder.messages[next]->endline;
      ++next;
      continue;
    }
    if (current == nullptr) continue;
    if (line.empty() || number > current_end) {
      current = nullptr;
      continue;
    }
    note_header_line(line, *current);
  }
  return out;
}

std::set<std::string> words(std::string_view text) {
  std::set<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.emplace(text.substr(start, i - start));
  }
  return out;
}

int differing(const std::set<std::string>& a, const std::set<std::string>& b) {
  int n = 0;
  for (const std::string& w : a) n += b.count(w) == 0 ? 1 : 0;
  for (const std::string& w : b) n += a.count(w) == 0 ? 1 : 0;
  return n;
}

std::string hex_digits(std::uint32_t value, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", width, value);
  return text;
}

std::string keys_line(const std::string& keywords) {
  std::string value = keywords;
  if (value.size() < keys_room) value.append(keys_room - value.size(), ' ');
  return std::string(keys_name) + " " + value;
}

void log_unused(run_context& ctx, const mbox_folder& folder, const std::string& reason) {
  ctx.write_log(strf("index of [%s] does not match its folder; not used", folder.name.c_str()), LOG_LEVEL1);
  if (!reason.empty()) ctx.write_log("  " + folder.filename + ".msf: " + reason, LOG_LEVEL1);
}

// What the index wants in a listed message's status lines: its flags
// without the passing ones, and the file's deleted mark kept.
std::uint32_t wanted_flags(const msf_message& m, std::uint32_t file_flags) {
  return (m.flags & ~passing_flags) | (file_flags & msg_flag_expunged);
}

// The header block of the message at `offset`, read with a few small reads:
// its "From " line's length and the X-Mozilla lines. False when there is no
// "From " line there or the block is too long to be worth it.
bool read_header_block_at(file_system& fs, int fd, std::uint64_t offset, file_headers& out) {
  constexpr std::size_t most = 64 * 1024;
  if (fs.seek(fd, static_cast<std::int64_t>(offset)) < 0) return false;
  std::string block;
  char buffer[4096];  // most header blocks fit
  std::size_t end = std::string::npos;
  while (block.size() < most) {
    const ssize_t got = fs.read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    block.append(buffer, static_cast<std::size_t>(got));
    end = block.find("\n\n");
    const std::size_t crlf = block.find("\r\n\r\n");
    if (crlf != std::string::npos && (end == std::string::npos || crlf < end)) end = crlf;
    if (end != std::string::npos) break;
  }
  if (end == std::string::npos || !starts_with(block, "From ")) return false;
  out = file_headers();
  out.offset = offset;
  std::size_t pos = 0;
  bool first = true;
  while (pos <= end) {
    std::size_t eol = block.find('\n', pos);
    if (eol == std::string::npos) return false;
    std::string_view line(block.data() + pos, eol - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      out.from_length = eol + 1;
      first = false;
    } else {
      note_header_line(line, out);
    }
    pos = eol + 1;
  }
  return true;
}

// Whether the bytes [from, to) of the file are only messages its own
// status lines already mark deleted (what compaction has yet to drop),
// after at most a blank line. Reads just that stretch; adds the messages
// found to `messages`. Only the starts of lines are looked at, and a body
// line only as far as "From ", so a long stretch of deleted mail (a tenth
// of a large folder before compaction) is passed over at memchr's pace.
bool only_deleted_between(file_system& fs, int fd, std::uint64_t from, std::uint64_t to, std::size_t& messages) {
  if (fs.seek(fd, static_cast<std::int64_t>(from)) < 0) return false;
  // The start of the current line: enough to know what it is. A line
  // already known to be nothing that counts is not gathered any further.
  constexpr std::size_t enough = 256;
  std::string line;
  bool line_done = false;  // nothing more of this line is needed
  bool started = false;    // a "From " line was seen
  bool in_headers = false, status_seen = false, deleted = false;
  bool leading = true;  // still in the blank line before the first message
  bool ok = true;
  std::size_t found = 0;
  const auto end_line = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (leading && line.empty()) return;
    leading = false;
    if (starts_with(line, "From ")) {
      if (started && !deleted) ok = false;
      started = true;
      ++found;
      in_headers = true;
      status_seen = deleted = false;
    } else if (!started) {
      ok = false;
    } else if (in_headers) {
      if (line.empty()) {
        in_headers = false;
      } else if (!status_seen && starts_with(line, status_name)) {
        status_seen = true;
        deleted = (leading_hex(std::string_view(line).substr(status_name.size()), 4) & msg_flag_expunged) != 0;
      }
    }
  };
  // What of a line's bytes is still wanted: in a header block its start,
  // in a body only whether it starts "From ".
  const auto wanted = [&] { return in_headers || !started || leading ? enough : std::size_t{5}; };
  std::unique_ptr<char[]> buffer(new char[1 << 16]);
  std::uint64_t left = to - from;
  while (left > 0 && ok) {
    const std::size_t size = left < (1u << 16) ? static_cast<std::size_t>(left) : std::size_t{1} << 16;
    const ssize_t got = fs.read(fd, buffer.get(), size);
    if (got <= 0) return false;
    left -= static_cast<std::uint64_t>(got);
    const char* p = buffer.get();
    const char* const end = p + got;
    while (p < end && ok) {
      const char* const lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* const stop = lf != nullptr ? lf : end;
      if (!line_done) {
        const std::size_t room = wanted() + 1 - std::min(line.size(), wanted() + 1);  // one more for a CR
        line.append(p, std::min(room, static_cast<std::size_t>(stop - p)));
        if (line.size() > wanted()) line_done = true;
      }
      if (lf == nullptr) break;
      end_line();
      line.clear();
      line_done = false;
      p = lf + 1;
    }
  }
  if (!line.empty()) end_line();
  messages += found;
  return ok && started && deleted;
}

}  // namespace

bool index_adds_nothing(file_system& fs, const std::string& folder_path, const msf_index& index,
                        std::size_t* messages) {
  std::size_t found = 0;
  std::vector<const msf_message*> rows;
  for (const msf_message& m : index.messages) rows.push_back(&m);
  std::sort(rows.begin(), rows.end(), [](const msf_message* a, const msf_message* b) { return a->offset < b->offset; });
  const int fd = fs.open_read(folder_path);
  if (fd < 0) return false;
  unique_fd owner(fs, fd);
  // The listed messages must cover the file from its start to its end,
  // each beginning where the one before ends (a blank line or two of
  // slack) or after messages the file already marks deleted: then there is
  // no message the index does not list and the file does not mark.
  std::uint64_t covered = 0;
  for (const msf_message* m : rows) {
    if (m->offset < covered) return false;
    // Between two listed messages: only messages already marked deleted.
    if (m->offset > covered + 2 && !only_deleted_between(fs, fd, covered, m->offset, found)) return false;
    file_headers h;
    if (!read_header_block_at(fs, fd, m->offset, h)) return false;
    const std::uint32_t file_flags = (h.status & 0xffffu) | (h.status2 & 0xffff0000u);
    if (differs_beyond_derived(wanted_flags(*m, file_flags), file_flags, h)) return false;
    if (differing(words(m->keywords), words(h.keys)) != 0) return false;
    covered = m->offset + h.from_length + m->size;
  }
  if (covered > index.folder_size) return false;
  if (index.folder_size > covered + 2 && !only_deleted_between(fs, fd, covered, index.folder_size, found)) return false;
  if (messages != nullptr) *messages = found + rows.size();
  return true;
}

std::string carried_line(const carry_plan& plan, const mbox_folder& folder) {
  return strf("Carried %d flags, %d tags and %d deletions from the index into [%s]", plan.flags, plan.tags,
              plan.deletions, folder.name.c_str());
}

std::string would_carry_line(const carry_plan& plan, const mbox_folder& folder) {
  return strf("Would carry %d flags, %d tags and %d deletions from the index into [%s]", plan.flags, plan.tags,
              plan.deletions, folder.name.c_str());
}

carry_plan plan_index_carry(run_context& ctx, mbox_folder& folder) {
  return plan_index_carry(ctx, folder, check_index(ctx.fs, folder.filename, ctx.index_leeway));
}

carry_plan plan_index_carry(run_context& ctx, mbox_folder& folder, index_check check) {
  carry_plan plan;
  plan.check = std::move(check);
  if (plan.check.state == index_state::missing) return plan;
  if (plan.check.state != index_state::valid) {
    log_unused(ctx, folder, plan.check.reason);
    return plan;
  }
  // The index matched the file when the folder was scanned only if the
  // scan saw the same file.
  file_info info;
  if (compare_with_scan(ctx.fs, folder, folder.filename, info) != since_scan::unchanged) {
    log_unused(ctx, folder, "the folder file changed after it was read");
    return plan;
  }
  const std::vector<file_headers> headers = read_file_headers(ctx.fs, folder);
  std::unordered_map<std::uint64_t, const msf_message*> by_offset;
  for (const msf_message& m : plan.check.index.messages) {
    if (!by_offset.emplace(m.offset, &m).second) {
      log_unused(ctx, folder, "two of its messages start at byte " + std::to_string(m.offset));
      return plan;
    }
  }
  // A message the index does not list counts as deleted only where
  // Thunderbird saw a message boundary too: one that starts inside a listed
  // message (a body line "From " that Thunderbird did not take for a
  // separator) means the two read the file differently, and the index is
  // not used rather than half a message marked deleted.
  // Thunderbird's size of a message counts from after its "From " line.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> extents;  // start, end of listed messages
  for (const file_headers& h : headers) {
    const auto row = by_offset.find(h.offset);
    if (row != by_offset.end()) extents.emplace_back(h.offset, h.offset + h.from_length + row->second->size);
  }
  std::sort(extents.begin(), extents.end());
  for (const file_headers& h : headers) {
    if (by_offset.count(h.offset) != 0) continue;
    auto after = std::upper_bound(extents.begin(), extents.end(), std::make_pair(h.offset, ~std::uint64_t{0}));
    if (after != extents.begin() && h.offset < std::prev(after)->second) {
      log_unused(ctx, folder, "a message starts at byte " + std::to_string(h.offset) + " inside one it lists");
      return plan;
    }
  }
  std::size_t listed = 0;
  plan.messages.resize(headers.size());
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const file_headers& h = headers[i];
    const std::uint32_t file_flags = (h.status & 0xffffu) | (h.status2 & 0xffff0000u);
    carry_plan::headers& out = plan.messages[i];
    const auto row = by_offset.find(h.offset);
    if (row == by_offset.end()) {
      // Deleted or moved away in Thunderbird: marked deleted, the next
      // compaction drops it, undelete can still bring it back.
      if ((file_flags & msg_flag_expunged) == 0) ++plan.deletions;
      out.status = hex_digits((h.status | msg_flag_expunged) & 0xffffu, 4);
      out.status2 = hex_digits(h.status2 & 0xffff0000u, 8);
      out.keys = keys_line(h.keys);
      continue;
    }
    ++listed;
    const msf_message& m = *row->second;
    // A message its file already marks deleted stays deleted.
    const std::uint32_t wanted = wanted_flags(m, file_flags);
    if (differs_beyond_derived(wanted, file_flags, h)) ++plan.flags;
    plan.tags += differing(words(m.keywords), words(h.keys));
    out.status = hex_digits(wanted & 0xffffu, 4);
    out.status2 = hex_digits(wanted & 0xffff0000u, 8);
    out.keys = keys_line(m.keywords);
  }
  if (listed != plan.check.index.messages.size()) {
    log_unused(ctx, folder, "it lists messages where the folder file has none");
    plan.messages.clear();
    plan.flags = plan.tags = plan.deletions = 0;
    return plan;
  }
  plan.matches = true;
  return plan;
}

bool carry_index_state(run_context& ctx, mbox_folder& folder, const carry_plan& plan) {
  if (!plan.needed() || plan.messages.size() != folder.messages.size()) return false;
  folder_rewrite rw(ctx, folder, "beforecarry");
  if (!rw.begin()) return false;
  rw.guard([&] {
    std::string_view line;
    for (std::size_t i = 0; i < folder.messages.size() && ctx.running(); ++i) {
      const mbox_message& m = *folder.messages[i];
      rw.copy_through(m.start_line - 1);
      if (!rw.read_line(line)) break;
      rw.write_line(line);  // the "From " line
      const carry_plan::headers& h = plan.messages[i];
      rw.out().write_line(std::string(status_name) + " " + h.status);
      rw.out().write_line(std::string(status2_name) + " " + h.status2);
      rw.out().write_line(h.keys);
      while (rw.next_line() <= m.endline && rw.read_line(line)) {
        if (is_carried_header(line)) continue;
        rw.write_line(line);
        if (line.empty()) break;
      }
    }
    rw.copy_through(folder.linecount);
  });
  const std::size_t originals = ctx.rewritten_originals.size();
  rw.finish();
  const bool rewritten = ctx.rewritten_originals.size() > originals;
  if (rewritten) ctx.write_log(carried_line(plan, folder), LOG_LABEL2 | LOG_LEVEL1);
  return rewritten;
}

void carry_before_rewrite(run_context& ctx, mbox_folder& folder) {
  if (!ctx.running() || !folder.scanned) return;
  index_check check = check_index(ctx.fs, folder.filename, ctx.index_leeway);
  if (check.state == index_state::missing) return;
  // The normal case: Thunderbird patched every change into the header
  // lines. Seen from the header blocks where the index says its messages
  // start, without reading the folder a second time; only when those
  // messages and the deleted ones between them are exactly the ones the
  // scan found, on the file it scanned, since a file Thunderbird reads
  // otherwise gets the full comparison and its verdict.
  if (check.state == index_state::valid) {
    std::size_t messages = 0;
    file_info info;
    if (index_adds_nothing(ctx.fs, folder.filename, check.index, &messages) && messages == folder.messages.size() &&
        compare_with_scan(ctx.fs, folder, folder.filename, info) == since_scan::unchanged)
      return;
  }
  carry_plan plan;
  try {
    plan = plan_index_carry(ctx, folder, std::move(check));
  } catch (const io_error& e) {
    ctx.fail(e.what());
    throw operation_aborted(e.what());
  }
  if (!plan.needed()) return;
  std::vector<bool> chosen;
  for (const auto& m : folder.messages) {
    chosen.push_back(m->selected);
    for (const auto& p : m->parts) chosen.push_back(p->selected);
  }
  if (!carry_index_state(ctx, folder, plan)) return;
  scan_folder(ctx, folder);
  std::size_t k = 0, parts = 0;
  for (const auto& m : folder.messages) parts += 1 + m->parts.size();
  if (parts != chosen.size()) {
    // Cannot happen for a file only our carry changed; refuse to guess.
    const std::string why = "the messages of [" + folder.name + "] changed while carrying their state";
    ctx.fail(why);
    throw operation_aborted(why);
  }
  for (const auto& m : folder.messages) {
    m->selected = chosen[k++];
    for (const auto& p : m->parts) p->selected = chosen[k++];
  }
}

void log_index_state(run_context& ctx, mbox_folder& folder) {
  index_check check = check_index(ctx.fs, folder.filename, ctx.index_leeway);
  if (check.state == index_state::valid && index_adds_nothing(ctx.fs, folder.filename, check.index)) {
    ctx.write_log(strf("Index of [%s]: valid, the folder file holds all it holds", folder.name.c_str()), LOG_LEVEL1);
    return;
  }
  carry_plan plan;
  try {
    plan = plan_index_carry(ctx, folder, std::move(check));
  } catch (const io_error& e) {
    ctx.fail(e.what());
    return;
  }
  const char* name = folder.name.c_str();
  switch (plan.check.state) {
    case index_state::missing:
      ctx.write_log(strf("Index of [%s]: missing", name), LOG_LEVEL1);
      return;
    case index_state::damaged:
      ctx.write_log(strf("Index of [%s]: damaged", name), LOG_LEVEL1);
      return;
    case index_state::stale:
      ctx.write_log(strf("Index of [%s]: stale", name), LOG_LEVEL1);
      return;
    case index_state::valid:
      break;
  }
  if (!plan.matches) {
    ctx.write_log(strf("Index of [%s]: stale", name), LOG_LEVEL1);
  } else if (!plan.needed()) {
    ctx.write_log(strf("Index of [%s]: valid, the folder file holds all it holds", name), LOG_LEVEL1);
  } else {
    ctx.write_log(strf("Index of [%s]: valid, holds %d flags, %d tags and %d deletions the folder file does not", name,
                       plan.flags, plan.tags, plan.deletions),
                  LOG_LEVEL1);
  }
}

}  // namespace quorvane
