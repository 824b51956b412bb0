#include "mailbox/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

line_reader::line_reader(file_system& fs, std::size_t block_size) : fs_(fs), block_size_(block_size) {}

line_reader::~line_reader() { close(); }

bool line_reader::open(const std::string& path) {
  close();
  path_ = path;
  fd_ = fs_.open_read(path);
  if (fd_ < 0) return false;
  if (!buffer_) {
    // Room for several blocks, so that the message being held is moved to
    // the front only now and then; tiny test blocks keep a tiny buffer.
    capacity_ = std::max(block_size_ * 2, std::min<std::size_t>(block_size_ * 16, 4u << 20));
    buffer_.reset(new char[capacity_]);
  }
  end_ = pos_ = line_start_ = 0;
  mark_ = npos;
  searched_ = 0;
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
  // Read one block at a time into the free tail of the buffer: a block
  // small enough to stay in the cache is scanned while it is still there.
  // Retained bytes move only when the tail has no room for a block, and the
  // buffer grows with what is retained, so a large message is moved a
  // bounded number of times.
  if (capacity_ - end_ < block_size_) {
    const std::size_t keep_from = (mark_ != npos && mark_ < pos_) ? mark_ : pos_;
    const std::size_t kept = end_ - keep_from;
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
    searched_ -= keep_from;
  }

  const ssize_t n = fs_.read(fd_, buffer_.get() + end_, block_size_);
  if (n < 0) throw io_error("Cannot read", path_, errno);
  if (n == 0) eof_ = true;
  end_ += static_cast<std::size_t>(n);
}

namespace {

// The first CR or LF in [p, end), or end. One pass that looks for both at
// once, 16 or 32 bytes at a time: this loop is most of the cost of a scan.
inline const char* find_line_end_portable(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) const char* find_line_end_avx2(const char* p, const char* end) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  while (end - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const unsigned mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, cr))));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 32;
  }
  return find_line_end_portable(p, end);
}
const bool have_avx2 = __builtin_cpu_supports("avx2");
inline const char* find_line_end(const char* p, const char* end) {
  return have_avx2 ? find_line_end_avx2(p, end) : find_line_end_portable(p, end);
}
#else
inline const char* find_line_end(const char* p, const char* end) { return find_line_end_portable(p, end); }
#endif

}  // namespace

bool line_reader::next(std::string_view& line) {
  if (fd_ < 0) return false;
  for (;;) {
    const char* const base = buffer_.get();
    // Resume where the last search stopped, so a long line split over many
    // reads is searched once, not once per read.
    const std::size_t from = searched_ > pos_ ? searched_ : pos_;
    const std::size_t stop = static_cast<std::size_t>(find_line_end(base + from, base + end_) - base);
    std::size_t ending;
    if (stop < end_) {
      if (base[stop] == '\n') {
        ending = 1;
      } else if (stop + 1 < end_) {
        ending = base[stop + 1] == '\n' ? 2 : 1;
      } else if (!eof_) {
        searched_ = stop;  // a CR at the end of the data: the next byte decides
        refill();
        continue;
      } else {
        ending = 1;
      }
    } else if (!eof_) {
      searched_ = end_;
      refill();
      continue;
    } else if (pos_ < end_) {
      ending = 0;
    } else {
      return false;
    }
    line_start_ = pos_;
    line = std::string_view(base + pos_, stop - pos_);
    pos_ = stop + ending;
    searched_ = pos_;
    ++lines_read_;
    return true;
  }
}

void line_reader::mark() { mark_ = line_start_; }

}  // namespace quorvane
