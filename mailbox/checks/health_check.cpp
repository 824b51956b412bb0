#include "mailbox/checks/health_check.h"
#include "mailbox/checks/index_carry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mailbox/io/line_reader.h"
#include "mailbox/model/msf_index.h"
#include "mailbox/model/scanner.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "mailbox/run/printable.h"

namespace quorvane {

namespace {

struct kind_info {
  finding_kind kind;
  const char* id;
};

const kind_info kinds[] = {
    {finding_kind::first_line_not_from, "first-line"},
    {finding_kind::nul_run, "nul-run"},
    {finding_kind::not_mail, "not-mail"},
    {finding_kind::glued_separator, "glued-separator"},
    {finding_kind::index_offset, "index-offset"},
    {finding_kind::index_extent, "index-extent"},
    {finding_kind::lone_cr, "lone-cr"},
    {finding_kind::mixed_line_ends, "mixed-line-ends"},
    {finding_kind::header_not_ended, "header-not-ended"},
    {finding_kind::no_header_fields, "no-headers"},
    {finding_kind::duplicate_status, "duplicate-status"},
    {finding_kind::bad_status, "bad-status"},
    {finding_kind::no_final_line_end, "no-final-line-end"},
    {finding_kind::body_from_line, "body-from"},
    {finding_kind::bare_separator, "bare-separator"},
    {finding_kind::large_folder, "large-folder"},
    {finding_kind::index_missing, "index-missing"},
    {finding_kind::index_damaged, "index-damaged"},
    {finding_kind::index_stale, "index-stale"},
    {finding_kind::index_only_state, "index-only-state"},
    {finding_kind::thunderbird_temp, "thunderbird-temp"},
    {finding_kind::restore_leftover, "restore-leftover"},
    {finding_kind::interrupted_rewrite, "interrupted-rewrite"},
    {finding_kind::old_originals, "old-originals"},
    {finding_kind::empty_sbd, "empty-sbd"},
    {finding_kind::orphan_msf, "orphan-msf"},
    {finding_kind::more_findings, "more"},
};

// Text taken from a file (a Message-ID, a file name) is data: no byte of
// it may end the line or steer a terminal.
std::string plain(std::string_view text, std::size_t max = 200) { return printable(text, max); }

bool is_from_line(std::string_view line) { return line.size() >= 5 && std::memcmp(line.data(), "From ", 5) == 0; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string byte_count(std::uint64_t bytes) {
  if (bytes >= (std::uint64_t{1} << 30)) return strf("%.1f GiB", static_cast<double>(bytes) / (1 << 30));
  if (bytes >= (std::uint64_t{1} << 20)) return strf("%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  if (bytes >= 1024) return strf("%.1f KiB", static_cast<double>(bytes) / 1024);
  return strf("%llu bytes", static_cast<unsigned long long>(bytes));
}

// Collects one folder's findings, counting those of a kind past the limit.
class finding_sink {
 public:
  finding_sink(check_result& result, const check_options& options, std::string folder, std::string file)
      : result_(result), options_(options), folder_(std::move(folder)), file_(std::move(file)) {}
  ~finding_sink() {
    release();
    for (const auto& [kind, n] : over_) {
      finding f;
      f.kind = finding_kind::more_findings;
      f.severity = severity_[kind];
      f.folder = folder_;
      f.file = file_;
      f.count = n;
      f.text = strf("%llu more of the kind %s, not listed one by one", static_cast<unsigned long long>(n),
                    finding_kind_id(kind));
      f.action = "see the listed ones";
      result_.findings.push_back(std::move(f));
    }
  }
  finding_sink(const finding_sink&) = delete;
  finding_sink& operator=(const finding_sink&) = delete;

  // The finding added, or null when it is only counted.
  finding* add(finding_kind kind, finding_severity severity, std::int64_t line, std::uint64_t offset, std::string text,
               std::string action, std::uint64_t length = 0, std::uint64_t count = 1) {
    if (++seen_[kind] > options_.max_per_kind) {
      ++over_[kind];
      severity_[kind] = severity;
      return nullptr;
    }
    finding f;
    f.kind = kind;
    f.severity = severity;
    f.folder = folder_;
    f.file = file_;
    f.line = line;
    f.offset = offset;
    f.length = length;
    f.count = count;
    f.text = std::move(text);
    f.action = std::move(action);
    std::vector<finding>& to = holding_ ? held_ : result_.findings;
    to.push_back(std::move(f));
    return &to.back();
  }

  // Until release() or drop(), findings are held back: whether a file is
  // mail at all is known only after its first lines.
  void hold() { holding_ = true; }
  void release() {
    if (!holding_) return;
    holding_ = false;
    for (finding& f : held_) result_.findings.push_back(std::move(f));
    held_.clear();
  }
  // Forgets everything found so far in this file.
  void drop() {
    holding_ = false;
    held_.clear();
    seen_.clear();
    over_.clear();
    severity_.clear();
  }

 private:
  check_result& result_;
  const check_options& options_;
  std::string folder_, file_;
  std::map<finding_kind, std::size_t> seen_;
  std::map<finding_kind, std::uint64_t> over_;
  std::map<finding_kind, finding_severity> severity_;
  bool holding_ = false;
  std::vector<finding> held_;
};

// The first NUL or CR at or after `i`, or n. Most lines hold neither, so
// 16 bytes are tested at once where the processor allows. Whether a space
// was among the bytes passed over goes into `space` (a separator line has
// one; a line of base64 has none).
std::size_t find_nul_or_cr(const char* p, std::size_t n, std::size_t i, bool& space) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i blank = _mm_set1_epi8(' ');
  __m128i spaces = _mm_setzero_si128();
  const auto special = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    spaces = _mm_or_si128(spaces, _mm_cmpeq_epi8(v, blank));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, cr))));
  };
  const auto found = [&](std::size_t at) {
    if (_mm_movemask_epi8(spaces) != 0) space = true;
    return at;
  };
  for (; i + 16 <= n; i += 16)
    if (const unsigned mask = special(i); mask != 0) return found(i + static_cast<std::size_t>(__builtin_ctz(mask)));
  // The last bytes: one load that ends with the line, less what was tested.
  if (i < n && n >= 16) {
    const unsigned mask = special(n - 16) >> (16 - (n - i));
    return found(mask == 0 ? n : i + static_cast<std::size_t>(__builtin_ctz(mask)));
  }
  found(i);
#endif
  for (; i < n; ++i) {
    if (p[i] == '\0' || p[i] == '\r') return i;
    if (p[i] == ' ') space = true;
  }
  return n;
}

// Whether `line` begins as a header field: a name of printable ASCII
// other than ':', then ':', within its first 32 bytes. Only the line after
// such a one can hold a separator that Thunderbird's look-ahead would
// take, so only there is a "From " looked for in the middle of a line.
bool starts_as_header(std::string_view line) {
  const std::size_t n = line.size() < 32 ? line.size() : 32;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == ':') return i > 0;
    if (c < 33 || c > 126) return false;
  }
  return false;
}

// Whether `text` (from a "From " on) has the shape of a separator line as
// mbox writers make it: a sender (or "-") and a date with a weekday, a
// month and a time, "From - Mon Jan 07 10:00:00 2019". Only such text in
// the middle of a line is taken for a message glued onto the one before;
// a sentence with "From " in it is not.
bool separator_shaped(std::string_view text) {
  static const char* const days[] = {"Mon ", "Tue ", "Wed ", "Thu ", "Fri ", "Sat ", "Sun "};
  static const char* const months[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                       "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};
  text = text.substr(0, 200);
  std::size_t at = 5;
  const std::size_t sender = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\t') ++at;
  if (at == sender || at >= text.size()) return false;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  const std::string_view date = text.substr(at);
  if (date.size() < 4 ||
      std::none_of(std::begin(days), std::end(days), [&](const char* d) { return date.substr(0, 4) == d; }))
    return false;
  if (std::none_of(std::begin(months), std::end(months),
                   [&](const char* m) { return date.find(m) != std::string_view::npos; }))
    return false;
  for (std::size_t i = 0; i + 5 <= date.size(); ++i) {
    const auto digit = [&](std::size_t k) { return date[i + k] >= '0' && date[i + k] <= '9'; };
    if (digit(0) && digit(1) && date[i + 2] == ':' && digit(3) && digit(4)) return true;
  }
  return false;
}

// A header field line: a name of printable ASCII other than ':', then ':'.
bool is_header_field(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == ':') return i > 0;
    if (c < 33 || c > 126) return false;
  }
  return false;
}

// What a file beginning with `start` is, when its first bytes say so;
// null for anything else. No mail folder begins with any of these.
const char* binary_signature(std::string_view start) {
  static const struct {
    std::string_view magic;
    std::size_t at;
    const char* what;
  } known[] = {
      {std::string_view("\xFF\xD8\xFF", 3), 0, "a JPEG image"},
      {std::string_view("\x89PNG\r\n\x1A\n", 8), 0, "a PNG image"},
      {"GIF87a", 0, "a GIF image"},
      {"GIF89a", 0, "a GIF image"},
      {std::string_view("PK\x03\x04", 4), 0, "a ZIP archive"},
      {std::string_view("PK\x05\x06", 4), 0, "a ZIP archive"},
      {std::string_view("PK\x07\x08", 4), 0, "a ZIP archive"},
      {"%PDF-", 0, "a PDF document"},
      {std::string_view("\x1F\x8B", 2), 0, "a gzip file"},
      {"BZh", 0, "a bzip2 file"},
      {std::string_view("\xFD"
                        "7zXZ\x00",
                        6),
       0, "an xz file"},
      {std::string_view("7z\xBC\xAF\x27\x1C", 6), 0, "a 7-Zip archive"},
      {std::string_view("Rar!\x1A\x07", 6), 0, "a RAR archive"},
      {std::string_view("\x28\xB5\x2F\xFD", 4), 0, "a zstd file"},
      {std::string_view("SQLite format 3\x00", 16), 0, "an SQLite database"},
      {std::string_view("\x7F"
                        "ELF",
                        4),
       0, "a program (ELF)"},
      {std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), 0, "an Office document (OLE)"},
      {std::string_view("II*\x00", 4), 0, "a TIFF image"},
      {std::string_view("MM\x00*", 4), 0, "a TIFF image"},
      {"RIFF", 0, "a RIFF file (WAV, AVI, WebP)"},
      {"OggS", 0, "an Ogg file"},
      {"ID3", 0, "an MP3 file"},
      {"ftyp", 4, "an MP4 or QuickTime file"},
  };
  for (const auto& k : known)
    if (start.size() >= k.at + k.magic.size() && start.substr(k.at, k.magic.size()) == k.magic) return k.what;
  return nullptr;
}

// A control byte that no text holds (tab, line ends, form feed and the
// escape of ISO-2022 text are text; NUL is counted apart).
bool is_binary_control(unsigned char c) {
  return (c < 0x20 && c != 0 && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r' && c != 0x1B) ||
         c == 0x7F;
}

// One pass over a folder file: message boundaries as Thunderbird draws
// them (the scanner's rule), and per line its bytes and line end. Its
// first lines also tell whether the file holds mail at all: until that is
// known, what is found is held back, and a file that is no mail gets one
// finding for all of it.
class folder_checker {
 public:
  folder_checker(finding_sink& sink, const check_options& options) : sink_(sink), options_(options) {}

  // False when `keep_going` stopped it before the end of the file.
  bool run(line_reader& in, const std::function<bool()>& keep_going);

  std::uint64_t size() const { return offset_; }
  struct message_start {
    std::uint64_t offset;
    std::uint64_t from_length;  // of its "From " line, line end included
    std::int64_t line;
  };
  const std::vector<message_start>& starts() const { return starts_; }

  // Byte offsets (ascending) whose line is wanted: where an index places
  // its messages. line_of() answers for them after the run; 0 when the
  // file is shorter.
  void want_lines(std::vector<std::uint64_t> offsets) {
    wanted_ = std::move(offsets);
    next_wanted_ = wanted_.empty() ? std::numeric_limits<std::uint64_t>::max() : wanted_.front();
  }
  std::int64_t line_of(std::uint64_t offset) const {
    const auto at = std::lower_bound(wanted_.begin(), wanted_.end(), offset);
    if (at == wanted_.end() || *at != offset) return 0;
    const auto i = static_cast<std::size_t>(at - wanted_.begin());
    return i < wanted_line_.size() ? wanted_line_[i] : 0;
  }

  // Whether the file turned out to hold no mail (the finding is made).
  bool not_mail() const { return not_mail_; }

 private:
  // A line of the look-ahead after a candidate "From " line, kept so that
  // it can be read as a header line once the candidate is a separator.
  struct held_line {
    std::int64_t number;
    std::uint64_t offset;
    std::string start;  // its first bytes, enough for a field name and a status value
    bool ended;
    bool cut;
  };
  // A "From " within a line, after NUL bytes or glued onto text, waiting
  // for the lines after it to tell whether Thunderbird would take it for a
  // separator at the start of a line.
  struct glued_candidate {
    std::int64_t line;
    std::uint64_t offset;
    std::uint64_t column;
    bool after_nuls;
    bool in_header;
    int headers;
  };

  void check_bytes(const char* p, std::size_t n, std::uint64_t base);
  void end_nul_run();
  void start_message(std::int64_t number, std::uint64_t offset, std::uint64_t from_length, std::string_view line);
  void close_message();
  void header_line(std::int64_t number, std::uint64_t offset, std::string_view line, bool ended, bool cut);
  void split_at_candidate();
  void look_ahead_glued(std::string_view line, bool ended, bool cut);
  void glued_mid_line(std::string_view previous);
  void report_glued(const glued_candidate& c);
  // What the first bytes say about the file; true while it is not yet known.
  void sniff(std::string_view line, std::string_view line_end, std::uint64_t end);
  void decide(bool mail);
  // Without a "From " line: nothing but NULs and blanks (what a crash
  // leaves of a folder), or header fields in text.
  bool mail_by_bytes() const { return text_bytes_ == 0 || (saw_header_ && control_bytes_ * 20 <= non_nul_bytes_); }

  finding_sink& sink_;
  const check_options& options_;
  std::uint64_t offset_ = 0;
  std::int64_t number_ = 0;

  // Byte checks.
  bool nul_open_ = false;
  std::int64_t nul_line_ = 0;
  std::uint64_t nul_start_ = 0, nul_length_ = 0;
  std::uint64_t lone_crs_ = 0;
  std::int64_t first_cr_line_ = 0;
  std::uint64_t first_cr_offset_ = 0;
  std::int64_t current_line_ = 0;
  std::uint64_t line_start_ = 0;
  // The "From " within the current line, if any: the last one counts.
  bool glued_here_ = false;
  bool space_in_line_ = false;  // of its held start
  glued_candidate glued_{};
  std::vector<glued_candidate> glued_pending_;
  // The line before the current one, kept in the reader's buffer when it
  // may hold a separator glued onto text (not one with a "From " after NUL
  // bytes: that one is found already).
  struct previous_line {
    bool held = false;
    std::size_t length = 0;
    std::int64_t number = 0;
    std::uint64_t start = 0;
    bool in_header = false;
  } previous_;

  // Line ends.
  std::uint64_t crlf_lines_ = 0, lf_lines_ = 0;
  std::int64_t first_crlf_line_ = 0, first_lf_line_ = 0;
  std::uint64_t first_crlf_offset_ = 0, first_lf_offset_ = 0;

  // Structure.
  enum { before_first, in_header, in_body } place_ = before_first;
  bool in_message_ = false;
  std::int64_t message_line_ = 0;
  std::uint64_t message_offset_ = 0;
  int header_fields_ = 0;
  int status_lines_ = 0;
  bool header_reported_ = false;
  bool pending_ = false;
  std::int64_t candidate_line_ = 0;
  std::uint64_t candidate_offset_ = 0, candidate_length_ = 0;
  std::string candidate_text_;
  int candidate_headers_ = 0;
  std::vector<held_line> held_;
  std::vector<message_start> starts_;

  // Lines wanted by offset.
  std::vector<std::uint64_t> wanted_;
  std::vector<std::int64_t> wanted_line_;
  std::uint64_t next_wanted_ = std::numeric_limits<std::uint64_t>::max();

  // Whether the file is mail: known at once for a file that begins with a
  // "From " line, else after the first bytes.
  bool sniffing_ = true;
  bool not_mail_ = false;
  static constexpr std::size_t signature_bytes = 32;
  std::string first_bytes_;
  bool signature_checked_ = false;
  const char* signature_ = nullptr;
  bool saw_header_ = false;
  std::uint64_t text_bytes_ = 0;     // neither NUL nor blank nor a line end
  std::uint64_t non_nul_bytes_ = 0;  // of the lines' held starts
  std::uint64_t control_bytes_ = 0;  // of those, controls no text holds
};

void folder_checker::end_nul_run() {
  if (!nul_open_) return;
  nul_open_ = false;
  sink_.add(finding_kind::nul_run, finding_severity::error, nul_line_, nul_start_,
            strf("%llu NUL bytes from byte %llu on (what a crash while a message was written leaves behind)",
                 static_cast<unsigned long long>(nul_length_), static_cast<unsigned long long>(nul_start_)),
            "remove the NUL bytes; the messages around them stay readable", nul_length_);
}

void folder_checker::check_bytes(const char* p, std::size_t n, std::uint64_t base) {
  std::size_t i = 0;
  // A "From " right after a NUL run: crash damage ran into the next
  // message's separator.
  const auto after_nuls = [&](std::size_t at) {
    if (at + 5 <= n && std::memcmp(p + at, "From ", 5) == 0) {
      glued_here_ = true;
      glued_ = {current_line_, base + at, base + at - line_start_, true, false, 0};
    }
  };
  if (nul_open_) {
    while (i < n && p[i] == '\0') ++i;
    nul_length_ += i;
    if (i < n) {
      end_nul_run();
      after_nuls(i);
    }
  }
  while (i < n) {
    i = find_nul_or_cr(p, n, i, space_in_line_);
    if (i == n) break;
    if (p[i] == '\r') {
      if (lone_crs_++ == 0) {
        first_cr_line_ = current_line_;
        first_cr_offset_ = base + i;
      }
      ++i;
      continue;
    }
    nul_open_ = true;
    nul_line_ = current_line_;
    nul_start_ = base + i;
    std::size_t j = i;
    while (j < n && p[j] == '\0') ++j;
    nul_length_ = j - i;
    if (j < n) {
      end_nul_run();
      after_nuls(j);
    }
    i = j;
  }
}

void folder_checker::start_message(std::int64_t number, std::uint64_t offset, std::uint64_t from_length,
                                   std::string_view line) {
  close_message();
  in_message_ = true;
  place_ = in_header;
  message_line_ = number;
  message_offset_ = offset;
  header_fields_ = 0;
  status_lines_ = 0;
  header_reported_ = false;
  starts_.push_back({offset, from_length, number});
  // Thunderbird writes "From - " and the date; a line without any date
  // (no digit at all) was written by something else, or damaged.
  const std::string_view rest = line.substr(5);
  if (std::none_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    sink_.add(finding_kind::bare_separator, finding_severity::note, number, offset,
              "separator line \"" + plain(line, 60) + "\" has no sender and date",
              "none needed for Thunderbird; other mbox readers may not take it for a separator");
}

void folder_checker::close_message() {
  if (!in_message_) return;
  in_message_ = false;
  if (header_reported_) return;
  if (header_fields_ == 0)
    sink_.add(finding_kind::no_header_fields, finding_severity::warning, message_line_, message_offset_,
              "message without a single header field",
              "check the message in Thunderbird; it shows no sender, date or subject");
  else if (place_ == in_header)
    sink_.add(finding_kind::header_not_ended, finding_severity::warning, message_line_, message_offset_,
              "message ends inside its header block: no empty line ends it",
              "check the message in Thunderbird; its body, if any, is read as header lines");
}

void folder_checker::header_line(std::int64_t number, std::uint64_t offset, std::string_view line, bool ended,
                                 bool cut) {
  if (line.empty()) {
    place_ = in_body;
    if (header_fields_ == 0 && !header_reported_) {
      header_reported_ = true;
      sink_.add(finding_kind::no_header_fields, finding_severity::warning, message_line_, message_offset_,
                "message without a single header field",
                "check the message in Thunderbird; it shows no sender, date or subject");
    }
    return;
  }
  if (header_fields_ > 0 && is_blank(line.front())) return;  // a folded field goes on
  if (is_from_line(line)) return;                            // Thunderbird takes it as a header line
  if (!looks_like_header(line, ended, cut)) {
    place_ = in_body;
    header_reported_ = true;
    if (header_fields_ == 0)
      sink_.add(finding_kind::no_header_fields, finding_severity::warning, message_line_, message_offset_,
                "message without a single header field: its first line is text",
                "check the message in Thunderbird; it shows no sender, date or subject");
    else
      sink_.add(finding_kind::header_not_ended, finding_severity::warning, number, offset,
                "header block not ended by an empty line: this line is neither a header field nor its continuation",
                "check the message in Thunderbird; the lines up to the first empty line are read as headers");
    return;
  }
  ++header_fields_;
  constexpr std::string_view status_name = "X-Mozilla-Status:";
  if (line.substr(0, status_name.size()) != status_name) return;
  if (++status_lines_ == 2)
    sink_.add(finding_kind::duplicate_status, finding_severity::warning, number, offset,
              "X-Mozilla-Status appears more than once in one header block",
              "none needed now; a rewrite keeps the first, as Thunderbird reads it");
  std::string_view value = line.substr(status_name.size());
  while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
  const bool four_hex = value.size() == 4 && std::all_of(value.begin(), value.end(), [](char c) {
                          return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                        });
  if (!four_hex)
    sink_.add(finding_kind::bad_status, finding_severity::warning, number, offset,
              "X-Mozilla-Status value \"" + plain(value, 40) + "\" is not 4 hex digits",
              "Thunderbird reads the flags wrong; mark the message in Thunderbird again (read, starred) to rewrite it");
}

void folder_checker::split_at_candidate() {
  pending_ = false;
  start_message(candidate_line_, candidate_offset_, candidate_length_, candidate_text_);
  for (const held_line& h : held_) header_line(h.number, h.offset, h.start, h.ended, h.cut);
  held_.clear();
}

void folder_checker::look_ahead_glued(std::string_view line, bool ended, bool cut) {
  for (auto it = glued_pending_.begin(); it != glued_pending_.end();) {
    const bool continuation = it->headers == 1 && !line.empty() && is_blank(line.front());
    if (continuation || looks_like_header(line, ended, cut)) {
      if (!continuation && ++it->headers == 2) {
        report_glued(*it);
        it = glued_pending_.erase(it);
      } else {
        ++it;
      }
      continue;
    }
    it = glued_pending_.erase(it);  // body text after all
  }
}

void folder_checker::glued_mid_line(std::string_view text) {
  for (std::size_t at = text.rfind("From "); at != std::string_view::npos && at > 0; at = text.rfind("From ", at - 1)) {
    // A byte-order mark before the file's first line is a fault of its
    // own (the first line is no "From " line), not a message glued on.
    if (previous_.number == 1 && at == 3 && text.substr(0, 3) == "\xEF\xBB\xBF") return;
    if (text[at - 1] == '\0' || !separator_shaped(text.substr(at))) continue;
    // The line after it is its first header line.
    glued_pending_.push_back({previous_.number, previous_.start + at, at, false, previous_.in_header, 1});
    return;
  }
}

void folder_checker::report_glued(const glued_candidate& c) {
  finding* f = sink_.add(
      finding_kind::glued_separator, finding_severity::error, c.line, c.offset,
      c.after_nuls ? "a message's \"From \" line follows NUL bytes in its line instead of starting one: Thunderbird "
                     "shows that message as part of the one before"
                   : "a message's \"From \" line begins in the middle of this line, after a message cut short: "
                     "Thunderbird shows that message as part of the one before",
      "end the line before the \"From \" (quorvane-cli repair does); the message is then separate again");
  if (f == nullptr) return;
  f->column = c.column;
  f->in_header_block = c.in_header;
}

void folder_checker::sniff(std::string_view line, std::string_view line_end, std::uint64_t end) {
  // The file's first bytes, across line ends (a PNG's signature holds two).
  if (first_bytes_.size() < signature_bytes) {
    first_bytes_.append(line.substr(0, signature_bytes - first_bytes_.size()));
    first_bytes_.append(line_end.substr(0, signature_bytes - first_bytes_.size()));
  }
  const bool from_line = is_from_line(line);
  if (!signature_checked_ && (first_bytes_.size() >= signature_bytes || from_line || end >= options_.mail_sniff)) {
    signature_checked_ = true;
    signature_ = binary_signature(first_bytes_);
    if (signature_ != nullptr) {
      decide(false);
      return;
    }
  }
  if (from_line) {
    decide(true);
    return;
  }
  if (!saw_header_ && is_header_field(line)) saw_header_ = true;
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) continue;
    ++non_nul_bytes_;
    if (c != ' ' && c != '\t' && c != '\r') ++text_bytes_;
    if (is_binary_control(c)) ++control_bytes_;
  }
  if (end >= options_.mail_sniff) decide(mail_by_bytes());
}

void folder_checker::decide(bool mail) {
  sniffing_ = false;
  if (mail) {
    sink_.release();
    return;
  }
  not_mail_ = true;
  sink_.drop();
  const std::string window = byte_count(options_.mail_sniff);
  std::string why;
  if (signature_ != nullptr)
    why = std::string("it begins as ") + signature_ + " does";
  else if (!saw_header_)
    why = "its first " + window + " hold no \"From \" line and no header field";
  else
    why = strf("its first %s hold no \"From \" line, and %llu of their %llu bytes are control bytes no text holds",
               window.c_str(), static_cast<unsigned long long>(control_bytes_),
               static_cast<unsigned long long>(non_nul_bytes_));
  sink_.add(finding_kind::not_mail, finding_severity::error, 0, 0, "this file holds no mail: " + why,
            "move it out of the mail folders if it does not belong there (Thunderbird lists it as a folder); "
            "quorvane-cli repair leaves it as it is");
}

bool folder_checker::run(line_reader& in, const std::function<bool()>& keep_going) {
  std::string_view line;
  bool last_ended = true;
  std::size_t want = 0;
  while (in.next(line)) {
    const std::int64_t number = ++number_;
    if ((number & 255) == 0 && keep_going && !keep_going()) return false;
    const std::uint64_t start = offset_;
    current_line_ = number;
    line_start_ = start;
    glued_here_ = false;
    space_in_line_ = false;
    const bool cut = in.cut();
    check_bytes(line.data(), line.size(), start);
    if (cut) {
      // Only the start of a long line is held; its rest is read piece by
      // piece for the byte checks, and nothing else looks at it.
      std::uint64_t at = start + line.size();
      std::string_view piece;
      while (in.next_piece(piece)) {
        check_bytes(piece.data(), piece.size(), at);
        at += piece.size();
      }
    }
    end_nul_run();
    const std::string_view end = in.line_end();
    offset_ = start + in.line_length() + end.size();
    last_ended = !end.empty();
    if (end.size() == 2) {
      if (crlf_lines_++ == 0) {
        first_crlf_line_ = number;
        first_crlf_offset_ = start;
      }
    } else if (end.size() == 1) {
      if (lf_lines_++ == 0) {
        first_lf_line_ = number;
        first_lf_offset_ = start;
      }
    }
    if (offset_ > next_wanted_) {
      for (; want < wanted_.size() && wanted_[want] < offset_; ++want) wanted_line_.push_back(number);
      next_wanted_ = want < wanted_.size() ? wanted_[want] : std::numeric_limits<std::uint64_t>::max();
    }
    if (sniffing_) {
      sniff(line, end, offset_);
      if (not_mail_) return true;
    }

    if (number == 1 && !is_from_line(line))
      sink_.add(finding_kind::first_line_not_from, finding_severity::error, 1, 0,
                "the file does not begin with a \"From \" line; Thunderbird 128 and later show none of its messages",
                "put a \"From - \" line with a date before the first line (or remove what stands before the first "
                "message)");

    if (!glued_pending_.empty()) look_ahead_glued(line, end.empty(), cut);
    // In a header block, or in the look-ahead of a "From " line that may
    // start one: there the separator would be a header line even at the
    // start of its line.
    if (glued_here_) {
      glued_.in_header = place_ == in_header || pending_;
      glued_pending_.push_back(glued_);
    }
    // A separator in the middle of the line before, after a message cut
    // short, is looked for only where a header line follows it.
    if (previous_.held && starts_as_header(line)) glued_mid_line(std::string_view(in.mark_base(), previous_.length));
    // A line that may hold such a separator stays readable while the next
    // one is looked at: one with a space (a separator with a date holds
    // some; base64 none), longer than any text and separator together.
    if (space_in_line_ && line.size() > 22 && !cut && !glued_here_) {
      in.mark();
      previous_ = {true, line.size(), number, start, place_ == in_header || pending_};
    } else if (previous_.held) {
      in.unmark();
      previous_.held = false;
    }

    if (pending_) {
      const bool continuation = candidate_headers_ == 1 && !line.empty() && is_blank(line.front());
      if (continuation || looks_like_header(line, end.empty(), cut)) {
        held_.push_back({number, start, std::string(line.substr(0, 256)), end.empty(), cut});
        if (!continuation && ++candidate_headers_ == 2) split_at_candidate();
        continue;
      }
      // Body text after all: Thunderbird keeps the "From " line in the
      // message above, where other mbox readers would start a new one.
      pending_ = false;
      held_.clear();
      if (in_message_)
        sink_.add(finding_kind::body_from_line, finding_severity::note, candidate_line_, candidate_offset_,
                  "a body line begins with \"From \"; Thunderbird keeps it in the message, other mbox readers "
                  "would start a new message here",
                  "none needed for Thunderbird; before using the file elsewhere, quote it as \">From \"");
    }
    if (is_from_line(line)) {
      const std::uint64_t from_length = offset_ - start;
      if (number == 1) {
        start_message(number, start, from_length, line);
        continue;
      }
      if (place_ != in_header) {
        pending_ = true;
        candidate_line_ = number;
        candidate_offset_ = start;
        candidate_length_ = from_length;
        candidate_text_.assign(line.substr(0, 256));
        candidate_headers_ = 0;
        continue;
      }
    }
    if (place_ == in_header) header_line(number, start, line, end.empty(), cut);
  }
  end_nul_run();
  if (sniffing_) {
    signature_ = signature_checked_ ? signature_ : binary_signature(first_bytes_);
    decide(signature_ == nullptr && mail_by_bytes());
    if (not_mail_) return true;
  }
  // A candidate still waiting at the end had nothing against it, which
  // Thunderbird takes as a separator; a "From " glued onto a line only
  // after NUL bytes or with a header line after it.
  for (const glued_candidate& c : glued_pending_)
    if (c.after_nuls || c.headers > 0) report_glued(c);
  glued_pending_.clear();
  if (pending_) split_at_candidate();
  close_message();

  if (number_ > 0 && !last_ended)
    sink_.add(finding_kind::no_final_line_end, finding_severity::warning, number_, offset_,
              "the last line has no line end; Thunderbird's next message would be glued onto it",
              "add a line end at the end of the file");
  if (lone_crs_ > 0)
    sink_.add(finding_kind::lone_cr, finding_severity::warning, first_cr_line_, first_cr_offset_,
              strf("CR bytes not followed by LF: %llu (the first here); Thunderbird starts no line at them",
                   static_cast<unsigned long long>(lone_crs_)),
              "leave them: a rewrite must keep them as they are, not turn them into line ends", 0, lone_crs_);
  if (crlf_lines_ > 0 && lf_lines_ > 0) {
    const bool lf_fewer = lf_lines_ <= crlf_lines_;
    sink_.add(finding_kind::mixed_line_ends, finding_severity::warning, lf_fewer ? first_lf_line_ : first_crlf_line_,
              lf_fewer ? first_lf_offset_ : first_crlf_offset_,
              strf("mixed line ends: %llu lines end in CR LF, %llu in LF alone (the first of the fewer here)",
                   static_cast<unsigned long long>(crlf_lines_), static_cast<unsigned long long>(lf_lines_)),
              "none needed for Thunderbird; a rewrite with --line-ends crlf makes them all CR LF", 0,
              lf_fewer ? lf_lines_ : crlf_lines_);
  }
  return true;
}

void check_index_against(file_system& fs, const std::string& path, const index_check& check,
                         const folder_checker& checker, finding_sink& sink) {
  const std::string repair = "let Thunderbird rebuild it: quorvane-cli cleanup-msf on this folder";
  switch (check.state) {
    case index_state::missing:
      if (check.empty_file) {
        // There is an index, with nothing in it: a crash before it was written.
        sink.add(finding_kind::index_damaged, finding_severity::note, 0, 0,
                 "the index (.msf) is empty (0 bytes): nothing in it can be read",
                 "none needed; Thunderbird rebuilds it");
        return;
      }
      sink.add(finding_kind::index_missing, finding_severity::note, 0, 0,
               "no index (.msf); Thunderbird builds one when the folder is opened",
               "none needed; flags kept only in an index are not in this folder");
      return;
    case index_state::damaged:
      sink.add(finding_kind::index_damaged, finding_severity::note, 0, 0,
               "the index (.msf) cannot be read: " + plain(check.reason), "none needed; Thunderbird rebuilds it");
      return;
    case index_state::stale:
      sink.add(finding_kind::index_stale, finding_severity::note, 0, 0,
               "the index (.msf) describes another state of the file: " + plain(check.reason),
               "none needed; Thunderbird rebuilds it (flags kept only in the index are lost then)");
      return;
    case index_state::valid:
      break;
  }
  const auto& starts = checker.starts();
  std::unordered_map<std::uint64_t, std::size_t> at;
  for (std::size_t i = 0; i < starts.size(); ++i) at.emplace(starts[i].offset, i);
  std::set<std::uint64_t> listed;
  bool disagree = false;
  for (const msf_message& m : check.index.messages) {
    listed.insert(m.offset);
    const std::string id = m.message_id.empty() ? std::string() : " <" + plain(m.message_id, 100) + ">";
    const auto found = at.find(m.offset);
    if (found == at.end()) {
      disagree = true;
      // The line the offset falls in, where the index points into a message.
      sink.add(finding_kind::index_offset, finding_severity::error, checker.line_of(m.offset), m.offset,
               strf("the index places message %llu%s at byte %llu, where no message starts; Thunderbird reports a "
                    "read error for it",
                    static_cast<unsigned long long>(m.key), id.c_str(), static_cast<unsigned long long>(m.offset)),
               repair);
      continue;
    }
    const std::size_t i = found->second;
    const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1].offset : checker.size();
    const std::uint64_t end = m.offset + starts[i].from_length + m.size;
    if (m.size > 0 && end > next) {
      disagree = true;
      sink.add(finding_kind::index_extent, finding_severity::error, starts[i].line, m.offset,
               strf("the index and the file disagree on message %llu%s at byte %llu: the index gives it %llu bytes, "
                    "the file %llu",
                    static_cast<unsigned long long>(m.key), id.c_str(), static_cast<unsigned long long>(m.offset),
                    static_cast<unsigned long long>(m.size),
                    static_cast<unsigned long long>(next - m.offset - starts[i].from_length)),
               repair, m.size + starts[i].from_length);
    }
  }
  if (disagree) return;
  std::uint64_t unlisted = 0;
  const folder_checker::message_start* first = nullptr;
  for (const auto& s : starts)
    if (listed.count(s.offset) == 0 && unlisted++ == 0) first = &s;
  if (unlisted > 0)
    sink.add(finding_kind::index_only_state, finding_severity::note, 0, first->offset,
             strf("messages of the file that the index no longer lists: %llu (deleted or moved in Thunderbird, not "
                  "yet compacted; the first at byte %llu)",
                  static_cast<unsigned long long>(unlisted), static_cast<unsigned long long>(first->offset)),
             "quorvane-cli cleanup-msf carries this into the file before the index goes (--dry-run shows it)", 0,
             unlisted);
  else if (!index_adds_nothing(fs, path, check.index))
    // Only header blocks are read for this, where the index says each
    // message starts; the full comparison is cleanup-msf --dry-run's.
    sink.add(finding_kind::index_only_state, finding_severity::note, 0, 0,
             "the index may hold flags or tags that the folder file does not (messages without status lines, tags "
             "beyond what X-Mozilla-Keys holds)",
             "quorvane-cli cleanup-msf carries them into the file before the index goes (--dry-run shows them)");
}

std::string parent_dir(const std::string& path) {
  const std::string p = without_trailing_slashes(path);
  const std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : p.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

std::string folder_label(const mbox_folder& folder) {
  std::string out;
  for (const mbox_folder* f = &folder; f != nullptr && f->parent != nullptr; f = f->parent)
    out = f->name + (out.empty() ? "" : "/" + out);
  return out;
}

const char* finding_kind_id(finding_kind kind) {
  for (const kind_info& k : kinds)
    if (k.kind == kind) return k.id;
  return "unknown";
}

const char* finding_severity_name(finding_severity severity) {
  switch (severity) {
    case finding_severity::error:
      return "error";
    case finding_severity::warning:
      return "warning";
    case finding_severity::note:
      break;
  }
  return "note";
}

const std::vector<finding_kind>& all_finding_kinds() {
  static const std::vector<finding_kind> all = [] {
    std::vector<finding_kind> out;
    for (const kind_info& k : kinds) out.push_back(k.kind);
    return out;
  }();
  return all;
}

int check_result::count(finding_severity severity) const {
  return static_cast<int>(
      std::count_if(findings.begin(), findings.end(), [severity](const finding& f) { return f.severity == severity; }));
}

namespace {

// One folder file, read with `in`: a run over many folders reads them all
// with one reader, whose buffer costs more to make than a small folder to
// read.
void check_file_with(line_reader& in, file_system& fs, const std::string& path, const std::string& folder,
                     const check_options& options, check_result& result, const std::function<bool()>& keep_going) {
  finding_sink sink(result, options, folder, path);
  if (!in.open(path)) throw io_error("Cannot read", path, errno);
  // The index is read first: the lines where it places its messages are
  // found on the way through the file.
  const index_check index = check_index(fs, path, options.index_leeway);
  folder_checker checker(sink, options);
  if (index.state == index_state::valid) {
    std::vector<std::uint64_t> offsets;
    offsets.reserve(index.index.messages.size());
    for (const msf_message& m : index.index.messages) offsets.push_back(m.offset);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    checker.want_lines(std::move(offsets));
  }
  sink.hold();
  bool whole = false;
  try {
    whole = checker.run(in, keep_going);
  } catch (...) {
    in.close();
    throw;
  }
  in.close();
  if (!whole) {
    // What was found so far stands; nothing is said about the rest.
    result.complete = false;
    return;
  }
  ++result.folders;
  result.bytes += checker.size();
  // A file that holds no mail has its one finding: nothing else about it
  // (its size, an index) means anything.
  if (checker.not_mail()) return;
  if (checker.size() > options.large_folder)
    sink.add(finding_kind::large_folder, finding_severity::note, 0, 0,
             "the folder file holds " + byte_count(checker.size()) + ", more than " + byte_count(options.large_folder),
             "Thunderbird warns that such a folder is full, and older versions and some backup tools cannot "
             "handle such files; split cuts it into folders of at most 3.5 GiB, between messages");
  check_index_against(fs, path, index, checker, sink);
}

}  // namespace

void check_folder_file(file_system& fs, const std::string& path, const std::string& folder,
                       const check_options& options, check_result& result, const std::function<bool()>& keep_going) {
  line_reader in(fs);
  check_file_with(in, fs, path, folder, options, result, keep_going);
}

void check_leftovers(file_system& fs, const std::string& directory, const std::string& folder,
                     const check_options& options, check_result& result) {
  std::vector<dir_entry> entries;
  if (!fs.list_dir(directory, entries)) return;
  std::set<std::string> names;
  for (const dir_entry& e : entries) names.insert(e.name);
  for (const dir_entry& e : entries) {
    const std::string path = directory + "/" + e.name;
    finding_sink sink(result, options, folder, path);
    if (!e.is_dir && e.name.rfind("nstmp", 0) == 0) {
      sink.add(finding_kind::thunderbird_temp, finding_severity::warning, 0, 0,
               "Thunderbird's temporary file " + plain(e.name) + " from an interrupted compaction or copy",
               "with Thunderbird closed, look into it for messages missing from the folders, then delete it");
    } else if (e.is_dir && e.name == ".compact-temp") {
      std::vector<dir_entry> inside;
      if (!fs.list_dir(path, inside)) continue;
      for (const dir_entry& t : inside) {
        finding_sink temp(result, options, folder, path + "/" + t.name);
        temp.add(finding_kind::thunderbird_temp, finding_severity::warning, 0, 0,
                 "Thunderbird's compaction file " + plain(t.name) + " from an interrupted compaction",
                 ends_with(t.name, ".original")
                     ? "the folder's file from before the compaction: keep it until the folder is known complete"
                     : "with Thunderbird closed and the folder complete, delete it");
      }
    } else if (!e.is_dir && e.name.size() > 1 && e.name[0] == '.' &&
               (e.name.find("_restoring_") != std::string::npos || e.name.find("_replaced_") != std::string::npos)) {
      sink.add(finding_kind::restore_leftover, finding_severity::warning, 0, 0,
               "hidden file " + plain(e.name) + " of an interrupted restore of a kept original",
               "compare it with its folder's file; it may hold the only copy of some messages");
    } else if (!e.is_dir && !e.is_link && is_partial_file_name(e.name)) {
      sink.add(finding_kind::interrupted_rewrite, finding_severity::note, 0, 0,
               "hidden file " + plain(e.name) +
                   " half-written by a rewrite that did not finish; the folder itself "
                   "holds its old file or the whole new one",
               "none needed: the next run that changes the store removes it");
    } else if (e.is_dir && ends_with(e.name, ".sbd")) {
      std::vector<dir_entry> inside;
      if (fs.list_dir(path, inside) && inside.empty())
        sink.add(finding_kind::empty_sbd, finding_severity::note, 0, 0, "empty subfolder directory " + plain(e.name),
                 "none needed; it can be deleted");
    } else if (!e.is_dir && ends_with(e.name, ".msf") && e.name.size() > 4 &&
               names.count(e.name.substr(0, e.name.size() - 4)) == 0) {
      sink.add(finding_kind::orphan_msf, finding_severity::note, 0, 0,
               "index " + plain(e.name) + " without its folder file",
               "none needed; it can be deleted (Thunderbird may show an empty folder for it)");
    }
  }
}

check_result check_folders(run_context& ctx, mbox_folder& folder, bool recursive, const check_options& given) {
  check_options options = given;
  options.index_leeway = ctx.index_leeway;
  check_result result;
  const std::vector<mbox_folder*> folders = folder_and_below(folder, recursive);
  std::vector<std::pair<std::string, std::string>> directories;  // directory, label
  std::set<std::string> seen_dirs;
  std::set<std::string> labels;
  const auto add_dir = [&](const std::string& dir, const std::string& label) {
    if (seen_dirs.insert(without_trailing_slashes(dir)).second)
      directories.emplace_back(without_trailing_slashes(dir), label);
  };
  std::size_t done = 0;
  line_reader reader(ctx.fs);
  for (mbox_folder* f : folders) {
    if (!ctx.running()) break;
    ctx.log.set_progress_main(static_cast<double>(done++) / static_cast<double>(folders.size()));
    const std::string label = folder_label(*f);
    labels.insert(label);
    if (f->parent == nullptr) {
      add_dir(f->filename, label);
    } else {
      add_dir(parent_dir(f->filename), f->parent->parent == nullptr ? "" : folder_label(*f->parent));
    }
    if (recursive && f->parent != nullptr && ctx.fs.is_dir(f->filename + ".sbd")) add_dir(f->filename + ".sbd", label);
    if (f->parent == nullptr || !f->exists) continue;
    ctx.write_log(strf("Checking [%s]", f->name.c_str()), LOG_LEVEL2);
    try {
      check_file_with(reader, ctx.fs, f->filename, label, options, result, [&ctx] {
        ctx.log.pump();
        return ctx.running();
      });
    } catch (const io_error& e) {
      ctx.fail(e.what());
    }
    ctx.log.pump();
  }
  if (!ctx.running()) {
    result.complete = false;
    return result;
  }
  for (const auto& [dir, label] : directories) check_leftovers(ctx.fs, dir, label, options, result);

  // Kept originals of the checked folders that have waited long enough.
  const mbox_folder* root = &folder;
  while (root->parent != nullptr) root = root->parent;
  kept_originals journal(ctx.fs, ctx.journal_directory);
  const std::time_t now = ctx.now();
  std::uint64_t old_count = 0, old_bytes = 0, unfinished_count = 0, unfinished_bytes = 0;
  std::time_t oldest = now;
  for (const kept_original& k : journal.list(root->filename)) {
    const bool checked = labels.count(k.folder) != 0 || (folder.parent == nullptr && recursive);
    if (checked && k.state != rewrite_state::done) {
      ++unfinished_count;
      unfinished_bytes += k.size;
    }
    if (!checked || now - k.time < options.kept_original_age) continue;
    ++old_count;
    old_bytes += k.size;
    oldest = std::min(oldest, k.time);
  }
  if (old_count > 0) {
    finding_sink sink(result, options, folder_label(folder), root->filename);
    sink.add(finding_kind::old_originals, finding_severity::note, 0, 0,
             strf("%llu kept originals older than %lld days take %s (the oldest from %lld days ago)",
                  static_cast<unsigned long long>(old_count),
                  static_cast<long long>(options.kept_original_age / (24 * 3600)), byte_count(old_bytes).c_str(),
                  static_cast<long long>((now - oldest) / (24 * 3600))),
             strf("quorvane-cli discard --older-than %lld", static_cast<long long>(options.kept_original_age / 86400)),
             old_bytes, old_count);
  }
  if (unfinished_count > 0) {
    finding_sink sink(result, options, folder_label(folder), root->filename);
    sink.add(finding_kind::interrupted_rewrite, finding_severity::note, 0, 0,
             strf("%llu kept originals (%s) come from runs that did not finish (a kill or a power cut); their "
                  "folders hold their old file or the whole new one",
                  static_cast<unsigned long long>(unfinished_count), byte_count(unfinished_bytes).c_str()),
             "quorvane-cli originals lists them (\"did not finish\"); discard them once the folders are as you want "
             "them",
             unfinished_bytes, unfinished_count);
  }
  ctx.log.set_progress_main(1.0);
  return result;
}

}  // namespace quorvane
