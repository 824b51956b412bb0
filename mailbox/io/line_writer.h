#pragma once
// Buffered writer for rewritten folder files: every line goes out with a
// CR LF ending. Write failures throw io_error naming the file and reason.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mailbox/io/file_system.h"
#include "mailbox/io/line_reader.h"

namespace quorvane {

class line_writer {
 public:
  explicit line_writer(file_system& fs = file_system::real(), std::size_t buffer_size = 1 << 20);
  ~line_writer();  // closes without flushing further if still open
  line_writer(const line_writer&) = delete;
  line_writer& operator=(const line_writer&) = delete;

  // Creates a new file (never replacing or following anything at the path).
  // False with errno set on failure.
  bool create(const std::string& path, int mode = 0600);
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  void write_line(std::string_view line);
  // The line `source` returned last, as next() gave it: a line too long to
  // be held whole comes with the rest the reader streams, byte for byte.
  void write_line(std::string_view line, line_reader& source);
  // Whole lines that already end in CR LF. A large piece goes to the file
  // straight from where it is, after what is buffered: copying it into the
  // buffer first would only add a pass over the bytes.
  void write_lines(std::string_view lines);
  void flush();
  // Flush and force the data to disk.
  void sync();
  void close();
  // Close without reporting anything, after an error has already been raised.
  void abandon();
  std::uint64_t bytes_written() const { return written_ + used_; }

 private:
  void put(const char* data, std::size_t size);
  void drain(const char* data, std::size_t size);

  file_system& fs_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;
  std::string path_;
  int fd_ = -1;
};

}  // namespace quorvane
