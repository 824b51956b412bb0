#include "mailbox/line_reader.h"

#include <cerrno>
#include <cstring>

namespace quorvane {

line_reader::line_reader(file_system& fs, std::size_t block_size) : fs_(fs), block_size_(block_size) {}

line_reader::~line_reader() { close(); }

bool line_reader::open(const std::string& path) {
  close();
  path_ = path;
  fd_ = fs_.open_read(path);
  if (fd_ < 0) return false;
  if (!buffer_) {
    capacity_ = block_size_ * 2;
    buffer_.reset(new char[capacity_]);
  }
  end_ = pos_ = line_start_ = 0;
  mark_ = npos;
  lf_known_ = false;
  eof_ = false;
  lines_read_ = 0;
  return true;
}

void line_reader::close() {
  if (fd_ >= 0) {
    const int saved = errno;
    fs_.close(fd_);
    errno = saved;
  }
  fd_ = -1;
}

void line_reader::refill() {
  const std::size_t keep_from = (mark_ != npos && mark_ < pos_) ? mark_ : pos_;
  const std::size_t kept = end_ - keep_from;
  // Grow geometrically with what is retained, so that a large message is
  // moved a bounded number of times however small the blocks are.
  if (kept * 2 + block_size_ > capacity_) {
    std::size_t wanted = capacity_ * 2;
    if (wanted < kept * 2 + block_size_) wanted = kept * 2 + block_size_;
    std::unique_ptr<char[]> bigger(new char[wanted]);
    std::memcpy(bigger.get(), buffer_.get() + keep_from, kept);
    buffer_ = std::move(bigger);
    capacity_ = wanted;
  } else if (keep_from > 0) {
    std::memmove(buffer_.get(), buffer_.get() + keep_from, kept);
  }
  end_ = kept;
  pos_ -= keep_from;
  line_start_ = line_start_ >= keep_from ? line_start_ - keep_from : 0;
  if (mark_ != npos) mark_ -= keep_from;
  if (lf_known_ && next_lf_ != npos) next_lf_ -= keep_from;

  const ssize_t n = fs_.read(fd_, buffer_.get() + end_, capacity_ - end_);
  if (n < 0) throw io_error("Cannot read", path_, errno);
  if (n == 0) eof_ = true;
  end_ += static_cast<std::size_t>(n);
  // A cached "no LF up to the old end" says nothing about the new bytes.
  if (lf_known_ && next_lf_ == npos) lf_known_ = false;
}

bool line_reader::next(std::string_view& line) {
  if (fd_ < 0) return false;
  for (;;) {
    char* const base = buffer_.get();
    if (!lf_known_ || (next_lf_ != npos && next_lf_ < pos_)) {
      const void* p = std::memchr(base + pos_, '\n', end_ - pos_);
      next_lf_ = p ? static_cast<std::size_t>(static_cast<const char*>(p) - base) : npos;
      lf_known_ = true;
    }
    const std::size_t limit = next_lf_ == npos ? end_ : next_lf_;
    const void* cr = std::memchr(base + pos_, '\r', limit - pos_);
    std::size_t stop;
    std::size_t ending;
    if (cr != nullptr) {
      stop = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
      if (stop + 1 < end_) {
        ending = base[stop + 1] == '\n' ? 2 : 1;
      } else if (!eof_) {
        refill();  // a CR at the end of the data: the next byte decides
        continue;
      } else {
        ending = 1;
      }
    } else if (next_lf_ != npos) {
      stop = next_lf_;
      ending = 1;
    } else if (!eof_) {
      refill();
      continue;
    } else if (pos_ < end_) {
      stop = end_;
      ending = 0;
    } else {
      return false;
    }
    line_start_ = pos_;
    line = std::string_view(base + pos_, stop - pos_);
    pos_ = stop + ending;
    ++lines_read_;
    return true;
  }
}

void line_reader::mark() { mark_ = line_start_; }

}  // namespace quorvane
