#include "mailbox/io/line_writer.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

line_writer::line_writer(file_system& fs, std::size_t buffer_size)
    : fs_(fs), capacity_(buffer_size), buffer_(new char[buffer_size]) {}

line_writer::~line_writer() { abandon(); }

bool line_writer::create(const std::string& path, int mode) {
  abandon();
  path_ = path;
  used_ = 0;
  written_ = 0;
  fd_ = fs_.create_new(path, mode);
  return fd_ >= 0;
}

void line_writer::drain(const char* data, std::size_t size) {
  std::size_t done = 0;
  const bool ok = fs_.write_all(fd_, data, size, &done);
  written_ += done;
  if (!ok) throw io_error("Cannot write", path_, errno);
}

void line_writer::put(const char* data, std::size_t size) {
  if (used_ + size > capacity_) {
    flush();
    if (size > capacity_) {
      drain(data, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, data, size);
  used_ += size;
}

void line_writer::write_line(std::string_view line) {
  if (used_ + line.size() + 2 <= capacity_) {
    char* out = buffer_.get() + used_;
    std::memcpy(out, line.data(), line.size());
    out[line.size()] = '\r';
    out[line.size() + 1] = '\n';
    used_ += line.size() + 2;
    return;
  }
  put(line.data(), line.size());
  put("\r\n", 2);
}

void line_writer::write_line(std::string_view line, line_reader& source) {
  if (!source.cut()) {
    write_line(line);
    return;
  }
  put(line.data(), line.size());
  std::string_view piece;
  while (source.next_piece(piece)) put(piece.data(), piece.size());
  put("\r\n", 2);
}

void line_writer::write_lines(std::string_view lines) {
  // Below this a write call costs more than the copy it saves.
  constexpr std::size_t direct = 64 << 10;
  if (lines.size() < direct || fd_ < 0) {
    put(lines.data(), lines.size());
    return;
  }
  flush();
  drain(lines.data(), lines.size());
}

void line_writer::flush() {
  if (fd_ < 0 || used_ == 0) return;
  const std::size_t pending = used_;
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
    fd_ = -1;
    if (!fs_.close(fd)) throw io_error("Cannot write", path_, errno);
  }
}

void line_writer::abandon() {
  used_ = 0;
  if (fd_ >= 0) {
    const int saved = errno;
    fs_.close(fd_);
    errno = saved;
    fd_ = -1;
  }
}

}  // namespace quorvane
