#include "mailbox/io/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvane {

namespace {
constexpr std::size_t huge_page = std::size_t{2} << 20;

// The set bits of a word. Built for plain x86-64, __builtin_popcountll is a
// call into libgcc, which was a twentieth of a rewrite's time counting the
// lines it copies; these few instructions stay inline.
inline std::size_t bit_count(std::uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ull);
  v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
  v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0full;
  return static_cast<std::size_t>((v * 0x0101010101010101ull) >> 56);
}
}  // namespace

line_reader::buffer_ptr line_reader::allocate(std::size_t& size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (size >= huge_page) {
    size = (size + huge_page - 1) & ~(huge_page - 1);
    // Map one huge page more and cut to an aligned start: only whole,
    // aligned huge pages can back the range.
    const std::size_t span = size + huge_page;
    void* const p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + huge_page - 1) & ~(std::uintptr_t{huge_page} - 1);
    if (aligned > start) munmap(p, aligned - start);
    const std::size_t tail = start + span - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);  // advice only: fine if refused
    return buffer_ptr(reinterpret_cast<char*>(aligned), buffer_release{size});
  }
#endif
  return buffer_ptr(new char[size], buffer_release{0});
}

void line_reader::buffer_release::operator()(char* p) const {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (size > 0) {
    munmap(p, size);
    return;
  }
#endif
  delete[] p;
}

line_reader::buffer_ptr line_reader::allocate_with_slack(std::size_t& size) {
  // Line ends are looked for 64 bytes at a time, the last group reaching
  // up to 63 bytes past the data: those bytes must be there to be read.
  std::size_t with_slack = size + 64;
  buffer_ptr p = allocate(with_slack);
  size = with_slack - 64;
  return p;
}

line_reader::line_reader(file_system& fs, std::size_t block_size, std::size_t max_line)
    : fs_(fs), block_size_(block_size), max_line_(max_line < 1 ? 1 : max_line) {}

line_reader::~line_reader() { close(); }

bool line_reader::open(const std::string& path) {
  close();
  path_ = path;
  fd_ = fs_.open_read(path);
  if (fd_ < 0) return false;
  if (!buffer_) {
    // Room for several blocks, so that the message being held is moved to
    // the front only now and then; tiny test blocks keep a tiny buffer.
    std::size_t wanted = std::max(block_size_ * 2, std::min<std::size_t>(block_size_ * 16, 4u << 20));
    // Less the slack, so that a buffer of whole huge pages is not rounded up
    // to one more.
    if (wanted >= huge_page) wanted -= 64;
    buffer_ = allocate_with_slack(wanted);
    capacity_ = wanted;
    line_ends_.assign(capacity_ / 64 + 1, 0);
  }
  end_ = pos_ = line_start_ = 0;
  mark_ = npos;
  ends_ = 0;
  word_ = 0;
  eof_ = false;
  lines_read_ = 0;
  was_cut_ = rest_pending_ = false;
  plain_ = true;
  return true;
}

void line_reader::close() {
  if (fd_ >= 0) {
    const int saved = errno;
    fs_.close(fd_);
    errno = saved;
  }
  fd_ = -1;
  plain_ = false;
}

void line_reader::refill() {
  // Read one block at a time into the free tail of the buffer: a block
  // small enough to stay in the cache is scanned while it is still there.
  // Retained bytes move only when the tail has no room for a block, and the
  // buffer grows with what is retained, so a large message is moved a
  // bounded number of times. They move by whole groups of 64 bytes, so the
  // line-end bits of what stays move with them as whole words.
  if (capacity_ - end_ < block_size_) {
    const std::size_t keep_from = ((mark_ != npos && mark_ < pos_) ? mark_ : pos_) & ~std::size_t{63};
    const std::size_t kept = end_ - keep_from;
    if (kept * 2 + block_size_ > capacity_) {
      std::size_t wanted = capacity_ * 2;
      if (wanted < kept * 2 + block_size_) wanted = kept * 2 + block_size_;
      buffer_ptr bigger = allocate_with_slack(wanted);
      std::memcpy(bigger.get(), buffer_.get() + keep_from, kept);
      buffer_ = std::move(bigger);
      capacity_ = wanted;
      line_ends_.resize(capacity_ / 64 + 1);
    } else if (keep_from > 0) {
      std::memmove(buffer_.get(), buffer_.get() + keep_from, kept);
    }
    if (keep_from > 0)
      std::memmove(line_ends_.data(), line_ends_.data() + keep_from / 64, (kept / 64 + 1) * sizeof(std::uint64_t));
    end_ = kept;
    pos_ -= keep_from;
    line_start_ = line_start_ >= keep_from ? line_start_ - keep_from : 0;
    if (mark_ != npos) mark_ -= keep_from;
    if (rest_pending_) rest_ -= keep_from;
    word_ -= keep_from / 64;
  }

  const ssize_t n = fs_.read(fd_, buffer_.get() + end_, block_size_);
  if (n < 0) throw io_error("Cannot read", path_, errno);
  if (n == 0) eof_ = true;
  // The group that held the old end is looked at again, now with the
  // bytes that follow it.
  const std::size_t from = end_ & ~std::size_t{63};
  end_ += static_cast<std::size_t>(n);
  find_line_ends(buffer_.get(), from, end_, line_ends_.data());
}

namespace {

// Sets bit i of words[w] where byte 64w + i of `data` is an LF,
// for the bytes from `from` (a multiple of 64) to `end`; bits past `end`
// stay clear. Done once per block read: the lines are then found by walking
// the set bits instead of searching once per line. Bytes up to 63 past
// `end` are read (the buffer has that slack) but not taken.
template <class masks>
inline void find_line_ends_with(const char* data, std::size_t from, std::size_t end, std::uint64_t* words) {
  for (std::size_t at = from; at < end; at += 64) {
    std::uint64_t cr;
    std::uint64_t lf;
    masks::get(data + at, cr, lf);
    (void)cr;
    std::uint64_t bits = lf;
    if (end - at < 64) bits &= (std::uint64_t{1} << (end - at)) - 1;
    words[at / 64] = bits;
  }
}

// Where a run of CR LF lines starting at `p` ends, and how many lines it
// holds (at most `max_lines`). Works on 64 bytes at a time as bit masks of
// the CRs and LFs in them: in a run every LF follows a CR and every CR is
// followed by an LF, so the LF mask equals the CR mask shifted by one, and
// the first bit where they differ is the first lone CR or LF. Lines are
// counted with popcount, not found one by one.
#if defined(__x86_64__) && defined(__GNUC__)
const bool have_avx2 = __builtin_cpu_supports("avx2");
#endif

struct crlf_run {
  const char* end;
  std::size_t lines;
};

struct crlf_masks_portable {
  static void get(const char* p, std::uint64_t& cr, std::uint64_t& lf) {
#if defined(__SSE2__)
    const __m128i vlf = _mm_set1_epi8('\n');
    const __m128i vcr = _mm_set1_epi8('\r');
    cr = lf = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vcr)))) << (16 * i);
      lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, vlf)))) << (16 * i);
    }
#else
    get_tail(p, 64, cr, lf);
#endif
  }
  static void get_tail(const char* p, std::size_t size, std::uint64_t& cr, std::uint64_t& lf) {
    cr = lf = 0;
    for (std::size_t i = 0; i < size; ++i) {
      cr |= static_cast<std::uint64_t>(p[i] == '\r') << i;
      lf |= static_cast<std::uint64_t>(p[i] == '\n') << i;
    }
  }
};

template <class masks>
inline crlf_run scan_crlf_run(const char* p, const char* const end, std::size_t max_lines) {
  crlf_run run{p, 0};
  std::uint64_t carry = 0;  // the byte before the block is a CR
  while (p < end && run.lines < max_lines) {
    std::uint64_t cr;
    std::uint64_t lf;
    const bool whole = end - p >= 64;
    if (whole) {
      masks::get(p, cr, lf);
    } else {
      masks::get_tail(p, static_cast<std::size_t>(end - p), cr, lf);
    }
    // Bits past the data are clear in both masks; a CR as the last byte
    // read stops the run there, which is right: its line is not complete.
    const std::uint64_t wrong = lf ^ ((cr << 1) | carry);
    std::uint64_t ends = lf;
    if (wrong != 0) ends &= (std::uint64_t{1} << __builtin_ctzll(wrong)) - 1;
    const std::size_t found = static_cast<std::size_t>(__builtin_popcountll(ends));
    if (found >= max_lines - run.lines) {
      for (std::size_t skip = max_lines - run.lines; skip > 1; --skip) ends &= ends - 1;
      run.end = p + __builtin_ctzll(ends) + 1;
      run.lines = max_lines;
      break;
    }
    run.lines += found;
    if (ends != 0) run.end = p + (63 - __builtin_clzll(ends)) + 1;
    if (wrong != 0 || !whole) break;
    carry = cr >> 63;
    p += 64;
  }
  return run;
}

#if defined(__x86_64__) && defined(__GNUC__)
struct crlf_masks_avx2 : crlf_masks_portable {
  __attribute__((target("avx2"))) static void get(const char* p, std::uint64_t& cr, std::uint64_t& lf) {
    const __m256i vlf = _mm256_set1_epi8('\n');
    const __m256i vcr = _mm256_set1_epi8('\r');
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    cr = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, vcr))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, vcr)))) << 32;
    lf = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, vlf))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, vlf)))) << 32;
  }
};
__attribute__((target("avx2,popcnt,bmi"), flatten)) crlf_run scan_crlf_run_avx2(const char* p, const char* end,
                                                                                std::size_t max_lines) {
  return scan_crlf_run<crlf_masks_avx2>(p, end, max_lines);
}
inline crlf_run find_crlf_run(const char* p, const char* end, std::size_t max_lines) {
  return have_avx2 ? scan_crlf_run_avx2(p, end, max_lines) : scan_crlf_run<crlf_masks_portable>(p, end, max_lines);
}
#else
inline crlf_run find_crlf_run(const char* p, const char* end, std::size_t max_lines) {
  return scan_crlf_run<crlf_masks_portable>(p, end, max_lines);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"), flatten)) void find_line_ends_avx2(const char* data, std::size_t from, std::size_t end,
                                                                  std::uint64_t* words) {
  find_line_ends_with<crlf_masks_avx2>(data, from, end, words);
}
#endif

}  // namespace

void line_reader::find_line_ends(const char* data, std::size_t from, std::size_t end, std::uint64_t* words) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (have_avx2) return find_line_ends_avx2(data, from, end, words);
#endif
  find_line_ends_with<crlf_masks_portable>(data, from, end, words);
}

std::size_t line_reader::next_crlf_run(std::size_t max_lines, std::string_view& run) {
  if (fd_ < 0 || max_lines == 0) return 0;
  if (rest_pending_) skip_rest();
  // Line ends already found for next() lie ahead of the position; a run
  // takes lines from there, so the chunk is looked at afresh afterwards.
  const char* const base = buffer_.get();
  const crlf_run found = find_crlf_run(base + pos_, base + end_, max_lines);
  if (found.lines == 0) return 0;
  run = std::string_view(base + pos_, static_cast<std::size_t>(found.end - (base + pos_)));
  was_cut_ = false;
  // The last line of the run becomes the most recent line, as after next().
  const void* before_last = found.lines > 1 ? memrchr(run.data(), '\n', run.size() - 2) : nullptr;
  line_start_ = before_last ? static_cast<std::size_t>(static_cast<const char*>(before_last) + 1 - base) : pos_;
  pos_ = static_cast<std::size_t>(found.end - base);
  line_end_ = pos_ - 2;
  line_end_size_ = 2;
  word_ = pos_ / 64;
  ends_ = word_bits(word_);
  lines_read_ += static_cast<line_no>(found.lines);
  return found.lines;
}

bool line_reader::next(std::string_view& line) {
  if (!plain_) [[unlikely]] {
    if (fd_ < 0) return false;
    if (rest_pending_) skip_rest();
    was_cut_ = false;
    plain_ = true;
  }
  const char* base = buffer_.get();
  for (;;) {
    if (ends_ != 0) {
      const std::size_t stop = word_ * 64 + static_cast<std::size_t>(__builtin_ctzll(ends_));
      // Only an LF ends a line, as in Thunderbird; a CR right before it is
      // part of the line end, a CR anywhere else is text.
      const std::size_t text_end = stop > pos_ && base[stop - 1] == '\r' ? stop - 1 : stop;
      if (text_end - pos_ > max_line_) return start_cut(line);
      ends_ &= ends_ - 1;
      line_start_ = pos_;
      line = std::string_view(base + pos_, text_end - pos_);
      line_end_ = text_end;
      line_end_size_ = stop + 1 - text_end;
      pos_ = stop + 1;
      ++lines_read_;
      return true;
    }
    if ((word_ + 1) * 64 < end_) {
      ++word_;
      ends_ = word_bits(word_);
      continue;
    }
    // No line end in what is read: a line already too long to hold is not
    // read on into the buffer. A CR as the last byte read may yet be the
    // start of the line end.
    if (end_ - pos_ - (end_ > pos_ && base[end_ - 1] == '\r' ? 1 : 0) > max_line_) return start_cut(line);
    if (!eof_) {
      refill();
      base = buffer_.get();
      ends_ = word_bits(word_);
      continue;
    }
    if (pos_ < end_) {
      // The last line has no line end.
      line_start_ = pos_;
      line = std::string_view(base + pos_, end_ - pos_);
      line_end_ = end_;
      line_end_size_ = 0;
      pos_ = end_;
      ++lines_read_;
      return true;
    }
    return false;
  }
}

std::size_t line_reader::next_line_run(std::size_t max_lines, std::string_view& run) {
  if (fd_ < 0 || max_lines == 0) return 0;
  if (rest_pending_) skip_rest();
  // Whole lines from the position on, counted on the line-end bits already
  // found: no byte is looked at again.
  std::size_t w = pos_ / 64;
  std::uint64_t bits = word_bits(w);
  std::size_t lines = 0;
  std::size_t last_end = npos;  // the LF of the last line taken
  while (w * 64 < end_) {
    const std::size_t found = bits == 0 ? 0 : bit_count(bits);
    if (found >= max_lines - lines) {
      for (std::size_t skip = max_lines - lines; skip > 1; --skip) bits &= bits - 1;
      last_end = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
      lines = max_lines;
      break;
    }
    if (found > 0) last_end = w * 64 + (63 - static_cast<std::size_t>(__builtin_clzll(bits)));
    lines += found;
    ++w;
    bits = w * 64 < end_ ? line_ends_[w] : 0;
  }
  if (lines == 0) return 0;
  const char* const base = buffer_.get();
  run = std::string_view(base + pos_, last_end + 1 - pos_);
  was_cut_ = false;
  const void* before_last = lines > 1 ? memrchr(base + pos_, '\n', last_end - pos_) : nullptr;
  line_start_ = before_last ? static_cast<std::size_t>(static_cast<const char*>(before_last) + 1 - base) : pos_;
  pos_ = last_end + 1;
  line_end_ = last_end > line_start_ && base[last_end - 1] == '\r' ? last_end - 1 : last_end;
  line_end_size_ = pos_ - line_end_;
  word_ = pos_ / 64;
  ends_ = word_bits(word_);
  lines_read_ += static_cast<line_no>(lines);
  return lines;
}

bool line_reader::start_cut(std::string_view& line) {
  line_start_ = pos_;
  line = std::string_view(buffer_.get() + pos_, max_line_);
  rest_ = pos_ + max_line_;
  cut_length_ = max_line_;
  was_cut_ = rest_pending_ = true;
  plain_ = false;
  ++lines_read_;
  return true;
}

std::size_t line_reader::first_line_end(std::size_t from) const {
  std::size_t w = from / 64;
  std::uint64_t bits = line_ends_[w] & (~std::uint64_t{0} << (from % 64));
  for (;;) {
    // Bits past the data are clear in the last word read.
    if (bits != 0) return w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    if (++w * 64 >= end_) return npos;
    bits = line_ends_[w];
  }
}

bool line_reader::next_piece(std::string_view& piece) {
  if (!rest_pending_) return false;
  for (;;) {
    // A refill may move the buffer.
    char* const base = buffer_.get();
    if (rest_ < end_) {
      const std::size_t stop = first_line_end(rest_);
      if (stop != npos) {
        // A CR right before the LF belongs to the line end.
        const std::size_t upto = stop > rest_ && base[stop - 1] == '\r' ? stop - 1 : stop;
        if (upto > rest_) {
          piece = std::string_view(base + rest_, upto - rest_);
          cut_length_ += upto - rest_;
          rest_ = upto;
          return true;
        }
        end_cut_line(rest_);
        return false;
      }
      // A CR as the last byte read is held back: the next byte decides
      // whether it is text or the start of the line end.
      const std::size_t upto = !eof_ && base[end_ - 1] == '\r' ? end_ - 1 : end_;
      if (upto > rest_) {
        piece = std::string_view(base + rest_, upto - rest_);
        cut_length_ += upto - rest_;
        rest_ = upto;
        return true;
      }
    }
    if (eof_) {
      end_cut_line(end_);
      return false;
    }
    // Everything read past the kept start has been handed out: the next
    // block goes over it, so the buffer does not grow with the line. A CR
    // held back moves along in front of it.
    const bool held_cr = rest_ < end_;
    const std::size_t kept_end = line_start_ + max_line_;
    if (held_cr) buffer_[kept_end] = '\r';
    rest_ = kept_end;
    end_ = kept_end + (held_cr ? 1 : 0);
    refill();
  }
}

void line_reader::skip_rest() {
  std::string_view piece;
  while (next_piece(piece)) {
  }
}

void line_reader::end_cut_line(std::size_t at) {
  char* const base = buffer_.get();
  const std::size_t kept_end = line_start_ + max_line_;
  if (mark_ != npos && at > kept_end) {
    // A held message keeps only the start of the line: what follows moves
    // up to it, with its line-end bits found afresh.
    std::memmove(base + kept_end, base + at, end_ - at);
    end_ -= at - kept_end;
    at = kept_end;
    find_line_ends(base, kept_end & ~std::size_t{63}, end_, line_ends_.data());
  }
  // `at` is the LF, the CR of a CR LF (its LF is read), or the end.
  std::size_t ending = 0;
  if (at < end_) ending = buffer_[at] == '\r' ? 2 : 1;
  rest_pending_ = false;
  line_end_ = at;
  line_end_size_ = ending;
  pos_ = at + ending;
  word_ = pos_ / 64;
  ends_ = word_bits(word_);
}

void line_reader::mark() { mark_ = line_start_; }

void line_reader::mark_at(std::size_t offset) { mark_ += offset; }

void line_reader::unmark() { mark_ = npos; }

}  // namespace quorvane
