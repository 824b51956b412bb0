#include "mailbox/ops/detach.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/model/part_decoder.h"
#include "mailbox/run/platform.h"
#include "mailbox/model/saved_names.h"
#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/ops/scan.h"

namespace quorvane {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The lines of the header field `lower_name` ("content-type:") in a header
// block: its first line and the continuation lines after it.
std::vector<std::string> field_lines(const std::vector<std::string>& headers, std::string_view lower_name) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (!starts_with_nocase(headers[i], lower_name)) continue;
    out.push_back(headers[i]);
    while (i + 1 < headers.size() && !headers[i + 1].empty() && is_blank(headers[i + 1].front()))
      out.push_back(headers[++i]);
    break;
  }
  return out;
}

// The field's value unfolded, without the name and surrounding blanks.
std::string field_value(const std::vector<std::string>& headers, std::string_view lower_name) {
  const std::vector<std::string> lines = field_lines(headers, lower_name);
  if (lines.empty()) return std::string();
  std::string value = lines[0].substr(lower_name.size());
  for (std::size_t i = 1; i < lines.size(); ++i) value += lines[i];
  return std::string(trim_controls(value));
}

// The transfer encoding's token alone ("base64" of "base64 (sent as such)").
std::string encoding_token(const std::string& value) {
  std::size_t end = 0;
  while (end < value.size() && !is_blank(value[end]) && value[end] != ';' && value[end] != '(') ++end;
  return ascii_lower(value.substr(0, end));
}

// The Date header as seconds since 1970, by GMime's date parser; false
// when it does not parse.
bool message_time(const std::string& date, std::int64_t& seconds) {
  if (date.empty()) return false;
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
  GDateTime* when = g_mime_utils_header_decode_date(date.c_str());
  if (when == nullptr) return false;
  seconds = g_date_time_to_unix(when);
  g_date_time_unref(when);
  return true;
}

// "Wed Oct 06 17:28:24 2010" in local time with English names, the date
// form of X-Mozilla-Altered.
std::string altered_date(std::time_t when) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  localtime_r(&when, &local);
  return strf("%s %s %02d %02d:%02d:%02d %d", days[local.tm_wday], months[local.tm_mon], local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec, local.tm_year + 1900);
}

// A file name inside a quoted header parameter: no quote, backslash or
// control character may end the value or the line.
std::string quoted_name(const std::string& name) {
  std::string out;
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    out += (c == '"' || c == '\\' || u < 0x20 || u == 0x7f) ? '_' : c;
  }
  return out;
}

// The folder's own names from the root entry down, each made safe.
std::vector<std::string> folder_components(const mbox_folder& folder) {
  std::vector<std::string> names;
  for (const mbox_folder* f = &folder; f != nullptr; f = f->parent)
    names.insert(names.begin(), safe_file_name(f->name));
  return names;
}

// Hands the line `reader` has just read to the decoder whole: a line too
// long for the reader goes piece by piece, and the decoder joins the pieces
// until the line end comes.
void decode_line(part_decoder& decoder, line_reader& reader, std::string_view text) {
  if (!reader.cut()) {
    decoder.line(text, reader.line_end());
    return;
  }
  decoder.line(text, "");
  std::string_view piece;
  while (reader.next_piece(piece)) decoder.line(piece, "");
  decoder.line("", reader.line_end());
}

class folder_saver {
 public:
  folder_saver(run_context& ctx, mbox_folder& folder) : ctx_(ctx), folder_(folder), reader_(ctx.fs) {}

  saved_attachments run(const std::function<bool(const message_part&)>& chosen);

 private:
  // Creates (or finds) the folder's directory under the target, one level
  // at a time, refusing any level that is not a real directory: a link
  // planted there must not lead the files elsewhere. False with errno set.
  bool make_directory();
  // Reads lines until the next one to be read is `line`. False at the end.
  bool skip_before(line_no line);
  void save_part(const mbox_message& message, const message_part& part, saved_attachments& saved);
  // Creates the first free name: "a.pdf", "a (1).pdf", ... False with errno.
  int create_file(const std::string& safe, std::string& path);

  run_context& ctx_;
  mbox_folder& folder_;
  line_reader reader_;
  std::string directory_;  // ends with '/' once made
  int directory_errno_ = 0;
};

bool folder_saver::make_directory() {
  if (!directory_.empty()) return true;
  if (directory_errno_ != 0) {
    errno = directory_errno_;
    return false;
  }
  std::string path = without_trailing_slashes(platform::absolute_path(ctx_.save_attachments_to));
  // The target itself is the user's choice, a link to elsewhere included.
  if (!ctx_.fs.is_dir(path) && !ctx_.fs.make_dirs(path)) {
    directory_errno_ = errno != 0 ? errno : ENOTDIR;
    errno = directory_errno_;
    return false;
  }
  for (const std::string& name : folder_components(folder_)) {
    path += '/';
    path += name;
    file_info info;
    if (!ctx_.fs.stat(path, info, false)) {
      if (!ctx_.fs.make_dirs(path, 0755) && errno != EEXIST) {
        directory_errno_ = errno;
        return false;
      }
      ctx_.fs.stat(path, info, false);
    }
    if (!info.is_dir || info.is_link) {
      directory_errno_ = ENOTDIR;
      errno = directory_errno_;
      return false;
    }
  }
  directory_ = path + "/";
  return true;
}

int folder_saver::create_file(const std::string& safe, std::string& path) {
  for (int n = 0; n < 10000; ++n) {
    path = directory_ + numbered_file_name(safe, n);
    const int fd = ctx_.fs.create_new(path, 0664);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool folder_saver::skip_before(line_no line) {
  std::string_view text;
  while (reader_.lines_read() + 1 < line) {
    if (!reader_.next(text)) return false;
    if (reader_.lines_read() % 100 == 0) ctx_.log.pump();
  }
  return true;
}

void folder_saver::save_part(const mbox_message& message, const message_part& part, saved_attachments& saved) {
  saved_attachment result;
  if (!skip_before(part.start_line)) {
    ctx_.fail(strf("ERROR: %s ended before attachment [%s]", folder_.filename.c_str(), part.filename.c_str()));
    return;
  }
  std::string_view text;
  // The header block: up to the empty line that ends it.
  while (reader_.lines_read() < part.endline && reader_.next(text)) {
    if (text.empty()) break;
    result.headers.emplace_back(text);
  }

  // Detached before (by Thunderbird or by us): its content is the note, and
  // cutting it again would lose the link to the file it names.
  for (const std::string& h : result.headers) {
    if (!starts_with_nocase(h, "x-mozilla-external-attachment-url:")) continue;
    ctx_.write_log(strf("Attachment [%s] is already detached; it is left as it is", part.filename.c_str()), LOG_LEVEL1);
    skip_before(part.endline + 1);
    return;
  }

  const auto fail = [&](const std::string& path, int err) {
    ctx_.fail(strf("ERROR: cannot save attachment [%s] to %s; it stays in its message", part.filename.c_str(),
                   describe_error(path, err).c_str()));
  };

  // Owned: a read error further down throws past the close.
  unique_fd file(ctx_.fs, -1);
  if (!make_directory()) {
    fail(ctx_.save_attachments_to, errno);
  } else {
    file = unique_fd(ctx_.fs, create_file(safe_file_name(part.filename), result.path));
    if (!file.valid()) fail(result.path, errno);
  }
  const int fd = file.get();

  int write_errno = 0;
  part_decoder decoder(encoding_token(field_value(result.headers, "content-transfer-encoding:")),
                       [&](std::string_view bytes) {
                         std::size_t done = 0;
                         const bool ok = ctx_.fs.write_all(fd, bytes.data(), bytes.size(), &done);
                         result.bytes += static_cast<std::uint64_t>(done);
                         if (!ok) write_errno = errno;
                         return ok;
                       });
  // The content is read through even when nothing can be written, so the
  // reader stays in step with the parts that follow.
  while (reader_.lines_read() < part.endline && reader_.next(text)) {
    if (fd >= 0 && write_errno == 0) decode_line(decoder, reader_, text);
    if (reader_.lines_read() % 100 == 0) ctx_.log.pump();
  }
  if (fd < 0) return;

  bool ok = write_errno == 0 && decoder.finish();
  int err = write_errno;
  if (ok && !decoder.clean()) {
    // A file made of what could be decoded would stand in for the
    // attachment and lose the rest: nothing is saved, so nothing is cut.
    file.close();
    ctx_.fs.remove_file(result.path);
    ctx_.fail(
        strf("ERROR: attachment [%s] cannot be decoded (%s: %s); it stays in its message and nothing is "
             "saved for it",
             part.filename.c_str(), decoder.method(), decoder.problem().c_str()));
    return;
  }
  if (ok && !ctx_.fs.sync(fd)) {
    ok = false;
    err = errno;
  }
  std::int64_t seconds = 0;
  if (ok && message_time(message.date, seconds)) ctx_.fs.set_mtime(fd, seconds);
  if (!file.close() && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ctx_.fs.remove_file(result.path);
    fail(result.path, err != 0 ? err : EIO);
    return;
  }
  ctx_.fs.sync_dir(directory_);
  result.url = file_url(result.path);
  ctx_.write_log(strf("Saved attachment [%s] to %s (%s, %s)", part.filename.c_str(), result.path.c_str(),
                      format_size(static_cast<std::int64_t>(result.bytes)).c_str(), decoder.method()),
                 LOG_LEVEL1);
  saved.emplace(&part, std::move(result));
}

saved_attachments folder_saver::run(const std::function<bool(const message_part&)>& chosen) {
  saved_attachments saved;
  file_info info;
  const since_scan state = compare_with_scan(ctx_.fs, folder_, folder_.filename, info);
  // A scanned folder whose file is gone has changed too.
  if (state == since_scan::changed || (state == since_scan::not_found && folder_.scanned)) {
    ctx_.fail(strf("ERROR: %s has changed since it was scanned; it is left as it is", folder_.filename.c_str()));
    return saved;
  }
  if (!reader_.open(folder_.filename)) {
    ctx_.fail("ERROR: cannot open " + folder_.filename, describe_error(folder_.filename, errno));
    return saved;
  }
  try {
    line_no next = 1;
    for (const auto& m : folder_.messages) {
      if (!ctx_.running()) break;
      if (!m->selected) continue;
      for (const auto& p : m->parts) {
        if (!ctx_.running()) break;
        // The rewrite skips a part that overlaps one already taken; so
        // does the saving.
        if (!chosen(*p) || p->start_line < next) continue;
        save_part(*m, *p, saved);
        next = p->endline + 1;
      }
    }
  } catch (const io_error& e) {
    ctx_.fail(e.what());
    discard_saved_attachments(ctx_, saved);
    saved.clear();
  }
  reader_.close();
  return saved;
}

}  // namespace

saved_attachments save_attachments(run_context& ctx, mbox_folder& folder,
                                   const std::function<bool(const message_part&)>& chosen) {
  folder_saver saver(ctx, folder);
  return saver.run(chosen);
}

namespace {

// Whether one part's content decodes cleanly; `reader` stands before the
// part's first line and is left after its last.
bool decodes_cleanly(run_context& ctx, line_reader& reader, const message_part& part) {
  std::string_view text;
  std::vector<std::string> headers;
  while (reader.lines_read() < part.endline && reader.next(text)) {
    if (text.empty()) break;
    headers.emplace_back(text);
  }
  part_decoder decoder(encoding_token(field_value(headers, "content-transfer-encoding:")),
                       [](std::string_view) { return true; });
  while (reader.lines_read() < part.endline && reader.next(text)) {
    // The listing must say what the saving will find, long lines included.
    decode_line(decoder, reader, text);
    if (reader.lines_read() % 100 == 0) ctx.log.pump();
  }
  decoder.finish();
  // Already detached: its content is a note, and it is never saved again.
  for (const std::string& h : headers)
    if (starts_with_nocase(h, "x-mozilla-external-attachment-url:")) return true;
  return decoder.clean();
}

}  // namespace

void check_decoding(run_context& ctx, std::vector<selection_row>& rows) {
  line_reader reader(ctx.fs);
  const mbox_folder* open_folder = nullptr;
  try {
    for (selection_row& row : rows) {
      if (row.part == nullptr || !ctx.running()) continue;
      const message_part& part = *row.part;
      const mbox_folder* folder = part.message->folder;
      // Parts nested in one another go back: the file is read afresh.
      if (folder != open_folder || part.start_line <= reader.lines_read()) {
        reader.close();
        open_folder = folder;
        if (!reader.open(folder->filename)) {
          ctx.write_log("ERROR: cannot open " + describe_error(folder->filename, errno), LOG_LEVEL1);
          open_folder = nullptr;
          continue;
        }
      }
      std::string_view text;
      bool reached = true;
      while (reader.lines_read() + 1 < part.start_line)
        if (!reader.next(text)) {
          reached = false;
          break;
        }
      if (reached) row.undecodable = !decodes_cleanly(ctx, reader, part);
    }
  } catch (const io_error& e) {
    ctx.write_log(e.what(), LOG_LEVEL1);
  }
  reader.close();
}

void discard_saved_attachments(run_context& ctx, const saved_attachments& saved) {
  for (const auto& [part, file] : saved) {
    ctx.write_log("Deleting " + file.path, LOG_LEVEL1);
    if (!ctx.fs.remove_file(file.path)) ctx.write_log(strf("Cannot delete %s", file.path.c_str()), LOG_LEVEL1);
  }
}

void write_detached_part(run_context& ctx, line_writer& out, const message_part& part,
                         const saved_attachment& saved) {
  const std::vector<std::string> type = field_lines(saved.headers, "content-type:");
  if (type.empty()) {
    out.write_line("Content-Type: text/plain");
  } else {
    std::string_view first(type[0]);
    first.remove_prefix(std::string_view("content-type:").size());
    while (!first.empty() && is_blank(first.front())) first.remove_prefix(1);
    out.write_line("Content-Type: " + std::string(first));
    for (std::size_t i = 1; i < type.size(); ++i) out.write_line(type[i]);
  }
  out.write_line("Content-Disposition: attachment; filename=\"" + quoted_name(part.filename) + "\"");
  out.write_line("X-Mozilla-External-Attachment-URL: " + saved.url);
  out.write_line("X-Mozilla-Altered: AttachmentDetached; date=\"" + altered_date(ctx.now()) + "\"");
  out.write_line("");
  out.write_line("You deleted an attachment from this message. The original MIME headers for the attachment were:");
  for (const std::string& line : saved.headers) out.write_line(from_quoted(line));
  out.write_line("");
}

}  // namespace quorvane
