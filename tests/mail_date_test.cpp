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

TEST(ParseMailDate, ReadsTheFieldsInUtc) {
  scoped_tz utc("UTC0");
  struct row {
    const char* text;
    double value;
  };
  const row table[] = {
      {"Tue, 15 Nov 1994 08:12:31 -0500 (EST)", at(nov_15_1994, 13, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 +0000", at(nov_15_1994, 8, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31", at(nov_15_1994, 8, 12, 31)},
      {"Tue, 15 Nov 1994 08:12:31 +0530", at(nov_15_1994, 2, 42, 31)},
      {"Tue, 15 Nov 1994 08:12:31 -0330", at(nov_15_1994, 11, 42, 31)},
      // A negative zone under one hour lies west too.
      {"Tue, 15 Nov 1994 08:12:31 -0030", at(nov_15_1994, 8, 42, 31)},
      {"Sat, 5 Nov 1994 08:12:31 +0000", at(nov_5_1994, 8, 12, 31)},
      {"Tue, 1 Nov 1994 8:12:31 +0000", at(nov_1_1994, 8, 12, 31)},
      {"Tue,15 NOV 1994 08:12:31 +0000", at(nov_15_1994, 8, 12, 31)},
      {"Tue,\t 15 nov 1994\t08:12:31 +0000 \r\n", at(nov_15_1994, 8, 12, 31)},
      {"Thu, 29 Feb 1996 08:12:31 +0000", at(feb_29_1996, 8, 12, 31)},
      {"Mon, 1 Jan 1990 00:00:00 +0000", at(jan_1_1990, 0, 0, 0)},
      {"Sat, 15 Jan 1994 08:12:31 +0000", at(jan_15_1994, 8, 12, 31)},
      // Unreadable, or no such day or time: sorted with the headers that
      // have no date.
      {"", 0},
      {"yesterday", 0},
      {"Tue, xx Nov 1994 08:12:31 +0000", 0},
      {"Tue, 15 Foo 1994 08:12:31 +0000", 0},
      {"Foo, 15 Nov 1994 08:12:31 +0000", 0},
      {"Mon, 1 Jan 19x0 00:00:00 +0000", 0},
      {"Tue, 15 Nov 1994", 0},
      {"Tue, 15 Nov 1994 08:12:31 +abc", 0},
      {"Thu, 31 Apr 1994 08:12:31 +0000", 0},
      {"Wed, 29 Feb 1995 08:12:31 +0000", 0},
      {"Tue, 00 Nov 1994 08:12:31 +0000", 0},
      {"Tue, 15 Nov 1994 24:00:00 +0000", 0},
      {"Tue, 15 Nov 1994 08:60:00 +0000", 0},
  };
  for (const auto& r : table) EXPECT_NEAR(parse_mail_date(r.text), r.value, 1e-9) << r.text;
}

// Day numbers of 7 March in the years the short forms stand for.
constexpr int mar_7_2024 = 45358;
constexpr int mar_7_1999 = 36226;
constexpr int mar_7_2049 = 54489;
constexpr int mar_7_1950 = 18329;
constexpr int mar_7_2000 = 36592;

TEST(ParseMailDate, ReadsTheFormsOfRfc5322ObsoleteOnesIncluded) {
  scoped_tz utc("UTC0");
  struct row {
    const char* text;
    double value;
  };
  const double ten = at(mar_7_2024, 10, 0, 0);
  const row table[] = {
      // the day of the week is optional, and may be written out
      {"07 Mar 2024 10:00:00 +0000", ten},
      {"7 Mar 2024 10:00 +0000", ten},
      {"Thursday, 07 March 2024 10:00:00 +0000", ten},
      {"Thu 07 Mar 2024 10:00:00 +0000", ten},
      // seconds are optional; a leap second counts
      {"Thu, 07 Mar 2024 10:00 +0000", ten},
      {"Thu, 07 Mar 2024 09:59:60 +0000", ten},
      // two-digit years: 00-49 are 20xx, 50-99 19xx; three digits add 1900
      {"Thu, 07 Mar 24 10:00:00 +0000", ten},
      {"Sun, 07 Mar 99 10:00:00 +0000", at(mar_7_1999, 10, 0, 0)},
      {"07 Mar 49 10:00:00 +0000", at(mar_7_2049, 10, 0, 0)},
      {"07 Mar 50 10:00:00 +0000", at(mar_7_1950, 10, 0, 0)},
      {"07 Mar 00 10:00:00 +0000", at(mar_7_2000, 10, 0, 0)},
      {"07 Mar 124 10:00:00 +0000", ten},
      {"07 Mar 099 10:00:00 +0000", at(mar_7_1999, 10, 0, 0)},
      {"07 Mar 7 10:00:00 +0000", 0},
      {"07 Mar ab 10:00:00 +0000", 0},
      // zone names
      {"Thu, 07 Mar 2024 10:00:00 UT", ten},
      {"Thu, 07 Mar 2024 10:00:00 GMT", ten},
      {"Thu, 07 Mar 2024 05:00:00 EST", ten},
      {"Thu, 07 Mar 2024 06:00:00 EDT", ten},
      {"Thu, 07 Mar 2024 04:00:00 CST", ten},
      {"Thu, 07 Mar 2024 05:00:00 CDT", ten},
      {"Thu, 07 Mar 2024 03:00:00 MST", ten},
      {"Thu, 07 Mar 2024 04:00:00 MDT", ten},
      {"Thu, 07 Mar 2024 02:00:00 PST", ten},
      {"Thu, 07 Mar 2024 03:00:00 pdt", ten},
      // military letters and unknown names say nothing: -0000
      {"Thu, 07 Mar 2024 10:00:00 Z", ten},
      {"Thu, 07 Mar 2024 10:00:00 A", ten},
      {"Thu, 07 Mar 2024 10:00:00 M", ten},
      {"Thu, 07 Mar 2024 10:00:00 Y", ten},
      {"Thu, 07 Mar 2024 10:00:00 CET", ten},
      // numeric zones, also as some writers put them
      {"Thu, 07 Mar 2024 11:00:00 +0100", ten},
      {"Thu, 07 Mar 2024 15:30:00 +0530", ten},
      {"Thu, 07 Mar 2024 06:30:00 -0330", ten},
      {"Thu, 07 Mar 2024 10:00:00 -0000", ten},
      {"Thu, 07 Mar 2024 11:00:00 +01:00", ten},
      // comments and blanks anywhere, nested and quoted
      {"Thu, 07 Mar 2024 11:00:00 +0100 (CET)", ten},
      {"Thu (day), 07 (a (nested) one) Mar 2024 11:00:00 +0100", ten},
      {"(before) Thu, 07 Mar 2024 11:00:00 +0100 (a \\) b)", ten},
      {"Thu, 07 Mar 2024 10 : 00 : 00 +0000", ten},
      {"Thu,\r\n 07 Mar 2024\r\n\t10:00:00 +0000", ten},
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
