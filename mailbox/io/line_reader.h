#pragma once
// Reads a folder file line by line in large blocks. An LF ends a line, with
// a CR right before it as part of the line end (CR LF); a CR anywhere else
// is an ordinary byte of the line, because Thunderbird starts a line only
// after an LF, and a line start it does not see must not become one here
// (a "From " line behind a lone CR would split a message on a rewrite).
// Bytes are taken unchanged (byte 26 is ordinary); a last line without a
// line end is a line. Lines come back as views into the block
// buffer: nothing is copied per line.
//
// The scanner needs every line of the current message at once; mark()
// keeps the most recent line and everything after it in the buffer until
// the next mark(), so a message is held exactly once, in place.
//
// A line is held only up to `max_line` bytes, whatever its length: a file
// of gigabytes without a line end must not take as much memory. Such a line
// comes back as its first `max_line` bytes, which is all that anything
// reading a line's text looks at; whoever copies it takes the rest piece by
// piece with next_piece(), and otherwise the next call of next() passes
// over it. A held message keeps only that start of it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/io/line_no.h"

namespace quorvane {

class line_reader {
 public:
  // Far beyond any header or delimiter line, small beside the memory a scan
  // may take.
  static constexpr std::size_t default_max_line = std::size_t{1} << 20;

  explicit line_reader(file_system& fs = file_system::real(), std::size_t block_size = 1 << 20,
                       std::size_t max_line = default_max_line);
  ~line_reader();
  line_reader(const line_reader&) = delete;
  line_reader& operator=(const line_reader&) = delete;

  // False with errno set when the file cannot be opened.
  bool open(const std::string& path);
  void close();
  bool is_open() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // The next line without its line end; false at the end of the file. The
  // view stays valid until the next call. Throws io_error on a read error.
  // A line longer than max_line() comes back as its first max_line() bytes.
  bool next(std::string_view& line);
  line_no lines_read() const { return lines_read_; }
  // The line end of the line next() returned last ("\r\n", "\n" or "" for
  // a last line without one); valid as long as that line. For a cut
  // line it is known once next_piece() has returned false.
  std::string_view line_end() const { return std::string_view(buffer_.get() + line_end_, line_end_size_); }

  std::size_t max_line() const { return max_line_; }
  // Whether the line next() returned last is longer than max_line() and came
  // back cut to that length.
  bool cut() const { return was_cut_; }
  // The next piece of the rest of a cut line, in order and without its line
  // end; false once all of it has been handed out (at once for a line that
  // was not cut). A piece stays valid until the next call. Throws io_error.
  bool next_piece(std::string_view& piece);
  // Passes over what next_piece() has not yet handed out.
  void skip_rest();
  // The whole length of the line next() returned last; for a cut line known
  // once its rest has been read.
  std::uint64_t line_length() const { return was_cut_ ? cut_length_ : line_end_ - line_start_; }
  // The bytes the buffer can hold (for tests of how far it grows).
  std::size_t capacity() const { return capacity_; }

  // Takes, from the data already read, the lines from the current position
  // on that all end in CR LF, at most `max_lines` of them, and returns how
  // many; `run` then holds their bytes, line ends included. The run stops
  // before a line ending in LF alone or holding a CR of its own (either is
  // still copied right, by next()), before a line without an end
  // and where the data read so far ends; 0 means next() must take the next
  // line. Copying a folder written with CR LF thus costs one pass over the
  // bytes and one write per run instead of one of each per line. Nothing
  // is read from the file, so runs handed back earlier stay valid, and
  // contiguous, until the next call of next().
  std::size_t next_crlf_run(std::size_t max_lines, std::string_view& run);

  // Takes whole lines from the data already read, whatever their line
  // ends, at most `max_lines` of them, and returns how many; `run` holds
  // their bytes, line ends included. 0 means next() must take the next line
  // (it is not complete in the data read). Valid as next_crlf_run's runs.
  std::size_t next_line_run(std::size_t max_lines, std::string_view& run);

  // Takes from the data already read the lines next() would return, one
  // by one, for as long as `take` accepts them: it gets each line without
  // its line end and returns false to leave that line to next(). Stops as
  // well before a line not complete in the data read (the last line of the
  // file among them) and before one too long to hold: next() takes those.
  // Returns how many lines were taken; the last of them is then the most
  // recent line, as after next(). `take` must not call the reader. Nothing
  // is read from the file, so the views stay valid until the next call of
  // next(). A scanner passing over a message's body walks the line ends
  // found per block this way instead of calling next() for every line.
  template <class Take>
  std::size_t next_lines_while(Take&& take);

  // Retain the most recent line and all later ones until the next mark().
  void mark();
  // Moves the mark forward to `offset` bytes past it (a line start already
  // read): the scanner decides on a separator only after the lines after it.
  void mark_at(std::size_t offset);
  // Retains nothing any more.
  void unmark();
  // Where the most recent line starts, counted from the mark.
  std::size_t offset_from_mark() const { return line_start_ - mark_; }
  // The retained bytes start here; valid until the next call of next().
  const char* mark_base() const { return buffer_.get() + mark_; }

 private:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  void refill();
  // Returns the start of the line at pos_, too long to be held, as a cut line.
  bool start_cut(std::string_view& line);
  // The first CR or LF from `from` on in the data read; npos if none.
  std::size_t first_line_end(std::size_t from) const;
  // Ends the cut line at `at` (its line end, or the end of the file).
  void end_cut_line(std::size_t at);

  file_system& fs_;
  std::size_t block_size_;
  std::size_t max_line_;
  std::string path_;
  int fd_ = -1;
  // Large buffers are mapped apart and backed by huge pages where the
  // system allows: a first touch of each small page costs a fault, and
  // faults were a good part of a scan's time. The deleter knows which.
  struct buffer_release {
    std::size_t size;  // mapped bytes; 0 for an ordinary array
    void operator()(char* p) const;
  };
  using buffer_ptr = std::unique_ptr<char[], buffer_release>;
  static buffer_ptr allocate(std::size_t& size);
  static buffer_ptr allocate_with_slack(std::size_t& size);
  static void find_line_ends(const char* data, std::size_t from, std::size_t end, std::uint64_t* words);
  buffer_ptr buffer_;
  std::size_t capacity_ = 0;
  std::size_t end_ = 0;         // end of valid data
  std::size_t pos_ = 0;         // start of the next line
  std::size_t line_start_ = 0;  // start of the most recent line
  std::size_t line_end_ = 0;    // where its line end starts
  std::size_t line_end_size_ = 0;
  std::size_t mark_ = npos;
  // Bit i of line_ends_[w] is set where byte 64w + i of the data read is a
  // CR or an LF. ends_ holds the bits of word word_ from pos_ on that are
  // not yet taken; pos_ lies in that word or just past it.
  std::vector<std::uint64_t> line_ends_;
  std::size_t word_ = 0;
  std::uint64_t ends_ = 0;
  // The bits of word w for bytes from pos_ on (none past the data).
  std::uint64_t word_bits(std::size_t w) const {
    if (w * 64 >= end_) return 0;
    const std::uint64_t bits = line_ends_[w];
    return pos_ > w * 64 ? (pos_ - w * 64 >= 64 ? 0 : bits & (~std::uint64_t{0} << (pos_ - w * 64))) : bits;
  }
  bool eof_ = false;
  line_no lines_read_ = 0;
  // A cut line: while its rest is pending, pos_ stays at its start (so the
  // start is kept when the buffer moves) and rest_ is where the part not
  // yet handed out begins. Only its first max_line_ bytes are kept: the
  // rest is read over itself, block by block.
  bool was_cut_ = false;
  bool rest_pending_ = false;
  // Open, and the line returned last was not cut: next() has nothing to
  // settle first. One test per line instead of two.
  bool plain_ = false;
  std::size_t rest_ = 0;
  std::uint64_t cut_length_ = 0;
};

template <class Take>
std::size_t line_reader::next_lines_while(Take&& take) {
  if (!plain_) return 0;  // closed, or a cut line's rest pending: next() settles that first
  const char* const base = buffer_.get();
  std::size_t pos = pos_;
  std::size_t w = word_;
  std::uint64_t bits = ends_;
  std::size_t taken = 0;
  std::size_t last_start = 0;
  std::size_t last_end = 0;
  for (;;) {
    if (bits == 0) {
      // pos lies at or before the next word, so all of its bits count.
      if ((w + 1) * 64 >= end_) break;
      bits = line_ends_[++w];
      continue;
    }
    const std::size_t stop = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    const std::size_t text_end = stop > pos && base[stop - 1] == '\r' ? stop - 1 : stop;
    if (text_end - pos > max_line_) break;
    if (!take(std::string_view(base + pos, text_end - pos))) break;
    bits &= bits - 1;
    last_start = pos;
    last_end = text_end;
    pos = stop + 1;
    ++taken;
  }
  word_ = w;
  ends_ = bits;
  if (taken != 0) {
    line_start_ = last_start;
    line_end_ = last_end;
    line_end_size_ = pos - last_end;
    pos_ = pos;
    lines_read_ += static_cast<line_no>(taken);
  }
  return taken;
}

}  // namespace quorvane
