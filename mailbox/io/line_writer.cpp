/*
 * Buffers the lines of a new file and writes each one either with CR LF or with the line end it
 * had, throwing io_error naming the path when a write, sync or close fails. put and the write_line
 * forms fill the buffer, and flush hands it to drain, which writes through fs_ and starts
 * writeback every 8 MiB. create must come first, because it resets the counters and opens fd_;
 * abandon closes quietly and keeps errno.
 */
#include "mailbox/io/line_writer.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

std::string from_quoted(std::string_view line) {
  std::size_t quotes = 0;
  while (quotes < line.size() && line[quotes] == '>') ++quotes;
  // Example: ">>From x" becomes ">>>From x", while "Fromx" and ">>Fro" come back unchanged.
  if (line.substr(quotes, 5) != "From ") return std::string(line);
  std::string quoted(">");
  quoted += line;
  return quoted;
}

line_writer::line_writer(file_system& fs, std::size_t buffer_size)
    : fs_(fs), capacity_(buffer_size), buffer_(new char[buffer_size]) {}

line_writer::~line_writer() { abandon(); }

bool line_writer::create(const std::string& path, int mode) {
  // Closes any earlier file and drops its buffered bytes before the counters restart.
  abandon();
  path_ = path;
  used_ = 0;
  written_ = 0;
  handed_to_disk_ = 0;
  last_lf_only_ = false;
  fd_ = fs_.create_new(path, mode);
  return fd_ >= 0;
}

void line_writer::drain(const char* data, std::size_t size) {
  std::size_t done = 0;
  const bool ok = fs_.write_all(fd_, data, size, &done);
  // Counts bytes that reached the file even when the write fails partway.
  written_ += done;
  if (!ok) throw io_error("Cannot write", path_, errno);
  // A rewrite ends with a sync of the whole file; started as it is written,
  // the disk works while the rest is read and copied, and the sync at the
  // end waits for the last few MiB instead of the whole file.
  constexpr std::uint64_t writeback_step = 8 << 20;
  // Example: with 8 MiB already handed over and written_ at 16 MiB, bytes 8 to 16 MiB go to
  // writeback.
  if (written_ - handed_to_disk_ >= writeback_step) {
    fs_.start_writeback(fd_, handed_to_disk_, written_ - handed_to_disk_);
    handed_to_disk_ = written_;
  }
}

void line_writer::put(const char* data, std::size_t size) {
  if (used_ + size > capacity_) {
    flush();
    // A piece larger than the whole buffer could never fit, so after the flush it goes straight to
    // the file.
    if (size > capacity_) {
      drain(data, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
}

void line_writer::write_line(std::string_view line) {
  // In keep mode a line made here takes the end of the last copied line.
  const bool lf_only = mode_ == line_end_mode::keep && last_lf_only_;
  const std::size_t end_size = lf_only ? 1 : 2;
  // Fast path: the line and its end are copied in one go; otherwise put may flush between them.
  if (used_ + line.size() + end_size <= capacity_) {
    char* out = buffer_.get() + used_;
    std::memcpy(out, line.data(), line.size());
    out += line.size();
    if (!lf_only) *out++ = '\r';
    *out = '\n';
    used_ += line.size() + end_size;
    return;
  }
  put(line.data(), line.size());
  put(lf_only ? "\n" : "\r\n", end_size);
}

void line_writer::write_line(std::string_view line, std::string_view end) {
  if (mode_ == line_end_mode::crlf) {
    write_line(line);
    return;
  }
  put(line.data(), line.size());
  put(end.data(), end.size());
  // A last line without an end leaves the remembered end as it was.
  if (!end.empty()) last_lf_only_ = end.size() == 1;
}

void line_writer::write_line(std::string_view line, line_reader& source) {
  if (!source.cut()) {
    write_line(line, source.line_end());
    return;
  }
  put(line.data(), line.size());
  std::string_view piece;
  while (source.next_piece(piece)) put(piece.data(), piece.size());
  if (mode_ == line_end_mode::crlf) {
    put("\r\n", 2);
  } else {
    const std::string_view end = source.line_end();
    put(end.data(), end.size());
    if (!end.empty()) last_lf_only_ = end.size() == 1;
  }
}

void line_writer::write_lines(std::string_view lines) {
  if (lines.size() >= 2 && lines.back() == '\n')
    last_lf_only_ = lines[lines.size() - 2] != '\r';
  else if (lines.size() == 1 && lines.back() == '\n')
    last_lf_only_ = true;
  // Below this a write call costs more than the copy it saves.
  constexpr std::size_t direct = 64 << 10;
  // Without an open file the bytes are only buffered.
  if (lines.size() < direct || fd_ < 0) {
    put(lines.data(), lines.size());
    return;
  }
  // Flushing first keeps buffered bytes ahead of this piece in the file.
  flush();
  drain(lines.data(), lines.size());
}

void line_writer::flush() {
  if (fd_ < 0 || used_ == 0) return;
  const std::size_t pending = used_;
  // Cleared before draining, so a throw leaves nothing for a later flush to write twice.
  used_ = 0;
  drain(buffer_.get(), pending);
}

void line_writer::sync() {
  flush();
  if (fd_ >= 0 && !fs_.sync(fd_)) throw io_error("Cannot write", path_, errno);
}

void line_writer::close() {
  flush();
  if (fd_ >= 0) {
    const int fd = fd_;
    // Marked closed first, so a failing close is not retried by abandon.
    fd_ = -1;
    if (!fs_.close(fd)) throw io_error("Cannot write", path_, errno);
  }
}

void line_writer::abandon() {
  used_ = 0;
  if (fd_ >= 0) {
    // Kept so the error already being reported keeps its reason.
    const int saved = errno;
    fs_.close(fd_);
    errno = saved;
    fd_ = -1;
  }
}

}  // namespace quorvane
