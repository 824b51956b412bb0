#include "mailbox/model/content_digest.h"

#include <cerrno>
#include <cstring>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/scanner.h"

// The whole of xxHash inline: a line's bytes go in by a call that is then
// a copy into the state's buffer, not a call into a library.
#define XXH_INLINE_ALL
#include <xxhash.h>

namespace quorvane {

namespace {

struct left_out_name {
  std::string_view name;
  left_out_header kind;
};

// X-Mozilla-* is matched as a prefix, the others as whole names.
constexpr left_out_name left_out_names[] = {
    {"received", left_out_header::received},
    {"delivered-to", left_out_header::delivered_to},
    {"x-original-to", left_out_header::x_original_to},
    {"return-path", left_out_header::return_path},
    {"status", left_out_header::status},
    {"x-status", left_out_header::x_status},
    {"x-uid", left_out_header::x_uid},
    {"content-length", left_out_header::content_length},
    {"lines", left_out_header::lines},
};

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// The kind of a header line, or -1 when the line counts as content.
int kind_of_header(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return -1;
  std::string_view name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  if (name.size() >= 10 && equal_ignoring_case(name.substr(0, 10), "x-mozilla-"))
    return static_cast<int>(left_out_header::x_mozilla);
  for (const auto& n : left_out_names)
    if (equal_ignoring_case(name, n.name)) return static_cast<int>(n.kind);
  return -1;
}

// FNV-1a: the left-out lines are short and only compared, never trusted to
// tell copies apart.
void fnv(std::uint32_t& h, std::string_view bytes) {
  if (h == 0) h = 2166136261u;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  if (h == 0) h = 1;  // 0 means "no line of this kind"
}

}  // namespace

const char* left_out_header_name(left_out_header kind) {
  switch (kind) {
    case left_out_header::x_mozilla:
      return "X-Mozilla-*";
    case left_out_header::received:
      return "Received";
    case left_out_header::delivered_to:
      return "Delivered-To";
    case left_out_header::x_original_to:
      return "X-Original-To";
    case left_out_header::return_path:
      return "Return-Path";
    case left_out_header::status:
      return "Status";
    case left_out_header::x_status:
      return "X-Status";
    case left_out_header::x_uid:
      return "X-UID";
    case left_out_header::content_length:
      return "Content-Length";
    case left_out_header::lines:
      return "Lines";
    case left_out_header::count:
      break;
  }
  return "";
}

struct content_digest_builder::hash_state {
  XXH3_state_t state;
};

void content_digest_builder::hash_state_free::operator()(hash_state* s) const { delete s; }

content_digest_builder::content_digest_builder() : hash_(new hash_state) { reset(); }
content_digest_builder::~content_digest_builder() = default;

void content_digest_builder::reset() {
  XXH3_128bits_reset(&hash_->state);
  where_ = where::separator;
  header_kind_ = to_content;
  target_ = nowhere;
  empty_lines_ = 0;
  left_out_ = {};
  bytes_ = 0;
  staged_ = 0;
}

void content_digest_builder::flush_stage() {
  if (staged_ != 0) XXH3_128bits_update(&hash_->state, stage_, staged_);
  staged_ = 0;
}

void content_digest_builder::content_bytes_apart(std::string_view bytes) {
  flush_stage();
  if (bytes.size() >= sizeof(stage_) / 2) {
    XXH3_128bits_update(&hash_->state, bytes.data(), bytes.size());
  } else {
    std::memcpy(stage_, bytes.data(), bytes.size());
    staged_ = bytes.size();
  }
}

void content_digest_builder::start_line(std::string_view line) {
  target_ = nowhere;
  if (where_ == where::separator) {
    where_ = where::headers;
    // A message always starts at its separator line; without one (text
    // before the first separator) the first line is already a header.
    if (line.substr(0, 5) == "From ") return;
  }
  if (where_ == where::headers) {
    if (line.empty()) {
      where_ = where::body;
      target_ = to_content;  // the end of the headers is content
      return;
    }
    // A folded line belongs to the header above it.
    if (line[0] != ' ' && line[0] != '\t') header_kind_ = kind_of_header(line);
    target_ = header_kind_;
  } else if (line.empty()) {
    ++empty_lines_;  // held back until a line with text follows
    return;
  } else {
    for (; empty_lines_ != 0; --empty_lines_) content_bytes("\n");
    target_ = to_content;
  }
  add_piece(line);
}

void content_digest_builder::add_line(std::string_view line, bool more) {
  start_line(line);
  if (!more) end_line();
}

void content_digest_builder::add_piece(std::string_view piece) {
  if (target_ == to_content)
    content_bytes(piece);
  else if (target_ >= 0)
    fnv(left_out_[target_], piece);
}

// Line ends count as one byte whatever their style.
void content_digest_builder::end_line() {
  add_piece("\n");
  target_ = nowhere;
}

content_digest content_digest_builder::finish() {
  content_digest d;
  flush_stage();
  const XXH128_hash_t h = XXH3_128bits_digest(&hash_->state);
  d.content[0] = h.low64;
  d.content[1] = h.high64;
  d.left_out = left_out_;
  d.bytes = bytes_;
  return d;
}

void content_digest_builder::add_held(const message_text& held, std::size_t end) {
  const std::size_t n = held.lines.size();
  if (n == 0) return;
  bytes_ += end - held.lines[0].offset;
  std::size_t i = 0;
  // The separator and the header block line by line: each header line is
  // sorted by its name.
  for (; i < n && where_ != where::body; ++i) add_line(held.at(i));
  // Of the body, the lines up to the last one with text; each counts with
  // one LF as its end.
  std::size_t last = n;
  while (last > i && held.length(last - 1) == 0) --last;
  if (last == i) return;
  for (; empty_lines_ != 0; --empty_lines_) content_bytes("\n");
  const char* run = held.text + held.lines[i].offset;
  std::size_t run_length = 0;
  for (std::size_t k = i; k < last; ++k) {
    const std::size_t length = held.length(k);
    const std::size_t next = k + 1 < n ? held.lines[k + 1].offset : end;
    if (next - held.lines[k].offset - length == 1) {
      run_length += length + 1;  // the line and its LF, in place
      continue;
    }
    // CR LF, or no line end at the end of the file.
    content_bytes(std::string_view(run, run_length + length));
    content_bytes("\n");
    run = held.text + next;
    run_length = 0;
  }
  if (run_length != 0) content_bytes(std::string_view(run, run_length));
}

bool digest_messages(file_system& fs, const mbox_folder& folder, const std::vector<const mbox_message*>& wanted,
                     std::vector<content_digest>& out, std::string& error) {
  out.assign(wanted.size(), content_digest{});
  if (wanted.empty()) return true;
  line_reader reader(fs);
  if (!reader.open(folder.filename)) {
    error = describe_error(folder.filename, errno);
    return false;
  }
  std::string_view line;
  std::size_t i = 0;
  content_digest_builder builder;
  while (i < wanted.size() && reader.next(line)) {
    const line_no at = reader.lines_read();
    const mbox_message& m = *wanted[i];
    if (at < m.start_line) continue;
    // The scan's line numbers hold while the file is the one scanned; a
    // file changed since gives other digests, never a false match, and the
    // rewrite refuses it.
    builder.reset();
    for (;;) {
      builder.add_line(line, reader.cut());
      if (reader.cut()) {
        std::string_view piece;
        while (reader.next_piece(piece)) builder.add_piece(piece);
        builder.end_line();
      }
      builder.count_bytes(reader.line_length() + reader.line_end().size());
      if (reader.lines_read() >= m.endline || !reader.next(line)) break;
    }
    out[i++] = builder.finish();
  }
  return true;
}

}  // namespace quorvane
