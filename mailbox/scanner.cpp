#include "mailbox/scanner.h"

#include <cstring>
#include <memory>
#include <utility>

#include "mailbox/line_reader.h"
#include "mailbox/mail_text.h"

namespace quorvane {

namespace {

// A message nesting multiparts deeper than this is crafted, not written by a
// mailer; its deeper parts are left undivided rather than recursing until
// the stack runs out.
constexpr int max_part_depth = 100;

bool is_separator(std::string_view line) { return line.size() >= 5 && std::memcmp(line.data(), "From ", 5) == 0; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Cuts one message into parts. Line numbers are positions in the message's
// line list (1 = separator line) until parse_message converts them.
class part_walker {
 public:
  part_walker(run_context& ctx, tmboxmessage& message, const std::vector<std::string_view>& lines)
      : ctx_(ctx), message_(message), lines_(lines) {}

  void parse_part(line_no first, line_no last, tmboxmessagepart* parent, int depth);

 private:
  // Positions past the list read as empty lines; the walk never asks for
  // them on well-formed input, and a crafted range must not read beyond.
  std::string_view line(line_no n) const {
    return (n >= 1 && n <= static_cast<line_no>(lines_.size())) ? lines_[static_cast<std::size_t>(n - 1)]
                                                                  : std::string_view();
  }
  // Appends the continuation lines after `cursor` (within `last`) to the
  // working line, trimmed and without a separator, and moves the cursor
  // onto the last one taken.
  std::string join_continuations(std::string_view working, line_no& cursor, line_no last) const;
  void content_range(tmboxmessagepart& part, line_no cursor, line_no last) const;

  run_context& ctx_;
  tmboxmessage& message_;
  const std::vector<std::string_view>& lines_;
};

std::string part_walker::join_continuations(std::string_view working, line_no& cursor, line_no last) const {
  std::string joined(working);
  while (cursor + 1 <= last) {
    const std::string_view next = line(cursor + 1);
    if (next.empty() || !is_blank(next.front())) break;
    joined += trim_controls(next);
    ++cursor;
  }
  return joined;
}

void part_walker::content_range(tmboxmessagepart& part, line_no cursor, line_no last) const {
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

void part_walker::parse_part(line_no first, line_no last, tmboxmessagepart* parent, int depth) {
  message_.parts.push_back(std::make_unique<tmboxmessagepart>(&message_, parent));
  tmboxmessagepart& part = *message_.parts.back();
  part.startline = first;
  part.endline = last;
  part.linecount = last - first + 1;
  part.size = 0;
  bool disposition_seen = false;
  bool type_seen = false;

  // Every line of the part is visited (sub-parts included) so that `size`
  // counts them all; only the two header names are looked at, in place.
  for (line_no cursor = first;;) {
    const std::string_view working = line(cursor);
    part.size += static_cast<std::int64_t>(working.size());
    if ((!disposition_seen || !type_seen) && !working.empty() && ascii_lower(working.front()) == 'c') {
      if (!disposition_seen && starts_with_nocase(working, "content-disposition")) {
        disposition_seen = true;
        const std::string joined = join_continuations(working, cursor, last);
        if (find_nocase(joined, "attachment") != std::string::npos) {
          part.filename = decode_header(get_header_param(joined, "filename", "=", "\"", "attachment"));
          // An attachment always has a name, so that it is offered as one.
          if (part.filename.empty()) part.filename = "attachment";
        }
      } else if (!type_seen && starts_with_nocase(working, "content-type")) {
        type_seen = true;
        const std::string joined = join_continuations(working, cursor, last);
        part.contenttype = get_header_param(ascii_lower(joined), "content-type", ":", "", "undefined");
        if (part.contenttype.find("multipart") != std::string::npos) {
          if (find_nocase(joined, "boundary") != std::string::npos && depth < max_part_depth) {
            const std::string boundary = get_header_param(joined, "boundary", "=", "\"", "undefined-boundary");
            line_no child_start = -1;
            // An empty boundary would match every line.
            for (line_no k = cursor + 1; !boundary.empty() && k <= last; ++k) {
              if (line(k).find(boundary) == std::string_view::npos) continue;
              if (part.contentstart < 0) part.contentstart = k + 1;
              part.contentend = k - 1;
              if (child_start >= 0) parse_part(child_start, k - 1, &part, depth + 1);
              child_start = k + 1;
            }
          }
          // A multipart part is never an attachment itself.
          disposition_seen = true;
          part.filename.clear();
        } else {
          content_range(part, cursor, last);
        }
      }
    }
    ++cursor;
    if (cursor > last) {
      ctx_.write_log("Warning: message headers incomplete!", LOG_LEVEL1);
      break;
    }
  }
}

enum header_field { FIELD_NONE, FIELD_FROM, FIELD_DATE, FIELD_SUBJECT, FIELD_MESSAGE_ID };

// Header names match without regard to case (RFC 5322); the value starts
// after the colon. X-Mozilla-Status is handled apart, exactly as written.
header_field match_field(std::string_view line, std::size_t& name_length) {
  static const struct {
    const char* name;
    header_field field;
  } fields[] = {{"from:", FIELD_FROM}, {"date:", FIELD_DATE}, {"subject:", FIELD_SUBJECT}, {"message-id:", FIELD_MESSAGE_ID}};
  for (const auto& f : fields) {
    if (starts_with_nocase(line, f.name)) {
      name_length = std::strlen(f.name);
      return f.field;
    }
  }
  return FIELD_NONE;
}

void read_header_fields(run_context& ctx, tmboxmessage& message, const std::vector<std::string_view>& lines) {
  static constexpr std::string_view status_name = "X-Mozilla-Status:";
  for (std::size_t i = 0; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string_view line = lines[i];
    std::size_t name_length = 0;
    const header_field field = match_field(line, name_length);
    if (field == FIELD_NONE) {
      if (line.substr(0, status_name.size()) == status_name) {
        const std::string_view value = trim_controls(line.substr(status_name.size()));
        if (value.size() < 4)
          ctx.write_log("WARNING: found \"X-Mozilla-Status\" with less than 4 charakters", LOG_LEVEL1);
        else
          message.status = std::string(value);
      }
      continue;
    }
    // Unfold: a folded Message-ID would otherwise come out empty, and all
    // such messages would look like duplicates of each other.
    std::string value(line.substr(name_length));
    while (i + 1 < lines.size() && !lines[i + 1].empty() && is_blank(lines[i + 1].front())) {
      value += ' ';
      value += trim_controls(lines[++i]);
    }
    std::size_t lead = 0;
    while (lead < value.size() && is_blank(value[lead])) ++lead;
    value.erase(0, lead);
    switch (field) {
      case FIELD_FROM: message.msgfrom = decode_header(value); break;
      case FIELD_DATE: message.date = std::move(value); break;
      case FIELD_SUBJECT: message.subject = decode_header(value); break;
      case FIELD_MESSAGE_ID: message.messageid = std::move(value); break;
      case FIELD_NONE: break;
    }
  }
}

}  // namespace

void parse_message(run_context& ctx, tmboxmessage& message, const std::vector<std::string_view>& lines) {
  message.attachments.clear();
  message.parts.clear();
  message.linecount = static_cast<line_no>(lines.size());
  std::int64_t size = 0;
  for (const std::string_view l : lines) size += static_cast<std::int64_t>(l.size()) + 2;
  message.size = size;

  read_header_fields(ctx, message, lines);
  part_walker(ctx, message, lines).parse_part(1, static_cast<line_no>(lines.size()), nullptr, 0);

  // Formatting the dump costs more than the walk; skip it when unrecorded.
  const bool dump = reporter::is_recorded(ctx.log.debug_level(), LOG_LEVEL2);
  if (dump)
    ctx.write_log(strf("Message: lines %lld-%lld, %s", static_cast<long long>(message.startline),
                       static_cast<long long>(message.endline), format_size(message.size).c_str()),
                  LOG_LEVEL2);
  const line_no shift = message.startline - 1;
  int index = 0;
  for (const auto& p : message.parts) {
    ++index;
    p->startline += shift;
    p->endline += shift;
    p->contentstart += shift;
    p->contentend += shift;
    if (dump)
      ctx.write_log(strf("  Part %d. %s, lines %lld-%lld, cont:%lld-%lld", index, p->contenttype.c_str(),
                         static_cast<long long>(p->startline), static_cast<long long>(p->endline),
                         static_cast<long long>(p->contentstart), static_cast<long long>(p->contentend)),
                    LOG_LEVEL2);
    if (!p->filename.empty()) message.attachments.push_back(p.get());
  }
  if (!message.attachments.empty() && dump) {
    ctx.write_log(strf("%d attachments", static_cast<int>(message.attachments.size())), LOG_LEVEL2);
    for (const tmboxmessagepart* a : message.attachments)
      ctx.write_log(strf("  Attachment [%s], lines %lld-%lld, %lld bytes", a->filename.c_str(),
                         static_cast<long long>(a->contentstart), static_cast<long long>(a->contentend),
                         static_cast<long long>(a->size)),
                    LOG_LEVEL2);
  }
}

void scan_folder(run_context& ctx, tmboxfolder& folder) {
  if (!folder.exists) return;
  // Stat before reading: a rewrite compares against these figures, and a
  // file that grows while it is read then counts as changed.
  file_info info;
  if (!ctx.fs.stat(folder.filename, info) || !info.is_file) return;
  line_reader reader(ctx.fs);
  if (!reader.open(folder.filename)) return;

  folder.linecount = 0;
  folder.clear_messages();
  folder.scanned = false;
  folder.scanned_size = info.size;
  folder.scanned_mtime_ns = info.mtime_ns;

  std::int32_t attachment_count = 0;
  tmboxmessage* current = nullptr;
  // Where each line of the current message lies, counted from the mark:
  // the reader keeps the message's bytes in place, we keep only positions.
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::vector<std::string_view> views;

  auto close_message = [&](line_no endline) {
    if (current == nullptr) return;
    current->endline = endline;
    views.clear();
    const char* base = reader.mark_base();
    for (const auto& [offset, length] : spans) views.emplace_back(base + offset, length);
    parse_message(ctx, *current, views);
    if (is_deleted(*current)) {
      folder.deleted.push_back(current);
      ctx.write_log(strf("Deleted: Date:%s, From:%s", current->date.c_str(), current->msgfrom.c_str()), LOG_LEVEL1);
    } else {
      attachment_count += static_cast<std::int32_t>(current->attachments.size());
    }
    current = nullptr;
  };

  bool at_end = false;
  std::string_view line;
  while (ctx.running()) {
    if (!reader.next(line)) {
      at_end = true;
      break;
    }
    ++folder.linecount;
    if (is_separator(line)) {
      close_message(folder.linecount - 1);
      reader.mark();
      spans.clear();
      folder.messages.push_back(std::make_unique<tmboxmessage>(&folder));
      current = folder.messages.back().get();
      current->startline = folder.linecount;
    }
    if (current != nullptr) spans.emplace_back(reader.offset_from_mark(), line.size());
    ctx.log.pump();
  }
  close_message(folder.linecount);
  reader.close();
  spans = {};
  views = {};
  // Records of a scan that stopped early do not describe the whole file.
  folder.scanned = at_end;

  if (!ctx.running()) ctx.write_log("Canceled", LOG_LEVEL1);
  ctx.write_log(strf("[%s] contains %lld messages + %lld deleted messages. Number of attachments: %d",
                     folder.name.c_str(), static_cast<long long>(folder.messages.size() - folder.deleted.size()),
                     static_cast<long long>(folder.deleted.size()), attachment_count),
                LOG_LEVEL1);
}

}  // namespace quorvane
