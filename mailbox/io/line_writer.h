#pragma once
// Buffered writer for rewritten folder files. Each line goes out with its
// own line end or with CR LF, as the run chose. Write failures throw
// io_error naming the file and reason.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mailbox/io/file_system.h"
#include "mailbox/io/line_reader.h"

namespace quorvane {

// How a rewrite ends the lines it writes: `keep` gives every copied line the
// line end it had (a folder differs from its original only where the
// operation meant it to), `crlf` ends every line with CR LF. Lines the
// rewrite makes itself end like the line copied before them in `keep`.
enum class line_end_mode { keep, crlf };

// A line we write from message data (a header line quoted in a note) that
// begins with "From ", or with such a line quoted by '>' signs, with one
// more '>': Thunderbird takes away one when it reads the message, and such
// a line never stands where a message could start.
std::string from_quoted(std::string_view line);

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

  void set_line_ends(line_end_mode mode) { mode_ = mode; }
  line_end_mode line_ends() const { return mode_; }

  // A line the rewrite makes itself.
  void write_line(std::string_view line);
  // A line of the original (or a changed one in its place) that ended in
  // `end` there ("" for a last line without one).
  void write_line(std::string_view line, std::string_view end);
  // The line `source` returned last, as next() gave it: a line too long to
  // be held whole comes with the rest the reader streams, byte for byte.
  void write_line(std::string_view line, line_reader& source);
  // Whole lines with their line ends, written as they are: in `crlf` mode
  // they must all end in CR LF already. A large piece goes to the file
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
  std::uint64_t handed_to_disk_ = 0;  // written_ up to here is being written back
  std::string path_;
  int fd_ = -1;
  line_end_mode mode_ = line_end_mode::crlf;
  // The line end of the last line copied, which lines made here take in
  // `keep` mode; CR LF before any.
  bool last_lf_only_ = false;
};

}  // namespace quorvane
