// The attachment filter of an unattended strip: the size and day texts a
// user writes, and which parts the filter lets through when its conditions
// are combined.

#include "mailbox/ops/attachment_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "mailbox/model/mail_date.h"
#include "mailbox/model/records.h"

namespace quorvane {
namespace {

// Sizes are a whole number or a decimal with digits on both sides of the point, then at most one
// letter K, M or G in either case, each a power of 1024. "3.5G" is 3.5 × 2^30 = 7 × 2^29 =
// 3758096384. "1.25M" is 1310720. A fraction needs a letter, because "1.5" would be part of a
// byte. 8589934591 is 2^33 − 1, so with G it is 2^63 − 2^30, the largest that fits in int64. 2^33
// with G is 2^63 and overflows.
TEST(AttachmentFilter, ReadsSizes) {
  const struct {
    const char* text;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"0", 0},
      {"500", 500},
      {"20K", 20 << 10},
      {"20k", 20 << 10},
      {"3M", 3 << 20},
      {"1g", std::int64_t{1} << 30},
      {"3.5G", std::int64_t{7} << 29},
      {"0.5k", 512},
      {"1.25M", (std::int64_t{5} << 20) / 4},
      {"1.", std::nullopt},
      {".5G", std::nullopt},
      {"1.5", std::nullopt},                            // a fraction of a byte
      {"8589934591G", std::int64_t{8589934591} << 30},  // the largest that fits
      {"8589934592G", std::nullopt},                    // one more overflows
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"12X", std::nullopt},
      {"12KB", std::nullopt},
      {"-5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
  };
  // The text is printed beside a failure, so each case can be found.
  for (const auto& c : cases) EXPECT_EQ(parse_size(c.text), c.bytes) << c.text;
}

// Days count from 1899-12-30 as day 0, in strict YYYY-MM-DD form with two-digit month and day.
// 1994-11-15 is day 34653. Month 13 or 0, day 0, 31 April and 29 February of a non-leap year are
// refused, as are other separators, missing dashes and letters.
TEST(AttachmentFilter, ReadsDaysOnTheMailDateScale) {
  const struct {
    const char* text;
    std::optional<double> day;
  } cases[] = {
      {"1899-12-30", 0},
      {"1994-11-15", 34653},
      {"2000-02-29", 36585},  // a century that is a leap year
      {"2024-02-29", 45351},
      {"2023-02-29", std::nullopt},
      {"1900-02-29", std::nullopt},  // a century that is not
      {"2020-13-01", std::nullopt},
      {"2020-00-10", std::nullopt},
      {"2020-04-31", std::nullopt},
      {"2020-04-00", std::nullopt},
      {"20240101", std::nullopt},
      {"2024-1-01", std::nullopt},
      {"2024/01/01", std::nullopt},
      {"2024-01-0a", std::nullopt},
      {"", std::nullopt},
  };
  // Each case is named by its text on failure.
  for (const auto& c : cases) EXPECT_EQ(parse_day(c.text), c.day) << c.text;
  // The same scale as a Date header read at midnight of that day.
  EXPECT_EQ(*parse_day("1994-11-15"), static_cast<double>(day_number(1994, 11, 15)));
}

// A part passes only when it meets every condition set. The size limit is inclusive, so 6000
// passes a minimum of 6000. Name patterns ignore letter case: "Report.PDF" matches "*.pdf". One
// matching pattern is enough. A part of an undated message never counts as older. Together,
// old_pdf alone passes: 6000 ≥ 1000, a pdf, and from 2012. old_jpg is 900 bytes, and the others
// are new or undated.
TEST(AttachmentFilter, LetsThroughWhatMeetsEveryCondition) {
  mbox_folder folder(nullptr, "Inbox", "Inbox");
  mbox_message old_message(&folder);
  old_message.date = "Mon, 2 Jan 2012 10:00:00 +0000";
  mbox_message new_message(&folder);
  new_message.date = "Tue, 2 Jan 2018 10:00:00 +0000";
  // No date is set, so the age condition cannot hold for its part.
  mbox_message undated(&folder);
  // Each part belongs to the given message, which the filter reads the date from. The second
  // argument is left null.
  const auto part = [](mbox_message& message, const char* name, std::int64_t size) {
    auto p = std::make_unique<message_part>(&message, nullptr);
    p->filename = name;
    p->size = size;
    return p;
  };
  const auto old_pdf = part(old_message, "Report.PDF", 6000);
  const auto old_jpg = part(old_message, "photo.jpg", 900);
  const auto new_pdf = part(new_message, "a.pdf", 90000);
  const auto undated_pdf = part(undated, "b.pdf", 90000);

  // The threshold is on the same day scale as a message's date.
  const double jan_2015 = *parse_day("2015-01-01");
  const struct {
    const char* what;
    attachment_filter filter;
    bool old_pdf, old_jpg, new_pdf, undated_pdf;
  } cases[] = {
      {"no condition", {}, true, true, true, true},
      {"size at the limit", {.min_size = 6000}, true, false, true, true},
      {"size above it", {.min_size = 6001}, false, false, true, true},
      {"name in any case", {.names = {"*.pdf"}}, true, false, true, true},
      {"any of the names", {.names = {"*.zip", "photo.*"}}, false, true, false, false},
      {"older, an undated one never", {.older_than = jan_2015}, true, true, false, false},
      {"all at once", {.min_size = 1000, .names = {"*.pdf"}, .older_than = jan_2015}, true, false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.filter.matches(*old_pdf), c.old_pdf) << c.what;
    EXPECT_EQ(c.filter.matches(*old_jpg), c.old_jpg) << c.what;
    EXPECT_EQ(c.filter.matches(*new_pdf), c.new_pdf) << c.what;
    EXPECT_EQ(c.filter.matches(*undated_pdf), c.undated_pdf) << c.what;
  }
  // Empty means no condition at all.
  EXPECT_TRUE(attachment_filter{}.empty());
  // A pattern that matches every name still counts as a condition.
  EXPECT_FALSE(attachment_filter{.names = {"*"}}.empty());
}

}  // namespace
}  // namespace quorvane
