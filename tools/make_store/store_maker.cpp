/*
 * Generates mbox folders whose bytes depend only on the options. store_writer fills each folder up
 * to a byte budget, choosing a message_plan for each message: either a fresh one or a copy of an
 * earlier original. message_builder turns a plan into lines through message_text, and base64_pool
 * supplies attachment bodies as slices of precomputed base64. Every random choice comes from a
 * random_source seeded from options.seed, a folder number or the plan's own seed, so the same
 * options give the same bytes. Line ranges, offsets and attachment ranges go into the manifest,
 * which write_manifest and read_manifest turn into tab-separated text and back.
 */
#include "tools/make_store/store_maker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace quorvane::store_maker {

namespace {

// xoshiro256**, seeded through splitmix64: small, fast, and the same
// numbers everywhere.
class random_source {
 public:
  // Each of the four state words takes the next splitmix64 output. The seed is stepped before
  // every word, so seed 0 still gives a nonzero state.
  explicit random_source(std::uint64_t seed) {
    for (auto& s : state_) {
      seed += 0x9e3779b97f4a7c15ull;
      std::uint64_t z = seed;
      z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
      z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
      s = z ^ (z >> 31);
    }
  }
  std::uint64_t next() {
    // The output is taken from state_[1] before the state is stepped, so the first call already
    // depends on the whole seeding.
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
  }
  // 0 .. n-1
  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
  // Inclusive on both ends: between(1, 9999) asks below for 9999 values and returns 1..9999.
  std::int64_t between(std::int64_t lo, std::int64_t hi) { return lo + static_cast<std::int64_t>(below(hi - lo + 1)); }
  // Uses the top 53 bits as a double in [0, 1), so chance(0) is never true and chance(1) is always
  // true.
  bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    // Each entry is equally likely, so entries listed twice, as in subject_prefixes and
    // status_values, are drawn proportionally more often.
    return items[below(N)];
  }

 private:
  static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  std::uint64_t state_[4];
};

constexpr const char* words[] = {
    "the",       "of",           "and",      "to",        "in",        "is",       "that",        "for",
    "it",        "as",           "with",     "be",        "on",        "not",      "this",        "are",
    "or",        "from",         "at",       "which",     "but",       "have",     "an",          "they",
    "you",       "we",           "their",    "has",       "would",     "when",     "if",          "so",
    "no",        "will",         "can",      "more",      "about",     "what",     "up",          "out",
    "into",      "than",         "some",     "could",     "two",       "other",    "time",        "then",
    "only",      "over",         "new",      "also",      "after",     "project",  "meeting",     "report",
    "budget",    "team",         "schedule", "review",    "draft",     "version",  "customer",    "invoice",
    "order",     "delivery",     "account",  "contract",  "proposal",  "agenda",   "minutes",     "deadline",
    "server",    "release",      "feature",  "ticket",    "request",   "approval", "office",      "travel",
    "hotel",     "flight",       "lunch",    "weekend",   "holiday",   "photo",    "document",    "spreadsheet",
    "slides",    "please",       "thanks",   "regards",   "question",  "answer",   "note",        "comment",
    "change",    "plan",         "quarter",  "figures",   "sales",     "costs",    "numbers",     "list",
    "summary",   "details",      "week",     "month",     "year",      "today",    "tomorrow",    "morning",
    "afternoon", "evening",      "call",     "phone",     "address",   "link",     "website",     "password",
    "support",   "service",      "problem",  "solution",  "test",      "result",   "data",        "backup",
    "network",   "printer",      "laptop",   "folder",    "archive",   "copy",     "final",       "confirm",
    "check",     "send",         "forward",  "reply",     "discuss",   "prepare",  "finish",      "start",
    "continue",  "next",         "last",     "first",     "important", "urgent",   "quick",       "short",
    "long",      "small",        "large",    "good",      "fine",      "sure",     "maybe",       "really",
    "already",   "still",        "soon",     "later",     "again",     "together", "between",     "without",
    "Grüße",     "Besprechung",  "Änderung", "Übersicht", "Größe",     "Straße",   "schön",       "nächste",
    "Büro",      "Rückmeldung",  "Lösung",   "möglich",   "réunion",   "équipe",   "déjà",        "très",
    "problème",  "présentation", "reçu",     "café",      "mañana",    "señor",    "información", "también",
    "diseño"};

constexpr const char* openers[] = {"Hi all,",
                                   "Hello,",
                                   "Dear team,",
                                   "Thanks for the quick reply.",
                                   "As discussed,",
                                   "From what I understand,",
                                   "From my side,",
                                   "From now on",
                                   "Just a quick note:",
                                   "Hallo zusammen,",
                                   "Bonjour à tous,",
                                   "FYI:"};

constexpr const char* first_names[] = {"Anna",   "Ben",   "Carla",  "David",  "Emma",   "Frank", "Grace",
                                       "Hannah", "Ian",   "Julia",  "Kevin",  "Laura",  "Marco", "Nina",
                                       "Oliver", "Paula", "Rita",   "Sam",    "Jürgen", "Zoë",   "José",
                                       "Søren",  "Åsa",   "Hélène", "Łukasz", "Олег",   "Ελένη", "小龙"};
constexpr const char* last_names[] = {"Smith",   "Brown",  "Miller",  "Wilson", "Schmidt",  "Fischer",
                                      "Weber",   "Becker", "Martin",  "Dubois", "Rossi",    "Garcia",
                                      "Novak",   "Jensen", "O'Brien", "Müller", "Ångström", "Peña",
                                      "Lefèvre", "Öberg",  "Dvořák",  "Иванов", "李"};
constexpr const char* domains[] = {"example.com",       "example.net",   "example.org",      "mail.example.com",
                                   "lists.example.org", "firma.example", "shop.example.net", "research.example.org"};

constexpr const char* subjects[] = {"Meeting notes",
                                    "Quarterly report",
                                    "Invoice {n}",
                                    "Your order {n} has shipped",
                                    "Project timeline",
                                    "Lunch on Friday?",
                                    "Updated draft",
                                    "Weekly newsletter #{n}",
                                    "Budget review {y}",
                                    "Question about the contract",
                                    "Photos from the weekend",
                                    "Server maintenance window this weekend",
                                    "Team offsite agenda",
                                    "Build {n} failed",
                                    "Signed documents",
                                    "Ticket #{n}: printer offline",
                                    "Grüße aus München",
                                    "Réunion de l'équipe — compte rendu",
                                    "Überweisung für März",
                                    "¿Café mañana?",
                                    "Статус проекта",
                                    "会议通知",
                                    "Änderung der Öffnungszeiten ab nächster Woche – bitte beachten",
                                    "Minutes of the board meeting and the follow-up items for next week"};
// Four of the ten entries are empty, so 40% of subjects get no prefix.
constexpr const char* subject_prefixes[] = {"", "", "", "", "Re: ", "Re: ", "RE: ", "Fwd: ", "AW: ", "[dev-list] "};

struct file_type {
  const char* extension;
  const char* mime;
  const char* magic;  // the first decoded bytes
};
constexpr file_type file_types[] = {
    {"pdf", "application/pdf", "%PDF-1.7\r\n%\xb5\xb5\xb5\xb5\r\n"},
    {"jpg", "image/jpeg", "\xff\xd8\xff\xe0\x00\x10JFIF"},
    {"png", "image/png", "\x89PNG\r\n\x1a\n"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "PK\x03\x04\x14"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "PK\x03\x04\x14"},
    {"zip", "application/zip", "PK\x03\x04\x14"},
};
// {n} a number, {y} a year, {l} a last name.
constexpr const char* file_stems[] = {
    "Invoice_{n}",    "report Q{n} {y}",   "scan{n}",       "IMG_{n}",    "Presentation final v{n}",
    "budget (final)", "contract_signed",   "CV_{l}",        "photo {n}",  "Übersicht Maßnahmen {y}",
    "Résumé {l}",     "Präsentation März", "Facture n°{n}", "見積書_{n}", "Отчёт {n}",
    "diseño señal",   "Angebot für {l}"};

// Each folder's share of the total size in percent; the six shares add up to 100.
constexpr const char* tree_folders[][2] = {{"Inbox", "40"},
                                           {"Trash", "8"},
                                           {"Sent", "12"},
                                           {"Inbox.sbd/Work", "20"},
                                           {"Inbox.sbd/Lists", "12"},
                                           {"Inbox.sbd/Work.sbd/Projects", "8"}};

// Low status values drawn with repeats for weight; status() may add 0x0008, the bit build reads
// back as deleted.
constexpr std::uint16_t status_values[] = {0x0001, 0x0001, 0x0001, 0x0001, 0x0001, 0x0000, 0x0003,
                                           0x0005, 0x1001, 0x0011, 0x0011, 0x0013, 0x0201, 0x2001};

constexpr std::int64_t epoch0 = 1546300800;  // 2019-01-01 00:00:00 UTC
constexpr std::uint64_t min_attachment = 1024;
// 2 MiB, the largest attachment size, in bytes.
constexpr std::uint64_t max_attachment = 2u << 20;
const char* const base64_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes whole 3-byte groups, then pads the tail. One byte left gives two characters and "==",
// two bytes give three characters and "=". An empty input gives an empty string.
std::string base64(std::string_view data) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                       static_cast<unsigned char>(data[i + 2]);
    out += base64_alphabet[v >> 18];
    out += base64_alphabet[(v >> 12) & 63];
    out += base64_alphabet[(v >> 6) & 63];
    out += base64_alphabet[v & 63];
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += base64_alphabet[v >> 18];
    out += base64_alphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? base64_alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// The text in ISO-8859-1 if every character fits, else false.
bool to_latin1(std::string_view utf8, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c & 0xe0) == 0xc0 && i + 1 < utf8.size()) {
      const unsigned cp = (c & 0x1f) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3f);
      if (cp > 0xff) return false;
      out += static_cast<char>(cp);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

// RFC 2047 Q encoding: a space becomes '_', letters, digits and !*+-/ stay, and every other byte
// becomes =XX. "Zoë" in Latin-1 gives "Zo=EB".
std::string q_encode(std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ' ')
      out += '_';
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("!*+-/", c))
      out += static_cast<char>(c);
    else {
      out += '=';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// One encoded word for the text, in a charset and encoding the mailers use.
std::string encoded_word(random_source& r, std::string_view utf8) {
  std::string latin1;
  const std::uint64_t style = r.below(4);
  // Style 0 with text that does not fit Latin-1 falls through to base64, so B encoding is used for
  // styles 2 and 3 and for those failures.
  if (style == 0 && to_latin1(utf8, latin1)) return "=?iso-8859-1?Q?" + q_encode(latin1) + "?=";
  if (style == 1) return "=?UTF-8?Q?" + q_encode(utf8) + "?=";
  return "=?UTF-8?B?" + base64(utf8) + "?=";
}

std::string fill(random_source& r, std::string_view pattern) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A placeholder is exactly three characters. An unknown letter inside braces is dropped
    // without output, and a lone '{' or '}' is copied.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}') {
      switch (pattern[i + 1]) {
        case 'n':
          out += std::to_string(r.between(1, 9999));
          break;
        case 'y':
          out += std::to_string(r.between(2019, 2024));
          break;
        case 'l':
          out += r.pick(last_names);
          break;
      }
      i += 2;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// Civil date of a day count since 1970-01-01.
void civil(std::int64_t days, int& y, int& m, int& d) {
  // Converts the day count in 400-year eras of 146097 days. The year inside an era starts in
  // March, which is why m <= 2 adds one to y.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

constexpr const char* day_names[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
constexpr const char* month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "From - Tue Jan  1 10:00:00 2019"
std::string separator_line(std::int64_t t) {
  int y, m, d;
  // 1970-01-01 was a Thursday, which is why day_names starts with "Thu". For t = epoch0 + 36000
  // the day number is 17897, 17897 % 7 = 5 gives "Tue", and the line reads "From - Tue Jan  1
  // 10:00:00 2019".
  civil(t / 86400, y, m, d);
  const int s = static_cast<int>(t % 86400);
  char buf[64];
  std::snprintf(buf, sizeof buf, "From - %s %s %2d %02d:%02d:%02d %d", day_names[(t / 86400) % 7], month_names[m - 1],
                d, s / 3600, s / 60 % 60, s % 60, y);
  return buf;
}

// "Tue, 1 Jan 2019 10:00:00 +0100"
std::string date_value(random_source& r, std::int64_t t) {
  static const struct {
    int minutes;
    const char* text;
  } zones[] = {{60, "+0100"}, {120, "+0200"}, {0, "+0000"}, {0, "GMT"}, {-300, "-0500 (EST)"}, {330, "+0530"}};
  const auto& z = r.pick(zones);
  // The wall-clock time is shifted into the zone before formatting. For the +0100 zone, 10:00 UTC
  // prints as 11:00:00 +0100, so the header still names the same instant.
  const std::int64_t local = t + z.minutes * 60;
  int y, m, d;
  civil(local / 86400, y, m, d);
  const int s = static_cast<int>(local % 86400);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d %s", day_names[(local / 86400) % 7], d,
                month_names[m - 1], y, s / 3600, s / 60 % 60, s % 60, z.text);
  return buf;
}

std::string line_end_text(line_end e) {
  switch (e) {
    case line_end::lf:
      return "\n";
    case line_end::cr:
      return "\r";
    case line_end::crlf:
      break;
  }
  return "\r\n";
}

// Random bytes and their base64 lines (76 characters each, with the
// store's line ends): attachments are slices of it, so most of a large
// store is copied rather than encoded.
class base64_pool {
 public:
  // 65536 lines of 57 raw bytes each, about 3.7 MB of random data; 57 bytes are exactly 76 base64
  // characters, so no line needs padding.
  static constexpr std::size_t line_count = 1 << 16;

  base64_pool(std::uint64_t seed, const std::string& eol) : eol_(eol), line_length_(76 + eol.size()) {
    // Seeded from the store seed alone, so every folder and message draws from the same pool.
    random_source r(seed ^ 0x62a5e64f00d5eedull);
    raw_.resize(57 * line_count);
    for (std::size_t i = 0; i < raw_.size(); i += 8) {
      const std::uint64_t v = r.next();
      // The last chunk copies only as many bytes as remain; here 57 * 65536 is a multiple of 8, so
      // every copy is a full word.
      std::memcpy(raw_.data() + i, &v, std::min<std::size_t>(8, raw_.size() - i));
    }
    encoded_.reserve(line_count * line_length_);
    for (std::size_t i = 0; i < line_count; ++i) {
      encoded_ += base64(std::string_view(raw_).substr(i * 57, 57));
      encoded_ += eol_;
    }
  }

  // The base64 lines of `size` bytes starting with `magic`; adds them to
  // `out` and returns how many lines were added.
  std::int64_t append(random_source& r, std::uint64_t size, std::string_view magic, std::string& out) const {
    // The first line is built separately so the decoded data starts with the type's magic bytes,
    // followed by random bytes up to 57.
    const std::size_t first_length = static_cast<std::size_t>(std::min<std::uint64_t>(size, 57));
    std::string first(magic.substr(0, first_length));
    // The start is below raw_.size() - 57, so the slice never runs past raw_.
    first += std::string_view(raw_).substr(r.below(raw_.size() - 57), first_length - first.size());
    out += base64(first);
    out += eol_;
    std::int64_t lines = 1;
    const std::uint64_t rest = size - first_length;
    // For size 1024: 57 in the first line, 967 left, which is 16 full lines plus a 55-byte line,
    // 18 lines in all.
    const std::uint64_t full = rest / 57, remainder = rest % 57;
    // The start is kept below line_count - full - 1, so the full lines and the remainder slice
    // after them both stay inside the pool. Even at 2 MiB, full is 36791, well below 65536.
    const std::size_t start = static_cast<std::size_t>(r.below(line_count - full - 1));
    // Full lines are copied as already encoded text, with line ends included; only the first and
    // last lines are encoded per call.
    out.append(encoded_, start * line_length_, static_cast<std::size_t>(full) * line_length_);
    lines += static_cast<std::int64_t>(full);
    if (remainder != 0) {
      out += base64(std::string_view(raw_).substr((start + full) * 57, remainder));
      out += eol_;
      ++lines;
    }
    return lines;
  }

 private:
  std::string eol_;
  std::size_t line_length_;
  std::string raw_;
  std::string encoded_;
};

// What decides a message's bytes: a duplicate is built from its original's.
struct message_plan {
  std::uint64_t seed = 0;
  // The send time used in the Date header; separated, the time on the separator, is later.
  std::int64_t sent = 0;
  std::string status;  // empty: no X-Mozilla-Status line
  std::string kind;
  // Empty for a normal message, otherwise the odd case, such as "folded-headers" or "empty-part".
  std::string odd;
  std::int64_t separated = 0;          // the time on the separator line
  std::uint64_t cap = max_attachment;  // largest attachment
  // Any nonzero value adds exactly one empty line; store_writer draws 1..9.
  int extra = 0;                       // a repeated delivery: one more empty line at the end
};

// One message's bytes as they are built, with its line count.
class message_text {
 public:
  message_text(const std::string& eol, std::string& data) : eol_(eol), data_(data) {}
  void separator(std::string_view s) {
    data_ += s;
    end_line();
  }
  // A line of the message; one starting "From " would be read as a
  // separator, so it is quoted as mailers do.
  void line(std::string_view s) {
    // A line starting "From " becomes ">From ". A line that already starts ">From " is left as it
    // is.
    if (s.substr(0, 5) == "From ") data_ += '>';
    data_ += s;
    end_line();
  }
  void add_lines(std::int64_t n) { lines_ += n; }
  std::int64_t lines() const { return lines_; }
  std::string& data() { return data_; }

 private:
  void end_line() {
    data_ += eol_;
    ++lines_;
  }
  const std::string& eol_;
  std::string& data_;
  std::int64_t lines_ = 0;
};

class message_builder {
 public:
  message_builder(const base64_pool& pool, const std::string& eol) : pool_(pool), eol_(eol) {}

  // Builds the message into `data`; attachment lines count from 1 at the
  // separator line. Returns the line count.
  std::int64_t build(const message_plan& plan, std::string& data, message_entry& entry) {
    // Every random choice below comes from the plan's seed, which is why a copied plan gives the
    // same headers, body and attachments.
    random_source r(plan.seed);
    message_text m(eol_, data);
    entry.attachments.clear();
    entry.kind = plan.kind;
    entry.odd = plan.odd;
    entry.status = plan.status;
    // status is four hex digits, and its last digit is 8..f exactly when the 0x0008 bit is set.
    // For example 0x0011 with that bit gives "0019", which counts as deleted.
    entry.deleted = plan.status.size() >= 4 && std::strchr("89abcdef", plan.status[3]) != nullptr;
    const bool folded = plan.odd == "folded-headers";

    m.separator(separator_line(plan.separated));
    if (!plan.status.empty()) {
      m.line("X-Mozilla-Status: " + plan.status);
      m.line("X-Mozilla-Status2: 00000000");
      // A padded, empty keywords header on half the messages with a status.
      if (r.chance(0.5))
        m.line("X-Mozilla-Keys:                                                                                 ");
    }
    const std::string domain = r.pick(domains);
    const std::string sender = person(r);
    m.line("Return-Path: <" + address(r, domain) + ">");
    m.line("Received: from mail." + domain + " (mail." + domain + " [192.0.2." + std::to_string(r.between(1, 254)) +
           "])");
    m.line("\tby mx.example.net with ESMTPS id " + std::to_string(r.next() % 1000000000) + ";");
    m.line("\t" + date_value(r, plan.sent + r.between(1, 300)));
    // The id is drawn even for "no-message-id", so the draws that follow stay the same; such
    // messages record an empty message_id.
    std::string id = "<" + std::to_string(r.next() % 100000000000ull) + "." + std::to_string(r.next() % 1000000) + "@" +
                     domain + ">";
    if (plan.odd == "no-message-id") {
      id.clear();
    } else if (folded) {
      m.line("Message-ID:");
      m.line(" " + id);
    } else {
      m.line((plan.odd == "msgid-case" ? "Message-Id: " : "Message-ID: ") + id);
    }
    entry.message_id = id;
    m.line("Date: " + date_value(r, plan.sent));
    m.line("From: " + sender);
    m.line("To: " + person(r));
    if (r.chance(0.3)) m.line("Cc: " + person(r) + ", " + person(r));
    subject(r, m, folded);
    m.line("MIME-Version: 1.0");

    if (plan.kind == "plain") {
      text_part(r, m);
    } else if (plan.kind == "alternative") {
      alternative(r, m, folded);
    } else if (plan.kind == "top-attachment") {
      attachment(r, m, plan.cap, entry);
    } else if (plan.kind == "inline-name") {
      const std::string b = boundary(r);
      content_type(m, "multipart/related", b, folded);
      m.line("");
      m.line("--" + b);
      html_part(r, m);
      m.line("--" + b);
      // Always the PNG type. This inline part is written directly and is not added to
      // entry.attachments, so the manifest lists no attachment for it.
      const file_type& type = file_types[2];
      const std::string name = file_name(r, type);
      m.line(std::string("Content-Type: ") + type.mime + "; name=\"" + name + "\"");
      m.line("Content-Transfer-Encoding: base64");
      m.line("Content-ID: <part1." + std::to_string(r.next() % 100000) + "@" + domain + ">");
      m.line("Content-Disposition: inline; filename=\"" + name + "\"");
      m.line("");
      // The inline image is 1024 to 40000 bytes and is not limited by plan.cap.
      m.add_lines(pool_.append(r, r.between(1024, 40000), type.magic, m.data()));
      m.line("--" + b + "--");
    } else {  // mixed, nested
      const std::string b = boundary(r);
      content_type(m, "multipart/mixed", b, folded);
      m.line("");
      if (r.chance(0.5)) m.line("This is a multi-part message in MIME format.");
      // Two delimiters in a row make a part with no lines at all.
      if (plan.odd == "empty-part") m.line("--" + b);  // a part with no lines at all
      m.line("--" + b);
      if (r.chance(0.5))
        text_part(r, m);
      else
        alternative(r, m, folded);
      // One attachment with probability 1/2, two with 1/3, three with 1/6. "nested" adds one more
      // below, giving 1 to 4.
      const int count = static_cast<int>(r.pick({1, 1, 1, 2, 2, 3}));
      for (int i = 0; i < count; ++i) {
        m.line("--" + b);
        attachment(r, m, plan.cap, entry);
      }
      if (plan.kind == "nested") {
        // A forwarded bundle: a multipart inside the multipart, with its own
        // text and attachment.
        const std::string inner = boundary(r);
        m.line("--" + b);
        content_type(m, "multipart/mixed", inner, false);
        m.line("");
        m.line("--" + inner);
        text_part(r, m);
        m.line("--" + inner);
        attachment(r, m, plan.cap, entry);
        m.line("--" + inner + "--");
      }
      m.line("--" + b + "--");
    }
    // A repeated delivery is a true copy with one more line: an empty line
    // at the end, which copies of one message often differ by. Text there
    // would make it another message under the same Message-ID.
    if (plan.extra != 0) m.line("");
    // Every message ends with at least one empty line. write_folder relies on this when it strips
    // the line ends of the last message.
    m.line("");  // the empty line before the next separator
    return m.lines();
  }

 private:
  std::string person(random_source& r) {
    const std::string first = r.pick(first_names), last = r.pick(last_names);
    const std::string name = first + " " + last;
    const std::string mail = "<" + address(r, r.pick(domains)) + ">";
    // ASCII names containing an apostrophe, such as O'Brien, are quoted; non-ASCII names become an
    // encoded word.
    if (is_ascii(name)) return (name.find('\'') != std::string::npos ? "\"" + name + "\"" : name) + " " + mail;
    return encoded_word(r, name) + " " + mail;
  }
  std::string address(random_source& r, const std::string& domain) {
    static const char* locals[] = {"anna", "b.smith", "info", "noreply", "team", "j.mueller", "office", "sales"};
    return std::string(r.pick(locals)) + std::to_string(r.below(100)) + "@" + domain;
  }
  void subject(random_source& r, message_text& m, bool folded) {
    const std::string text = std::string(r.pick(subject_prefixes)) + fill(r, r.pick(subjects));
    if (!is_ascii(text)) {
      // Two words when long, cut between characters.
      std::size_t cut = text.size() / 2;
      while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) ++cut;
      // Only subjects over 40 bytes are split, into two encoded words on a folded line.
      if (text.size() > 40 && cut < text.size()) {
        m.line("Subject: " + encoded_word(r, text.substr(0, cut)));
        m.line(" " + encoded_word(r, text.substr(cut)));
      } else {
        m.line("Subject: " + encoded_word(r, text));
      }
      return;
    }
    // The last space at or before index 40. Without a prefix, "Minutes of the board meeting and
    // the follow-up items for next week" (67 characters) folds at index 36, and the continuation
    // is " follow-up items for next week".
    const std::size_t cut = text.rfind(' ', 40);
    if ((folded || text.size() > 60) && cut != std::string::npos && cut > 0) {
      m.line("Subject: " + text.substr(0, cut));
      m.line(text.substr(cut));  // the continuation starts with the blank
    } else {
      m.line("Subject: " + text);
    }
  }
  std::string boundary(random_source& r) {
    static const char* chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string b = "------------";
    // Twelve dashes and 24 characters drawn from 62, so a boundary is 36 characters.
    for (int i = 0; i < 24; ++i) b += chars[r.below(62)];
    return b;
  }
  void content_type(message_text& m, std::string_view type, const std::string& b, bool folded) {
    if (folded) {
      m.line("Content-Type: " + std::string(type) + ";");
      m.line(" boundary=\"" + b + "\"");
    } else {
      m.line("Content-Type: " + std::string(type) + "; boundary=\"" + b + "\"");
    }
  }
  // Greedy wrap at 72 characters. count counts the full lines written, and an empty line follows
  // every sixth one unless it is the last. The loop ends with words still in line, so count full
  // lines are followed by one shorter line.
  void body_lines(random_source& r, message_text& m, std::int64_t count) {
    std::string line = r.chance(0.3) ? r.pick(openers) : "";
    for (std::int64_t n = 0; n < count;) {
      const std::string_view w = r.pick(words);
      // A word is added to a non-empty line only if the line stays within 72 characters; the first
      // word of a line is always taken.
      if (!line.empty() && line.size() + 1 + w.size() > 72) {
        m.line(line);
        line.clear();
        if (++n % 6 == 0 && n < count) m.line("");
      }
      if (!line.empty()) line += ' ';
      line += w;
    }
    m.line(line);
  }
  void text_part(random_source& r, message_text& m) {
    m.line(r.chance(0.5) ? "Content-Type: text/plain; charset=UTF-8; format=flowed"
                         : "Content-Type: text/plain; charset=UTF-8");
    m.line("Content-Transfer-Encoding: 8bit");
    m.line("");
    body_lines(r, m, r.between(3, 40));
    m.line("");
  }
  void html_part(random_source& r, message_text& m) {
    m.line("Content-Type: text/html; charset=UTF-8");
    m.line("Content-Transfer-Encoding: 8bit");
    m.line("");
    m.line("<html>");
    m.line("<head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"></head>");
    m.line("<body>");
    body_lines(r, m, r.between(3, 30));
    m.line("</body>");
    m.line("</html>");
  }
  void alternative(random_source& r, message_text& m, bool folded) {
    const std::string b = boundary(r);
    content_type(m, "multipart/alternative", b, folded);
    m.line("");
    m.line("--" + b);
    text_part(r, m);
    m.line("--" + b);
    html_part(r, m);
    m.line("");
    m.line("--" + b + "--");
    m.line("");
  }
  std::string file_name(random_source& r, const file_type& type) {
    return fill(r, r.pick(file_stems)) + "." + type.extension;
  }
  // A base64 attachment with its headers; the name written in one of the
  // ways mailers write it (plain, quoted, encoded word, folded).
  void attachment(random_source& r, message_text& m, std::uint64_t cap, message_entry& entry) {
    const file_type& type = r.pick(file_types);
    attachment_entry a;
    a.name = file_name(r, type);
    // A bare token needs no space, parenthesis or quote and must be ASCII; other ASCII names are
    // quoted.
    const bool token = a.name.find_first_of(" ()\"") == std::string::npos && is_ascii(a.name);
    std::string param;
    // Non-ASCII names are always an encoded word. ASCII names are encoded 10% of the time, written
    // bare 30% of the remaining time if they are a token, and quoted otherwise.
    if (!is_ascii(a.name) || r.chance(0.1))
      param = "\"" + encoded_word(r, a.name) + "\"";
    else if (token && r.chance(0.3))
      param = a.name;
    else
      param = "\"" + a.name + "\"";
    // Up to 2 MiB, evenly spread over the powers of two, so most are small
    // and a few are large.
    const int bits = static_cast<int>(r.between(10, 20));
    // Size lies in [2^bits, 2^(bits+1)): bits = 10 gives 1024..2047, bits = 20 gives up to 2 MiB -
    // 1. The cap is never below 1 KiB, so a tight budget still leaves a 1 KiB attachment.
    a.size = std::min<std::uint64_t>((1ull << bits) + r.below(1ull << bits), std::max(cap, min_attachment));
    m.line(std::string("Content-Type: ") + type.mime + "; name=" + param);
    m.line("Content-Transfer-Encoding: base64");
    if (r.chance(0.3)) {
      m.line("Content-Disposition: attachment;");
      m.line(" filename=" + param);
    } else {
      m.line("Content-Disposition: attachment; filename=" + param);
    }
    m.line("");
    a.content_start = m.lines() + 1;
    m.add_lines(pool_.append(r, a.size, type.magic, m.data()));
    a.content_end = m.lines();
    m.line("");
    entry.attachments.push_back(std::move(a));
  }

  const base64_pool& pool_;
  const std::string& eol_;
};

// A message others may repeat.
struct original {
  std::string folder;
  int index;
  message_plan plan;
  std::uint64_t bytes;
};

class store_writer {
 public:
  // pool_ is declared after eol_ and builder_ after pool_, so each is built from already-built
  // members.
  store_writer(const options& o)
      : options_(o), eol_(line_end_text(o.eol)), pool_(o.seed, eol_), builder_(pool_, eol_) {}

  folder_entry write_folder(const std::string& path, const std::string& relative, std::uint64_t budget, int number) {
    // A folder's draws depend on the seed and its number: 0 for a single file, 1..6 in the tree.
    random_source r(options_.seed * 1000003 + static_cast<std::uint64_t>(number));
    folder_entry folder;
    folder.path = relative;
    // The per-file odd cases are ten times as likely as per-message ones, capped at 1.
    const double file_odd = std::min(1.0, 10 * options_.odd_ratio);
    const bool preamble = options_.odd_ratio > 0 && r.chance(file_odd);
    // With odd_ratio 0 neither draw is made, and both the preamble and the missing final line end
    // are off.
    folder.final_line_end = !(options_.odd_ratio > 0 && r.chance(file_odd));

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) fail(path);
    std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 20);
    std::string data, pending;
    if (preamble) {
      message_text m(eol_, data);
      m.line("This folder was converted from another mail program.");
      m.line("The lines above the first message are not part of any message.");
      folder.preamble_lines = m.lines();
      folder.lines = m.lines();
      folder.bytes = data.size();
      write(file.get(), path, data);
    }

    // The first message falls within one day after 2019-01-01.
    std::int64_t t = epoch0 + r.between(0, 86400);
    // Spread the messages over about five years.
    const std::int64_t gap = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(5 * 365 * 86400 / std::max<std::uint64_t>(1, budget / 100000)));
    message_entry last;
    bool have_last = false;
    std::uint64_t total = folder.bytes;
    // folder.bytes holds only the preamble here, so the budget counts message bytes. At least one
    // message is always written, and the last one may pass the budget.
    while (total - folder.bytes < budget || !have_last) {
      // The message before is complete once another follows it.
      if (have_last) {
        // Each message is held in pending until the next one is chosen, so the last one can still
        // be trimmed after the loop.
        write(file.get(), path, pending);
        folder.messages.push_back(std::move(last));
      }
      pending.clear();
      // The budget left, never below zero once it is passed.
      const std::uint64_t remaining = budget - std::min(budget, total - folder.bytes);
      t += r.between(1, 2 * gap);
      message_plan plan;
      message_entry entry;
      bool repeated = false;
      // The registry persists across write_folder calls, so a copy can repeat a message of an
      // earlier folder. An original larger than remaining + 64 KiB is skipped, and a fresh message
      // is built instead.
      if (!registry_.empty() && r.chance(options_.dup_ratio)) {
        const original& o = registry_[r.below(registry_.size())];
        if (o.bytes <= remaining + 65536) {
          plan = o.plan;
          entry.dup_of = o.folder + ":" + std::to_string(o.index);
          // Half of the copies get one extra empty line plus their own separator time and status.
          // The other half keep the whole plan, separator and status included, and are
          // byte-identical.
          if (r.chance(0.5)) {
            plan.extra = static_cast<int>(r.between(1, 9));
            plan.separated = t;
            plan.status = status(r);
          }
          repeated = true;
        }
      }
      if (!repeated) {
        plan.seed = r.next();
        plan.separated = t;
        plan.sent = t - r.between(5, 3600);
        // 0.5% of fresh messages have no X-Mozilla-Status lines.
        plan.status = r.chance(0.005) ? std::string() : status(r);
        if (r.chance(options_.odd_ratio)) {
          static const char* odds[] = {"no-message-id", "folded-headers", "top-attachment",
                                       "inline-name",   "empty-part",     "msgid-case"};
          plan.odd = r.pick(odds);
        }
        if (plan.odd == "top-attachment" || plan.odd == "inline-name")
          plan.kind = plan.odd;
        else if (plan.odd == "empty-part" || r.chance(options_.attach_ratio))
          plan.kind = r.chance(0.25) ? "nested" : "mixed";
        else
          plan.kind = r.chance(0.55) ? "plain" : "alternative";
        // Larger budgets allow larger attachments. With 1000000 bytes remaining, room is 970000 *
        // 7 / 30 = 226333, so cap = 226333. Below 30000 remaining, cap is the 1 KiB minimum.
        const std::uint64_t room = remaining > 30000 ? (remaining - 30000) * 7 / 30 : 0;
        plan.cap = std::clamp<std::uint64_t>(room, min_attachment, max_attachment);
      }
      const std::int64_t lines = builder_.build(plan, pending, entry);
      entry.index = static_cast<int>(folder.messages.size()) + 1;
      // start and end are folder line numbers: the first message of a folder without a preamble
      // has start 1.
      entry.start = folder.lines + 1;
      entry.end = folder.lines + lines;
      entry.offset = total;
      entry.bytes = pending.size();
      for (auto& a : entry.attachments) {
        // Shifts attachment ranges from message lines to folder lines. If 120 lines come before
        // this message, a range starting at 30 starts at 150.
        a.content_start += folder.lines;
        a.content_end += folder.lines;
      }
      // Only fresh messages with a Message-ID become originals, so copies are never copied again.
      if (!repeated && !entry.message_id.empty() && plan.extra == 0)
        registry_.push_back({relative, entry.index, plan, entry.bytes});
      folder.lines += lines;
      total += pending.size();
      last = std::move(entry);
      have_last = true;
    }
    if (!folder.final_line_end) {
      // The empty lines at the end go, and the line end of the last line
      // with text, which stays a line.
      std::int64_t ends = 0;
      // Strips every trailing line end. For a message ending "--b--", "", "" there are three, and
      // the closing delimiter stays as a line without an end.
      while (pending.size() >= eol_.size() && pending.compare(pending.size() - eol_.size(), eol_.size(), eol_) == 0) {
        pending.resize(pending.size() - eol_.size());
        total -= eol_.size();
        ++ends;
      }
      // The last text line keeps its place as a line, so only ends - 1 lines are dropped: with
      // three ends, two empty lines disappear.
      folder.lines -= ends - 1;
      last.end -= ends - 1;
      // Attachment ranges are not touched, since they end before the trailing empty lines.
      last.bytes = pending.size();
    }
    write(file.get(), path, pending);
    folder.messages.push_back(std::move(last));
    folder.bytes = total;
    // fflush and fclose are checked separately, so a write error held in the buffer still fails
    // the folder.
    if (std::fflush(file.get()) != 0) fail(path);
    // release() hands the FILE to fclose, so the unique_ptr does not close it a second time.
    if (std::fclose(file.release()) != 0) fail(path);
    return folder;
  }

 private:
  std::string status(random_source& r) {
    std::uint16_t v = r.pick(status_values);
    // Adds the bit that build reads back as deleted, at the deleted ratio.
    if (r.chance(options_.deleted_ratio)) v |= 0x0008;
    char buf[8];
    // Four lowercase hex digits, as build's check on status[3] expects.
    std::snprintf(buf, sizeof buf, "%04x", v);
    return buf;
  }
  // errno from the failing fopen, fwrite, fflush or fclose becomes part of the message.
  [[noreturn]] static void fail(const std::string& path) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  static void write(std::FILE* f, const std::string& path, const std::string& data) {
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), f) != data.size()) fail(path);
  }

  const options& options_;
  std::string eol_;
  base64_pool pool_;
  message_builder builder_;
  std::vector<original> registry_;
};

// An empty text field is written as "-", so a manifest line keeps its full count of tab-separated
// fields.
std::string field(const std::string& s) { return s.empty() ? "-" : s; }
std::string unfield(const std::string& s) { return s == "-" ? std::string() : s; }

// n tabs give n + 1 fields, and an empty line gives one empty field, so f[0] always exists.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

}  // namespace

std::uint64_t manifest::messages() const {
  std::uint64_t n = 0;
  for (const auto& f : folders) n += f.messages.size();
  return n;
}
std::uint64_t manifest::deleted() const {
  std::uint64_t n = 0;
  for (const auto& f : folders)
    for (const auto& m : f.messages) n += m.deleted;
  return n;
}
std::uint64_t manifest::attachments() const {
  std::uint64_t n = 0;
  for (const auto& f : folders)
    for (const auto& m : f.messages) n += m.attachments.size();
  return n;
}

// One store_writer serves every folder, so the base64 pool is built once and the registry of
// originals is shared.
manifest make_store(const options& o, const std::string& output) {
  store_writer writer(o);
  manifest result;
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!o.tree) {
    const fs::path parent = fs::path(output).parent_path();
    // create_directories returns false both for an existing directory and on error; only a set
    // error code is a failure.
    if (!parent.empty() && !fs::create_directories(parent, ec) && ec)
      throw std::runtime_error(parent.string() + ": " + ec.message());
    // The manifest names a single folder by its file name only.
    result.folders.push_back(writer.write_folder(output, fs::path(output).filename().string(), o.size, 0));
    return result;
  }
  int number = 0;
  for (const auto& [relative, share] : tree_folders) {
    const fs::path path = fs::path(output) / relative;
    if (!fs::create_directories(path.parent_path(), ec) && ec)
      throw std::runtime_error(path.parent_path().string() + ": " + ec.message());
    // Division comes first: with size 10M, 10485760 / 100 = 104857, times 40 gives 4194280 bytes
    // for Inbox. The remainder of the division is never written.
    const std::uint64_t budget = o.size / 100 * static_cast<std::uint64_t>(std::stoi(share));
    result.folders.push_back(writer.write_folder(path.string(), relative, budget, ++number));
    // Thunderbird keeps an index beside each folder; an empty one will do.
    std::FILE* msf = std::fopen((path.string() + ".msf").c_str(), "wb");
    if (msf == nullptr || std::fclose(msf) != 0)
      throw std::runtime_error(path.string() + ".msf: " + std::strerror(errno));
  }
  return result;
}

void write_manifest(const manifest& m, std::ostream& out) {
  for (const auto& f : m.folders) {
    // A folder line holds path, bytes, lines, preamble lines and the 1/0 final-line-end flag. Its
    // messages and their attachments follow it, and read_manifest relies on that order.
    out << "folder\t" << f.path << '\t' << f.bytes << '\t' << f.lines << '\t' << f.preamble_lines << '\t'
        << (f.final_line_end ? 1 : 0) << '\n';
    for (const auto& e : f.messages) {
      out << "message\t" << e.index << '\t' << e.start << '\t' << e.end << '\t' << e.offset << '\t' << e.bytes << '\t'
          << (e.deleted ? 1 : 0) << '\t' << field(e.status) << '\t' << field(e.message_id) << '\t' << field(e.kind)
          << '\t' << field(e.odd) << '\t' << field(e.dup_of) << '\n';
      for (const auto& a : e.attachments)
        out << "attachment\t" << a.content_start << '\t' << a.content_end << '\t' << a.size << '\t' << a.name << '\n';
    }
  }
  // Damage records come after all folders; read_manifest accepts them anywhere.
  for (const auto& d : m.damage)
    out << "damage\t" << d.kind << '\t' << d.line << '\t' << d.offset << '\t' << d.length << '\t' << d.file << '\n';
}

manifest read_manifest(std::istream& in) {
  manifest m;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> f = split_tabs(line);
    // Reports the line number and the text of the line.
    const auto bad = [&] { return std::runtime_error("manifest line " + std::to_string(number) + ": " + line); };
    try {
      if (f[0] == "damage" && f.size() == 6) {
        damage_entry d;
        d.kind = f[1];
        d.line = std::stoll(f[2]);
        d.offset = std::stoull(f[3]);
        d.length = std::stoull(f[4]);
        d.file = f[5];
        m.damage.push_back(std::move(d));
      } else if (f[0] == "folder" && f.size() == 6) {
        folder_entry e;
        e.path = f[1];
        e.bytes = std::stoull(f[2]);
        e.lines = std::stoll(f[3]);
        e.preamble_lines = std::stoll(f[4]);
        e.final_line_end = f[5] == "1";
        m.folders.push_back(std::move(e));
      } else if (f[0] == "message" && f.size() == 12 && !m.folders.empty()) {
        message_entry e;
        e.index = std::stoi(f[1]);
        e.start = std::stoll(f[2]);
        e.end = std::stoll(f[3]);
        e.offset = std::stoull(f[4]);
        e.bytes = std::stoull(f[5]);
        e.deleted = f[6] == "1";
        e.status = unfield(f[7]);
        e.message_id = unfield(f[8]);
        e.kind = unfield(f[9]);
        e.odd = unfield(f[10]);
        e.dup_of = unfield(f[11]);
        m.folders.back().messages.push_back(std::move(e));
      } else if (f[0] == "attachment" && f.size() == 5 && !m.folders.empty() && !m.folders.back().messages.empty()) {
        attachment_entry a;
        a.content_start = std::stoll(f[1]);
        a.content_end = std::stoll(f[2]);
        a.size = std::stoull(f[3]);
        a.name = f[4];
        m.folders.back().messages.back().attachments.push_back(std::move(a));
      } else {
        throw bad();
      }
    } catch (const std::logic_error&) {
      throw bad();
    }
  }
  return m;
}

bool parse_size(const std::string& text, std::uint64_t& bytes) {
  std::size_t used = 0;
  double value = 0;
  try {
    // stod parses the longest numeric prefix; used marks where the unit starts.
    value = std::stod(text, &used);
  } catch (const std::exception&) {
    return false;
  }
  if (value < 0) return false;
  std::string unit = text.substr(used);
  // An optional B, then an optional i, may follow the letter, so "10M", "10MB" and "10MiB" all
  // give 10485760 bytes.
  if (!unit.empty() && (unit.back() == 'B' || unit.back() == 'b')) unit.pop_back();
  if (!unit.empty() && unit.back() == 'i') unit.pop_back();
  double factor = 1;
  // More than one letter left, such as "KK", is refused.
  if (unit.size() > 1) return false;
  if (unit.size() == 1) {
    switch (unit[0]) {
      case 'k':
      case 'K':
        factor = 1024.0;
        break;
      case 'm':
      case 'M':
        factor = 1024.0 * 1024;
        break;
      case 'g':
      case 'G':
        factor = 1024.0 * 1024 * 1024;
        break;
      default:
        return false;
    }
  }
  // Fractions are allowed and truncated: "1.5K" gives 1536.
  bytes = static_cast<std::uint64_t>(value * factor);
  return true;
}

}  // namespace quorvane::store_maker
