#include "mailbox/model/mail_date.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvane {

namespace {

// Words of a date as RFC 5322 writes them: numbers, names and single
// characters, with the blanks, control characters and (nested, quoted)
// comments between them passed over.
class date_tokens {
 public:
  explicit date_tokens(std::string_view text) : text_(text) {}

  enum kind { END, NUMBER, WORD, MARK };
  struct token {
    kind type = END;
    std::string_view text;
  };

  token peek() {
    skip_cfws();
    if (at_ >= text_.size()) return {};
    const char c = text_[at_];
    std::size_t end = at_ + 1;
    if (is_digit(c)) {
      while (end < text_.size() && is_digit(text_[end])) ++end;
      return {NUMBER, text_.substr(at_, end - at_)};
    }
    if (is_letter(c)) {
      while (end < text_.size() && is_letter(text_[end])) ++end;
      return {WORD, text_.substr(at_, end - at_)};
    }
    return {MARK, text_.substr(at_, 1)};
  }
  token next() {
    const token t = peek();
    at_ += t.text.size();
    return t;
  }
  bool take_mark(char mark) {
    const token t = peek();
    if (t.type != MARK || t.text[0] != mark) return false;
    next();
    return true;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }
  static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  void skip_cfws() {
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (depth > 0 && c == '\\') {
        at_ += 2;
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0) {
        --depth;
      } else if (depth == 0 && static_cast<unsigned char>(c) > ' ') {
        return;
      }
      ++at_;
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// A number of at most `max_digits` digits, else -1.
int number_of(const date_tokens::token& t, std::size_t max_digits) {
  if (t.type != date_tokens::NUMBER || t.text.size() > max_digits) return -1;
  int value = 0;
  for (char c : t.text) value = value * 10 + (c - '0');
  return value;
}

bool same_word(std::string_view a, std::string_view lower) {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = (a[i] >= 'A' && a[i] <= 'Z') ? char(a[i] - 'A' + 'a') : a[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// The index of a name written as its three-letter abbreviation or in full,
// or -1.
template <std::size_t N>
int name_index(std::string_view word, const char* const (&full)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (same_word(word, std::string_view(full[i], 3)) || same_word(word, full[i])) return static_cast<int>(i);
  return -1;
}

constexpr const char* day_names[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
constexpr const char* month_names[] = {"january", "february", "march",     "april",   "may",      "june",
                                       "july",    "august",   "september", "october", "november", "december"};

// Minutes east of UTC of a zone written as a name. RFC 5322 (4.3): the
// military letters were defined with the wrong sign in RFC 822, so they
// and any other name not known say nothing, that is -0000.
int named_zone_minutes(std::string_view name) {
  static const struct {
    const char* name;
    int hours;
  } zones[] = {{"ut", 0},   {"gmt", 0},  {"est", -5}, {"edt", -4}, {"cst", -6},
               {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  for (const auto& z : zones)
    if (same_word(name, z.name)) return z.hours * 60;
  return 0;
}

// The zone after the time, in minutes east of UTC: "+hhmm"/"-hhmm" (also
// "+hh" and "+hh:mm", as some writers put it), a name, or nothing (0).
std::optional<int> zone_minutes(date_tokens& tokens) {
  const date_tokens::token t = tokens.peek();
  if (t.type == date_tokens::WORD) return named_zone_minutes(t.text);
  if (t.type != date_tokens::MARK || (t.text[0] != '+' && t.text[0] != '-')) return 0;
  const int sign = t.text[0] == '-' ? -1 : 1;
  tokens.next();
  const date_tokens::token digits = tokens.next();
  int hours = -1;
  int minutes = 0;
  if (digits.type == date_tokens::NUMBER && digits.text.size() == 4) {
    hours = number_of(digits, 4) / 100;
    minutes = number_of(digits, 4) % 100;
  } else if ((hours = number_of(digits, 2)) >= 0 && tokens.take_mark(':')) {
    minutes = number_of(tokens.next(), 2);
  }
  if (hours < 0 || hours > 99 || minutes < 0 || minutes > 59) return std::nullopt;
  return sign * (hours * 60 + minutes);
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days since 1 March of year 0 in the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

const std::int64_t epoch_1899_12_30 = days_from_civil(1899, 12, 30);

}  // namespace

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

std::int64_t day_number(std::int64_t year, int month, int day) {
  return days_from_civil(year, month, day) - epoch_1899_12_30;
}

int local_standard_offset_minutes() {
  // tzset() costs microseconds (it takes a lock and compares the zone), and
  // a dialog fill parses a date per row: ask again only when TZ changed.
  thread_local bool known = false;
  thread_local bool had_tz = false;
  thread_local std::string last_tz;
  thread_local int offset = 0;
  const char* tz = std::getenv("TZ");
  if (known && had_tz == (tz != nullptr) && (!tz || last_tz == tz)) return offset;
  // glibc's `timezone` is the standard-time offset west of UTC, whatever the
  // daylight-saving state of today.
  tzset();
  offset = static_cast<int>(-timezone / 60);
  known = true;
  had_tz = tz != nullptr;
  last_tz = tz ? tz : "";
  return offset;
}

double parse_mail_date(std::string_view text) {
  // [day-of-week ","] day month year hour ":" minute [":" second] [zone],
  // with the obsolete forms of RFC 5322 (4.3): comments and blanks
  // anywhere, two- and three-digit years, zone names.
  date_tokens tokens(text);
  if (tokens.peek().type == date_tokens::WORD) {
    if (name_index(tokens.next().text, day_names) < 0) return 0;
    tokens.take_mark(',');
  }
  const int day = number_of(tokens.next(), 2);
  const date_tokens::token month_word = tokens.next();
  const int month = month_word.type == date_tokens::WORD ? name_index(month_word.text, month_names) + 1 : 0;
  const date_tokens::token year_digits = tokens.next();
  int year = number_of(year_digits, 9);
  if (year < 0 || year_digits.text.size() < 2) return 0;
  if (year_digits.text.size() == 2) year += year < 50 ? 2000 : 1900;
  if (year_digits.text.size() == 3) year += 1900;

  const int hour = number_of(tokens.next(), 2);
  if (!tokens.take_mark(':')) return 0;
  const int minute = number_of(tokens.next(), 2);
  int second = 0;
  if (tokens.take_mark(':')) second = number_of(tokens.next(), 2);
  const std::optional<int> zone = zone_minutes(tokens);

  // A date that names no real instant sorts with the unreadable headers
  // rather than spilling into a neighbouring day or month.
  if (day < 1 || month < 1 || year < 1 || year > 9999 || day > days_in_month(year, month)) return 0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60 || !zone) return 0;

  const std::int64_t days = day_number(year, month, day);
  const std::int64_t seconds = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second +
                               (std::int64_t{local_standard_offset_minutes()} - *zone) * 60;
  return static_cast<double>(days) + static_cast<double>(seconds) / 86400.0;
}

std::string format_mail_date(double value) {
  // Whole seconds, rounded, so that 08:12:31 does not print as 08:12:30
  // after the fraction went through floating point.
  const auto total = static_cast<std::int64_t>(value * 86400.0 + (value >= 0 ? 0.5 : -0.5));
  std::int64_t days = total / 86400;
  std::int64_t secs = total % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  // civil_from_days, counted from 1 March of year 0.
  const std::int64_t z = days + epoch_1899_12_30;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld_%02d_%02d %02d:%02d:%02d", static_cast<long long>(y), m, d,
                static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
  return buf;
}

}  // namespace quorvane
