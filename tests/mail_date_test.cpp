// Date headers turned into sort values: the fixed-position reading, the
// zone arithmetic against the local standard offset, and the formatting
// used by the sort trace.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "mailbox/model/mail_date.h"

namespace quorvane {
namespace {

// Sets TZ for one test and puts the old value back.
class scoped_tz {
 public:
  explicit scoped_tz(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~scoped_tz() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

double at(int days, int h, int m, int s) { return days + (h * 3600 + m * 60 + s) / 86400.0; }

// Day numbers counted from 30 December 1899.
constexpr int nov_15_1994 = 34653;
constexpr int nov_1_1994 = 34639;
constexpr int nov_5_1994 = 34643;
constexpr int jan_15_1994 = 34349;
constexpr int jan_1_1990 = 32874;
constexpr int feb_29_1996 = 35124;

TEST(ParseMailDate, ReadsFieldsByPositionInUtc) {
  scoped_tz utc("UTC0");
  struct row {
    const char* text;
    double value;
  };
  const row table[] = {
      {"Tue, 15 Nov 1994 08:12:31 -0500 (EST)", at(nov_15_1994, 13, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 +0000", at(nov_15_1994, 8, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 GMT", at(nov_15_1994, 8, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31", at(nov_15_1994, 8, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 +0530", at(nov_15_1994, 2, 42, 31)},
      {"Tue, 15 Nov 1994 08:12:31 +0100 (CET)", at(nov_15_1994, 7, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 -0330", at(nov_15_1994, 11, 42, 31)},
      // A negative zone under one hour lies west too.
      {"Tue, 15 Nov 1994 08:12:31 -0030", at(nov_15_1994, 8, 42, 31)},
      // Without weekday and comma, or without seconds: unreadable.
      {"15 Nov 1994 08:12:31 +0000", 0},
      {"Tue, 15 Nov 1994 08:12 +0000", 0},
      {"", 0},
      // The hour is the two characters before the colon: "8:" is no number.
      {"Tue, 1 Nov 1994 8:12:31 +0000", at(nov_1_1994, 0, 12, 31)},
      {"Sat, 5 Nov 1994 08:12:31 +0000", at(nov_5_1994, 8, 12, 31)},
      {"Tue,15 NOV 1994 08:12:31 +0000", at(nov_15_1994, 8, 12, 31)},
      {"Tue,\t 15 nov 1994\t08:12:31 +0000 \r\n", at(nov_15_1994, 8, 12, 31)},
      // Unreadable fields fall back to day 1, January, 1990, second 0.
      {"Tue, xx Nov 1994 08:12:31 +0000", at(nov_1_1994, 8, 12, 31)},
      {"Tue, 15 Foo 1994 08:12:31 +0000", at(jan_15_1994, 8, 12, 31)},
      {"Mon, 1 Jan 19x0 00:00:xx +0000", at(jan_1_1990, 0, 0, 0)},
      // Dates that do not exist sort with the unreadable ones.
      {"Thu, 31 Apr 1994 08:12:31 +0000", 0},
      {"Wed, 29 Feb 1995 08:12:31 +0000", 0},
      {"Thu, 29 Feb 1996 08:12:31 +0000", at(feb_29_1996, 8, 12, 31)},
      {"Tue, 00 Nov 1994 08:12:31 +0000", 0},
  };
  for (const auto& r : table) EXPECT_NEAR(parse_mail_date(r.text), r.value, 1e-9) << r.text;
}

TEST(ParseMailDate, ConvertsToLocalStandardTimeWithoutDaylightSaving) {
  // July: New York keeps daylight saving then, but the value stays in
  // standard time (-0500), as does Berlin's (+0100).
  {
    scoped_tz tz("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(local_standard_offset_minutes(), -300);
    EXPECT_EQ(format_mail_date(parse_mail_date("Fri, 1 Jul 2011 12:00:00 +0000")), "2011_07_01 07:00:00");
    EXPECT_EQ(format_mail_date(parse_mail_date("Tue, 15 Nov 1994 08:12:31 -0500 (EST)")), "1994_11_15 08:12:31");
  }
  {
    scoped_tz tz("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(local_standard_offset_minutes(), 60);
    EXPECT_EQ(format_mail_date(parse_mail_date("Fri, 1 Jul 2011 12:00:00 +0000")), "2011_07_01 13:00:00");
  }
  {
    scoped_tz tz("IST-5:30");
    EXPECT_EQ(local_standard_offset_minutes(), 330);
  }
}

TEST(ParseMailDate, OrdersInstantsAcrossZones) {
  scoped_tz utc("UTC0");
  // The same instant in two zones is equal; one second later is later.
  EXPECT_DOUBLE_EQ(parse_mail_date("Tue, 15 Nov 1994 08:12:31 -0500"),
                   parse_mail_date("Tue, 15 Nov 1994 14:12:31 +0100"));
  EXPECT_LT(parse_mail_date("Tue, 15 Nov 1994 08:12:31 -0500"), parse_mail_date("Tue, 15 Nov 1994 13:12:32 GMT"));
  EXPECT_LT(0.0, parse_mail_date("Mon, 1 Jan 1900 00:00:00 +0000"));
}

TEST(FormatMailDate, RoundsToTheSecondOnBothSidesOfTheEpoch) {
  const std::pair<double, const char*> table[] = {
      {0, "1899_12_30 00:00:00"},
      {at(nov_15_1994, 8, 12, 31), "1994_11_15 08:12:31"},
      {at(nov_15_1994, 23, 59, 59) + 0.4 / 86400, "1994_11_15 23:59:59"},
      {at(nov_15_1994, 23, 59, 59) + 0.6 / 86400, "1994_11_16 00:00:00"},
      {at(feb_29_1996, 0, 0, 1), "1996_02_29 00:00:01"},
      {-36522 + 0.5, "1800_01_01 12:00:00"},
      {-1, "1899_12_29 00:00:00"},
  };
  for (const auto& [value, text] : table) EXPECT_EQ(format_mail_date(value), text) << value;
}

}  // namespace
}  // namespace quorvane
