#include "mailbox/model/mail_date.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quorvane {

namespace {

// Blanks and control characters, as the Date headers written by older
// clients pad their fields with both.
bool is_trimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_trimmed(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_trimmed(s.back())) s.remove_suffix(1);
  return s;
}

// The first n characters, or all of a shorter text.
std::string_view head(std::string_view s, std::size_t n) { return s.substr(0, std::min(n, s.size())); }
// Everything from index n on, or nothing.
std::string_view tail(std::string_view s, std::size_t n) { return n >= s.size() ? std::string_view{} : s.substr(n); }

// An optionally signed decimal integer filling the whole text.
std::optional<int> to_number(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return std::nullopt;
  int value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

int month_number(std::string_view s) {
  static constexpr const char* names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  if (s.size() != 3) return 1;
  char lower[3];
  for (int i = 0; i < 3; ++i) lower[i] = (s[i] >= 'A' && s[i] <= 'Z') ? char(s[i] - 'A' + 'a') : s[i];
  for (int m = 0; m < 12; ++m)
    if (std::string_view(lower, 3) == names[m]) return m + 1;
  return 1;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : days[m - 1];
}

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

// Two characters ending just before the colon at `colon`, or the first two
// when the colon comes earlier than that, trimmed, as a number (0 if none).
int two_before(std::string_view s, std::size_t colon) {
  const std::string_view field = colon >= 2 ? s.substr(colon - 2, 2) : head(s, 2);
  return to_number(trim(field)).value_or(0);
}

}  // namespace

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
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return 0;
  std::string_view s = trim(text.substr(comma + 1));

  const int day = to_number(trim(head(s, 2))).value_or(1);
  s = trim(tail(s, 2));
  const int month = month_number(trim(head(s, 3)));
  s = trim(tail(s, 3));
  const int year = to_number(trim(head(s, 4))).value_or(1990);
  s = trim(tail(s, 4));

  std::size_t colon = s.find(':');
  if (colon == std::string_view::npos) return 0;
  const int hour = two_before(s, colon);
  s = trim(tail(s, colon + 1));

  colon = s.find(':');
  if (colon == std::string_view::npos) return 0;
  const int minute = two_before(s, colon);
  s = trim(tail(s, colon + 1));

  const int second = to_number(trim(head(s, 2))).value_or(0);
  s = trim(tail(s, 2));

  const std::string_view zone_hours = trim(head(s, 3));
  const std::optional<int> zh_value = to_number(zone_hours);
  s = trim(tail(s, 3));
  if (const std::size_t paren = s.find('('); paren != std::string_view::npos) s = trim(s.substr(0, paren));
  int zh = 0;
  int zm = 0;
  if (zh_value) {
    zh = *zh_value;
    zm = to_number(s).value_or(0);
    // Taken from the sign rather than from zh, so that "-0030" lies west
    // like every other negative zone although its hour reads as 0.
    if (!zone_hours.empty() && zone_hours.front() == '-') zm = -zm;
  }

  // A day, month and year that name no real date sort with the unreadable
  // headers rather than spilling into a neighbouring month.
  if (year < 1 || year > 9999 || day < 1 || day > days_in_month(year, month)) return 0;

  const std::int64_t days = days_from_civil(year, month, day) - epoch_1899_12_30;
  const std::int64_t seconds = std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second +
                               (std::int64_t{local_standard_offset_minutes()} - 60 * zh - zm) * 60;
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
