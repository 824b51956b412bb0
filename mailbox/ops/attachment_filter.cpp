/*
 * Decides whether one message part meets every condition an attachment_filter sets, and turns the
 * size and day texts a user writes into the byte counts and parse_mail_date-scale values those
 * conditions compare with.
 */
#include "mailbox/ops/attachment_filter.h"

#include <fnmatch.h>

#include <cstdint>

#include "mailbox/model/mail_date.h"

namespace quorvane {

bool attachment_filter::matches(const message_part& part) const {
  // A part exactly min_size bytes long still passes; only a smaller one is refused.
  if (min_size && part.size < *min_size) return false;
  if (!names.empty()) {
    bool any = false;
    for (const auto& glob : names)
      if (fnmatch(glob.c_str(), part.filename.c_str(), FNM_CASEFOLD) == 0) any = true;
    if (!any) return false;
  }
  if (older_than) {
    // 0 is what an absent or unreadable Date header gives: its age is
    // unknown, so it is not old enough.
    const double date = parse_mail_date(part.message->date);
    if (date == 0 || date >= *older_than) return false;
  }
  return true;
}

std::optional<std::int64_t> parse_size(std::string_view text) {
  std::size_t i = 0;
  std::int64_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Stops before value * 10 plus a digit could pass INT64_MAX, keeping a margin of ten.
    if (value > (INT64_MAX / 10) - 10) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == 0) return std::nullopt;
  // A fraction of a unit ("3.5G"): up to six digits, rounded down to a byte.
  std::int64_t fraction = 0, scale = 1;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t first = i;
    // A seventh fraction digit ends this loop and then fails the unit switch, so "1.1234567K"
    // gives nothing.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 6) {
      fraction = fraction * 10 + (text[i] - '0');
      scale *= 10;
      ++i;
    }
    if (i == first || i == text.size()) return std::nullopt;  // "3.", or a fraction of a byte
  }
  std::int64_t unit = 1;
  if (i < text.size()) {
    switch (text[i]) {
      case 'k':
      case 'K':
        unit = std::int64_t{1} << 10;
        break;
      case 'm':
      case 'M':
        unit = std::int64_t{1} << 20;
        break;
      case 'g':
      case 'G':
        unit = std::int64_t{1} << 30;
        break;
      default:
        return std::nullopt;
    }
    // The suffix must be the last character: "20KB" gives nothing.
    if (++i != text.size()) return std::nullopt;
  }
  if (value > INT64_MAX / unit) return std::nullopt;
  // Computes fraction * unit / scale as quotient and remainder parts so fraction * unit is never
  // formed; "3.5G" gives 5 * 107374182 + 5 * 4 / 10 = 536870912, half a GiB.
  const std::int64_t part = fraction * (unit / scale) + fraction * (unit % scale) / scale;
  if (value * unit > INT64_MAX - part) return std::nullopt;
  return value * unit + part;
}

std::optional<double> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t digits) {
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int y = number(0, 4);
  const int m = number(5, 2);
  const int d = number(8, 2);
  // The upper bound on d comes from days_in_month, which takes the year as well as the month.
  if (m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return std::nullopt;
  return static_cast<double>(day_number(y, m, d));
}

}  // namespace quorvane
