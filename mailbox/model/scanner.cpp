#include "mailbox/model/scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mailbox/io/line_reader.h"
#include "mailbox/model/mail_text.h"

namespace quorvane {

namespace {

// A message nesting multiparts deeper than this is crafted, not written by a
// mailer; its deeper parts are left undivided rather than recursing until
// the stack runs out.
constexpr int max_part_depth = 100;

// Message boundaries are Thunderbird's, so that every operation works on the
// messages the user sees there. A line beginning "From " is only a
// candidate: Thunderbird takes it as a separator when it is the file's first
// line, or when it stands in a message's body and the two lines after it
// look like header fields. In a header block (up to its first empty line)
// it is a header line; elsewhere it is body text ("From what I can see..."
// in mail an old program stored unquoted). The bare "From " + line end that
// some Thunderbird versions wrote is a candidate like any other.
bool is_from_line(std::string_view line) { return line.size() >= 5 && std::memcmp(line.data(), "From ", 5) == 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// memmem, but testing 16 or 32 positions at once for the needle's first
// and last byte: a boundary search runs over nearly every byte of the
// store, and such a filter rarely lets a position through.
const char* find_text_portable(const char* hay, std::size_t n, std::string_view needle, std::size_t i) {
  const std::size_t m = needle.size();
#if defined(__SSE2__)
  if (m >= 2) {
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    for (; i + m - 1 + 16 <= n; i += 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hay + i + m - 1));
      unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (std::memcmp(hay + i + bit + 1, needle.data() + 1, m - 2) == 0) return hay + i + bit;
        mask &= mask - 1;
      }
    }
  }
#endif
  return static_cast<const char*>(memmem(hay + i, n - i, needle.data(), m));
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) const char* find_text_avx2(const char* hay, std::size_t n, std::string_view needle) {
  const std::size_t m = needle.size();
  std::size_t i = 0;
  if (m >= 2) {
    const __m256i first = _mm256_set1_epi8(needle.front());
    const __m256i last = _mm256_set1_epi8(needle.back());
    // 64 positions per round while there is room: one test for both halves.
    for (; i + m - 1 + 64 <= n; i += 64) {
      const __m256i a0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i));
      const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + m - 1));
      const __m256i a1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + 32));
      const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + 32 + m - 1));
      const __m256i lo = _mm256_and_si256(_mm256_cmpeq_epi8(a0, first), _mm256_cmpeq_epi8(b0, last));
      const __m256i hi = _mm256_and_si256(_mm256_cmpeq_epi8(a1, first), _mm256_cmpeq_epi8(b1, last));
      if (_mm256_testz_si256(_mm256_or_si256(lo, hi), _mm256_or_si256(lo, hi))) continue;
      std::uint64_t mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(lo)) |
                           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(hi))) << 32;
      while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
        if (std::memcmp(hay + i + bit + 1, needle.data() + 1, m - 2) == 0) return hay + i + bit;
        mask &= mask - 1;
      }
    }
    for (; i + m - 1 + 32 <= n; i += 32) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(hay + i + m - 1));
      unsigned mask = static_cast<unsigned>(
          _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
      while (mask != 0) {
        const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
        if (std::memcmp(hay + i + bit + 1, needle.data() + 1, m - 2) == 0) return hay + i + bit;
        mask &= mask - 1;
      }
    }
  }
  return find_text_portable(hay, n, needle, i);
}
const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif

const char* find_text(const char* hay, std::size_t n, std::string_view needle) {
  if (needle.size() > n) return nullptr;
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2) return find_text_avx2(hay, n, needle);
#endif
  return find_text_portable(hay, n, needle, 0);
}

// Cuts one message into parts. Line numbers are positions in the message's
// line list (1 = separator line) until parse_message converts them.
//
// The walk is defined line by line (every line of a part is visited, its
// length added, Content-Type and Content-Disposition taken where first met
// in the part's header block), but only lines beginning with "c" can be either header, so those
// are listed once per message, sizes come from running sums, and boundary
// lines are found by searching the message's text as one block.
class part_walker {
 public:
  part_walker(reporter& log, mbox_message& message, const message_text& lines)
      : log_(log),
        message_(message),
        text_(lines.text),
        held_(lines),
        lines_(lines.lines),
        candidates_(lines.c_lines),
        count_(static_cast<line_no>(lines.lines.size())) {}

  std::int64_t total_length() const { return count_ == 0 ? 0 : length_sum(1, count_); }
  void parse_part(line_no first, line_no last, message_part* parent, int depth);

 private:
  // Positions outside the list read as empty lines; the walk never asks for
  // them on well-formed input, and a crafted range must not read beyond.
  std::string_view line(line_no n) const {
    if (n < 1 || n > count_) return {};
    return held_.at(static_cast<std::size_t>(n - 1));
  }
  // Summed length of lines a..b (inclusive), clamped to the list.
  std::int64_t length_sum(line_no a, line_no b) const {
    if (a < 1) a = 1;
    if (b > count_) b = count_;
    if (b < a) return 0;
    return held_.through(static_cast<std::size_t>(b - 1)) - lines_[static_cast<std::size_t>(a - 1)].before;
  }
  // Appends the continuation lines after `cursor` (within `last`) to the
  // working line, trimmed and without a separator, and moves the cursor
  // onto the last one taken. Joined lines do not count in the part's size.
  std::string join_continuations(std::string_view working, line_no& cursor, line_no last, std::int64_t& joined) const;
  void content_range(message_part& part, line_no cursor, line_no last) const;
  void find_sub_parts(message_part& part, const std::string& boundary, line_no cursor, line_no last, int depth);

  reporter& log_;
  mbox_message& message_;
  const char* text_;
  const message_text& held_;
  const std::vector<message_text::line>& lines_;
  const std::vector<line_no>& candidates_;  // lines beginning with "c" or "C", ascending
  line_no count_;
};

std::string part_walker::join_continuations(std::string_view working, line_no& cursor, line_no last,
                                            std::int64_t& joined) const {
  std::string result(working);
  while (cursor + 1 <= last) {
    const std::string_view next = line(cursor + 1);
    if (next.empty() || !is_blank(next.front())) break;
    result += trim_controls(next);
    joined += static_cast<std::int64_t>(next.size());
    ++cursor;
  }
  return result;
}

void part_walker::content_range(message_part& part, line_no cursor, line_no last) const {
  line_no start = cursor;
  line_no end = last;
  do ++start;  // to the empty line that ends the header block
  while (start < end && !line(start).empty());
  do ++start;  // past the empty lines
  while (start < end && line(start).empty());
  while (start < end && line(end).empty()) --end;
  part.contentstart = start;
  part.contentend = end;
}

// Every line from cursor + 1 to last that contains the boundary is a
// delimiter; the lines between two delimiters form a sub-part. The boundary
// holds no line end, so a hit in the block always lies inside one line.
void part_walker::find_sub_parts(message_part& part, const std::string& boundary, line_no cursor, line_no last,
                                 int depth) {
  if (boundary.empty() || cursor + 1 > last || cursor + 1 > count_) return;  // empty would match every line
  if (last > count_) last = count_;
  const auto spans = lines_.begin();
  const std::string_view last_line = held_.at(static_cast<std::size_t>(last - 1));
  const char* const block_end = last_line.data() + last_line.size();
  line_no child_start = -1;
  line_no k = cursor + 1;  // first line still to search
  while (k <= last) {
    const char* from = text_ + lines_[static_cast<std::size_t>(k - 1)].offset;
    const char* hit = find_text(from, static_cast<std::size_t>(block_end - from), boundary);
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(hit - text_);
    // The line holding the hit: the last one starting at or before it.
    const auto after = std::upper_bound(spans + (k - 1), spans + last, at,
                                        [](std::size_t o, const message_text::line& s) { return o < s.offset; });
    const line_no delimiter = static_cast<line_no>(after - spans);
    if (part.contentstart < 0) part.contentstart = delimiter + 1;
    part.contentend = delimiter - 1;
    if (child_start >= 0) parse_part(child_start, delimiter - 1, &part, depth + 1);
    child_start = delimiter + 1;
    k = delimiter + 1;
  }
}

void part_walker::parse_part(line_no first, line_no last, message_part* parent, int depth) {
  message_.parts.push_back(std::make_unique<message_part>(&message_, parent));
  message_part& part = *message_.parts.back();
  part.start_line = first;
  part.endline = last;
  part.linecount = last - first + 1;
  bool disposition_seen = false;
  bool type_seen = false;
  std::int64_t joined = 0;
  // The first line is visited even when the range is empty.
  const line_no upto = last < first ? first : last;

  // Content-Type and Content-Disposition count only in the part's own
  // header block (up to its first empty line): the headers of a forwarded
  // message or of anything else inside the body describe that, not this
  // part. Found as far as the candidates need it.
  line_no header_seen = first - 1;
  bool header_ended = false;
  const auto in_header = [&](line_no n) {
    while (!header_ended && header_seen < n) {
      ++header_seen;
      if (line(header_seen).empty()) header_ended = true;
    }
    return !header_ended || n < header_seen;
  };

  line_no cursor = first - 1;
  for (auto it = std::lower_bound(candidates_.begin(), candidates_.end(), first);
       it != candidates_.end() && *it <= upto && !(disposition_seen && type_seen); ++it) {
    if (*it <= cursor) continue;  // taken as a continuation line
    if (!in_header(*it)) break;
    cursor = *it;
    const std::string_view working = line(cursor);
    if (!disposition_seen && starts_with_nocase(working, "content-disposition")) {
      disposition_seen = true;
      const std::string header = join_continuations(working, cursor, last, joined);
      if (find_nocase(header, "attachment") != std::string::npos) {
        // RFC 2231 names (Thunderbird writes them for any non-ASCII name);
        // a line too broken to read as parameters is searched as text.
        const std::optional<std::string> name = mime_param(header, "filename");
        part.filename = name ? *name : decode_header(get_header_param(header, "filename", "=", "\"", "attachment"));
        // An attachment always has a name, so that it is offered as one.
        if (part.filename.empty()) part.filename = "attachment";
      }
    } else if (!type_seen && starts_with_nocase(working, "content-type")) {
      type_seen = true;
      const std::string header = join_continuations(working, cursor, last, joined);
      part.content_type = get_header_param(ascii_lower(header), "content-type", ":", "", "undefined");
      if (part.content_type.find("multipart") != std::string::npos) {
        if (find_nocase(header, "boundary") != std::string::npos && depth < max_part_depth)
          find_sub_parts(part, get_header_param(header, "boundary", "=", "\"", "undefined-boundary"), cursor, last,
                         depth);
        // A multipart part is never an attachment itself.
        disposition_seen = true;
        part.filename.clear();
      } else {
        content_range(part, cursor, last);
      }
    }
  }
  part.size = length_sum(first, upto) - joined;
  log_.write_log("Warning: message headers incomplete!", LOG_LEVEL1);
}

enum header_field { FIELD_NONE, FIELD_FROM, FIELD_DATE, FIELD_SUBJECT, FIELD_MESSAGE_ID };

// Header names match without regard to case (RFC 5322); the value starts
// after the colon. X-Mozilla-Status is handled apart, exactly as written.
header_field match_field(std::string_view line, std::size_t& name_length) {
  static constexpr struct {
    std::string_view name;
    header_field field;
  } fields[] = {
      {"from:", FIELD_FROM}, {"date:", FIELD_DATE}, {"subject:", FIELD_SUBJECT}, {"message-id:", FIELD_MESSAGE_ID}};
  // Most header lines are none of these: their first letter says so.
  if (line.empty()) return FIELD_NONE;
  const char first = static_cast<char>(line.front() | 0x20);
  if (first != 'f' && first != 'd' && first != 's' && first != 'm') return FIELD_NONE;
  for (const auto& f : fields) {
    if (f.name.front() == first && starts_with_nocase(line, f.name)) {
      name_length = f.name.size();
      return f.field;
    }
  }
  return FIELD_NONE;
}

void read_header_fields(reporter& log, mbox_message& message, const message_text& lines) {
  const char* const text = lines.text;
  const std::vector<message_text::line>& spans = lines.lines;
  static constexpr std::string_view status_name = "X-Mozilla-Status:";
  const auto line_at = [&](std::size_t i) { return lines.at(i); };
  // Thunderbird reads the first status line of the header block and
  // ignores any later one; so does every writer here.
  bool status_seen = false;
  for (std::size_t i = 0; i < spans.size() && lines.length(i) > 0; ++i) {
    const std::string_view line = line_at(i);
    std::size_t name_length = 0;
    const header_field field = match_field(line, name_length);
    if (field == FIELD_NONE) {
      if (!status_seen && line.substr(0, status_name.size()) == status_name) {
        status_seen = true;
        const std::string_view value = trim_controls(line.substr(status_name.size()));
        if (value.size() < 4)
          log.write_log("WARNING: found \"X-Mozilla-Status\" with less than 4 charakters", LOG_LEVEL1);
        else
          message.status = std::string(value);
      }
      continue;
    }
    // Unfold: a folded Message-ID would otherwise come out empty, and all
    // such messages would look like duplicates of each other.
    std::string value(line.substr(name_length));
    while (i + 1 < spans.size() && lines.length(i + 1) > 0 && is_blank(text[spans[i + 1].offset])) {
      value += ' ';
      value += trim_controls(line_at(++i));
    }
    std::size_t lead = 0;
    while (lead < value.size() && is_blank(value[lead])) ++lead;
    value.erase(0, lead);
    switch (field) {
      case FIELD_FROM:
        message.from = decode_header(value);
        break;
      case FIELD_DATE:
        message.date = std::move(value);
        break;
      case FIELD_SUBJECT:
        message.subject = decode_header(value);
        break;
      case FIELD_MESSAGE_ID:
        message.message_id = std::move(value);
        break;
      case FIELD_NONE:
        break;
    }
  }
}

}  // namespace

bool looks_like_header(std::string_view line, bool ended, bool cut) {
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ':') return true;
    if (c < 33 || c > 126) return false;
  }
  return ended && !cut;
}

void parse_message(reporter& log, mbox_message& message, const message_text& lines) {
  message.attachments.clear();
  message.parts.clear();
  message.linecount = static_cast<line_no>(lines.lines.size());

  read_header_fields(log, message, lines);
  part_walker walker(log, message, lines);
  message.size = walker.total_length() + 2 * static_cast<std::int64_t>(lines.lines.size());
  walker.parse_part(1, static_cast<line_no>(lines.lines.size()), nullptr, 0);

  // Formatting the dump costs more than the walk; skip it when unrecorded.
  const bool dump = reporter::is_recorded(log.debug_level(), LOG_LEVEL2);
  if (dump)
    log.write_log(strf("Message: lines %lld-%lld, %s", static_cast<long long>(message.start_line),
                       static_cast<long long>(message.endline), format_size(message.size).c_str()),
                  LOG_LEVEL2);
  const line_no shift = message.start_line - 1;
  int index = 0;
  for (const auto& p : message.parts) {
    ++index;
    p->start_line += shift;
    p->endline += shift;
    p->contentstart += shift;
    p->contentend += shift;
    if (dump)
      log.write_log(strf("  Part %d. %s, lines %lld-%lld, cont:%lld-%lld", index, p->content_type.c_str(),
                         static_cast<long long>(p->start_line), static_cast<long long>(p->endline),
                         static_cast<long long>(p->contentstart), static_cast<long long>(p->contentend)),
                    LOG_LEVEL2);
    if (!p->filename.empty()) message.attachments.push_back(p.get());
  }
  if (!message.attachments.empty() && dump) {
    log.write_log(strf("%d attachments", static_cast<int>(message.attachments.size())), LOG_LEVEL2);
    for (const message_part* a : message.attachments)
      log.write_log(strf("  Attachment [%s], lines %lld-%lld, %lld bytes", a->filename.c_str(),
                         static_cast<long long>(a->contentstart), static_cast<long long>(a->contentend),
                         static_cast<long long>(a->size)),
                    LOG_LEVEL2);
  }
}

namespace {

// Only the start of a line too long to hold is held; the rest counts in the
// sizes. Reading past it may move the buffer, so the line's first byte (all
// that is looked at when listing it) is taken before. Apart from the loop
// that reads every line, which stays small.
[[gnu::noinline]] void hold_cut_line(line_reader& reader, message_text& held, std::string_view line) {
  const char first = line.front();
  reader.skip_rest();
  held.add_cut(reader.offset_from_mark(), first, reader.line_length());
  held.has_cut = true;
}

// A folder file that is there but cannot be read is an error, never a
// folder of 0 messages: its records are dropped, so that nothing acts on
// them, and the file is left as it is. Returns the line that says so.
std::string unreadable(mbox_folder& folder, const std::string& reason) {
  folder.clear_messages();
  folder.linecount = 0;
  folder.scanned = false;
  return strf("ERROR: cannot read %s: %s", folder.filename.c_str(), reason.c_str());
}

// Thunderbird's boundary rule applied to one folder file, line by line: a
// "From " line starts a message when it is the file's first line, or when
// it stands outside a header block and the lines after it look like a
// header line, any continuation lines of it and a second header line (or
// the file ends first). The lines of the message being read are held in
// place in the reader's buffer, from its mark on; a message is handed to
// parse_message once its end is known.
class boundary_rule {
 public:
  boundary_rule(reporter& log, mbox_folder& folder, scan_buffers& buffers)
      : log_(log), folder_(folder), buffers_(buffers), reader_(buffers.reader), held_(buffers.held) {
    held_.clear();
    held_.max_held = reader_.max_line();
  }

  // Line number `folder_.linecount` has been read.
  void take(std::string_view line) {
    if (pending_) {
      // Thunderbird's look-ahead: after the "From " line a header line, any
      // continuation lines of it, and a second header line.
      const bool continuation = candidate_.headers == 1 && !line.empty() && is_blank(line.front());
      if (continuation || looks_like_header(line, reader_.line_end().empty(), reader_.cut())) {
        if (!continuation && ++candidate_.headers == 2) split_at_candidate();
        hold(line);
        return;
      }
      // Body text after all; this line is looked at afresh below.
      pending_ = false;
      if (current_ == nullptr) {
        held_.clear();
        reader_.unmark();
      }
    }
    if (is_from_line(line)) {
      if (folder_.linecount == 1) {
        // The file's first line needs nothing after it.
        reader_.mark();
        held_.clear();
        start_message(folder_.linecount);
      } else if (place_ != in_header) {
        if (current_ == nullptr) {
          reader_.mark();
          held_.clear();
        }
        pending_ = true;
        candidate_ = candidate_line{folder_.linecount, reader_.offset_from_mark(), held_.lines.size(), 0};
      }
    } else if (place_ == in_header && line.empty()) {
      place_ = in_body;
    }
    if (current_ != nullptr || pending_) hold(line);
  }

  // The file has been read (`at_end`) or the scan was cancelled. At the end
  // of the file a candidate still waiting had nothing against it, which
  // Thunderbird takes as a separator; a cancelled scan decides nothing more.
  void finish(bool at_end) {
    if (pending_ && at_end) split_at_candidate();
    // The last message ends where the file does; a cancelled scan has not
    // seen its end.
    std::size_t end = 0;
    if (!held_.lines.empty()) {
      const std::size_t last = held_.lines.size() - 1;
      end = held_.lines[last].offset + held_.length(last) + reader_.line_end().size();
    }
    if (!at_end) held_.has_cut = true;
    close_message(folder_.linecount, end);
    held_.clear();
  }

  std::int32_t attachment_count() const { return attachment_count_; }

  // In a message's body, with no "From " line waiting, a line that is not
  // itself a "From " line only joins the message: nothing else is decided
  // by it. Such lines are taken here as a run from the reader's buffer,
  // one record each as take() would make, until a "From " line, a line
  // the reader must take itself, or a cancel; the caller counts them.
  bool passing_body() const { return current_ != nullptr && place_ == in_body && !pending_; }
  // Flattened: the walk over the line ends, the test and the record are
  // one loop, with no call per line but the pump.
  [[gnu::flatten]] std::size_t pass_body() {
    const char* const base = reader_.mark_base();
    return reader_.next_lines_while([&](std::string_view line) {
      if (!log_.running() || is_from_line(line)) return false;
      ++folder_.linecount;
      held_.add(static_cast<std::size_t>(line.data() - base), line);
      log_.pump();
      return true;
    });
  }

 private:
  // Where the scan stands: before the first message, in a message's header
  // block, or in its body.
  enum place { before_first, in_header, in_body };
  // A "From " line waiting for the lines after it to decide: its number,
  // where it starts (from the mark) and its index in `held_`; `headers`
  // counts the header-like lines seen after it.
  struct candidate_line {
    line_no number = 0;
    std::size_t offset = 0;
    std::size_t index = 0;
    int headers = 0;
  };

  void hold(std::string_view line) {
    if (reader_.cut()) [[unlikely]]
      hold_cut_line(reader_, held_, line);
    else
      held_.add(reader_.offset_from_mark(), line);
  }

  void start_message(line_no first) {
    folder_.messages.push_back(std::make_unique<mbox_message>(&folder_));
    current_ = folder_.messages.back().get();
    current_->start_line = first;
    place_ = in_header;
  }

  // `end`: where the message's last line end ends, from the mark.
  void close_message(line_no endline, std::size_t end) {
    if (current_ == nullptr) return;
    current_->endline = endline;
    held_.text = reader_.mark_base();
    parse_message(log_, *current_, held_);
    if (buffers_.content_digests && !held_.has_cut) {
      buffers_.digest.reset();
      buffers_.digest.add_held(held_, end);
      current_->digest = std::make_unique<content_digest>(buffers_.digest.finish());
    }
    buffers_.heap.follow();
    if (is_deleted(*current_)) {
      folder_.deleted.push_back(current_);
      log_.write_log(strf("Deleted: Date:%s, From:%s", current_->date.c_str(), current_->from.c_str()), LOG_LEVEL1);
    } else {
      attachment_count_ += static_cast<std::int32_t>(current_->attachments.size());
    }
    current_ = nullptr;
  }

  // The candidate is a separator: the lines from it on leave the current
  // message (they are still in the reader's buffer, from the mark on) and
  // start the next one.
  void split_at_candidate() {
    pending_ = false;
    struct moved {
      std::size_t offset;
      std::uint64_t length;
      char first;
    };
    std::vector<moved> tail;
    const char* const base = reader_.mark_base();
    for (std::size_t i = candidate_.index; i < held_.lines.size(); ++i)
      tail.push_back({held_.lines[i].offset, static_cast<std::uint64_t>(held_.length(i)), base[held_.lines[i].offset]});
    if (current_ != nullptr) {
      held_.total = held_.lines[candidate_.index].before;
      held_.lines.resize(candidate_.index);
      while (!held_.c_lines.empty() && held_.c_lines.back() > static_cast<line_no>(candidate_.index))
        held_.c_lines.pop_back();
      close_message(candidate_.number - 1, candidate_.offset);
    }
    reader_.mark_at(candidate_.offset);
    held_.clear();
    // None of these lines is empty: the "From " line, header lines and
    // their continuations.
    for (const moved& m : tail) {
      held_.add_cut(m.offset - candidate_.offset, m.first, m.length);
      if (m.length > held_.max_held) held_.has_cut = true;
    }
    start_message(candidate_.number);
  }

  reporter& log_;
  mbox_folder& folder_;
  scan_buffers& buffers_;
  line_reader& reader_;
  message_text& held_;
  mbox_message* current_ = nullptr;
  place place_ = before_first;
  bool pending_ = false;
  candidate_line candidate_;
  std::int32_t attachment_count_ = 0;
};

}  // namespace

// Blocks small enough to be scanned while the copy from the kernel is still
// in the cache; the reader grows its buffer for large messages.
scan_buffers::scan_buffers(file_system& f) : fs(f), reader(f, 256 * 1024) {}

void scan_folder(run_context& ctx, mbox_folder& folder) {
  scan_buffers buffers(ctx.fs);
  scan_folder(ctx, folder, buffers);
}

void scan_folder(run_context& ctx, mbox_folder& folder, scan_buffers& buffers) {
  const std::string failure = scan_folder(ctx.log, folder, buffers);
  if (!failure.empty()) ctx.fail(failure, LOG_LABEL2 | LOG_LEVEL1);
}

std::string scan_folder(reporter& log, mbox_folder& folder, scan_buffers& buffers) {
  file_system& fs = buffers.fs;
  file_info info;
  if (!folder.exists) {
    // A FIFO, socket or device at the folder's name: reading it could
    // block for ever, and it holds no mail. A folder with only its
    // subfolder directory has nothing at its name and is no error.
    if (!folder.filename.empty() && fs.stat(folder.filename, info) && !info.is_file && !info.is_dir)
      return unreadable(folder, "not a regular file");
    return {};
  }
  // Stat before reading: a rewrite compares against these figures, and a
  // file that grows while it is read then counts as changed.
  if (!fs.stat(folder.filename, info)) {
    // Removed since the folder tree was read: nothing there to read.
    if (errno != ENOENT) return unreadable(folder, std::strerror(errno));
    return {};
  }
  if (!info.is_file) return unreadable(folder, "not a regular file");
  line_reader& reader = buffers.reader;
  if (!reader.open(folder.filename)) return unreadable(folder, std::strerror(errno));
  // The buffers outlive the folder; its file must not, a read error included.
  struct closer {
    line_reader& r;
    ~closer() { r.close(); }
  } close_file{reader};

  folder.linecount = 0;
  folder.clear_messages();
  folder.scanned = false;
  folder.scanned_size = info.size;
  folder.scanned_mtime_ns = info.mtime_ns;

  boundary_rule rule(log, folder, buffers);
  bool at_end = false;
  std::string_view line;
  while (log.running()) {
    if (rule.passing_body() && rule.pass_body() != 0) continue;
    if (!reader.next(line)) {
      at_end = true;
      break;
    }
    ++folder.linecount;
    rule.take(line);
    log.pump();
  }
  rule.finish(at_end);
  reader.close();
  // Records of a scan that stopped early do not describe the whole file.
  folder.scanned = at_end;

  if (!log.running()) log.write_log("Canceled", LOG_LEVEL1);
  log.write_log(strf("[%s] contains %lld messages + %lld deleted messages. Number of attachments: %d",
                     folder.name.c_str(), static_cast<long long>(folder.messages.size() - folder.deleted.size()),
                     static_cast<long long>(folder.deleted.size()), rule.attachment_count()),
                LOG_LEVEL1);
  return {};
}
}  // namespace quorvane
