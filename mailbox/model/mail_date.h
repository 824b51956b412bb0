#pragma once
// Date header values as sortable numbers: a day count with the time of day
// as fraction (0 = 30 December 1899 00:00), in local standard time. Reads
// the date-time of RFC 5322 with its obsolete forms ("Tue, 15 Nov 1994
// 08:12:31 -0500 (EST)", "15 Nov 94 08:12 EST"); anything it cannot read,
// or a date that does not exist, gives 0.

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane {

double parse_mail_date(std::string_view text);

// The local time zone's standard-time offset from UTC in minutes, east
// positive, without daylight saving.
int local_standard_offset_minutes();

// The days of month `month` (1-12) of proleptic Gregorian year `year`.
int days_in_month(int year, int month);

// A calendar date (proleptic Gregorian, month 1-12) as a whole day on the
// scale of parse_mail_date: days since 30 December 1899, local midnight.
std::int64_t day_number(std::int64_t year, int month, int day);

// A value of parse_mail_date as "yyyy_mm_dd hh:nn:ss", to the nearest second.
std::string format_mail_date(double value);

}  // namespace quorvane
