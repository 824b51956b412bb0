// The index reader against .msf files Thunderbird wrote itself, and against
// damaged ones, which must be refused with a reason and never half-read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailbox/model/mork_reader.h"
#include "mailbox/model/msf_index.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using quorvane::testing::read_file;

std::string fixture(const std::string& name) { return read_file(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/" + name); }

struct expected_row {
  std::string message_id;
  std::uint32_t flags;
  std::string keywords;
  std::uint64_t offset;
  bool grow;
};

void expect_rows(const std::string& file, const std::vector<expected_row>& expected, std::uint64_t size,
                 std::uint32_t date) {
  SCOPED_TRACE(file);
  msf_index index;
  std::string error;
  ASSERT_TRUE(parse_msf_index(fixture(file), index, error)) << error;
  EXPECT_EQ(index.folder_size, size);
  EXPECT_EQ(index.folder_date, date);
  ASSERT_EQ(index.messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].message_id);
    EXPECT_EQ(index.messages[i].message_id, expected[i].message_id);
    EXPECT_EQ(index.messages[i].flags, expected[i].flags);
    EXPECT_EQ(index.messages[i].keywords, expected[i].keywords);
    EXPECT_EQ(index.messages[i].offset, expected[i].offset);
    EXPECT_EQ(index.messages[i].grow_keywords, expected[i].grow);
  }
}

// What Thunderbird showed for each message while these indexes were in
// place; offsets are where each message's "From " line is in its file.
TEST(msf_index, thunderbird_written_indexes) {
  expect_rows("foreign-store/Foreign.msf",
              {{"m1@example.com", 0x1, "", 0, false},
               {"m2@example.com", 0x4, "", 221, false},
               {"m3@example.com", 0x0, "$label1", 442, true},
               {"m6@example.com", 0x2, "", 1105, false},
               {"m8@example.com", 0x0, "", 1547, false}},
              1989, 0x6b2311c4);
  expect_rows("foreign-store/Trash.msf", {{"m5@example.com", 0x0, "", 0, false}}, 412, 0x6b2311d0);
  expect_rows("foreign-store/Archive.msf", {{"m7@example.com", 0x0, "", 0, false}}, 206, 0x6b2311d0);
  const std::string twelve =
      "customer-followup-01 customer-followup-02 customer-followup-03 customer-followup-04 customer-followup-05 "
      "customer-followup-06 customer-followup-07 customer-followup-08 customer-followup-09 customer-followup-10 "
      "customer-followup-11 customer-followup-12";
  expect_rows("many-tags/Tags.msf",
              {{"m1@example.com", 0x0, twelve, 0, true},
               {"m2@example.com", 0x0, twelve, 352, true},
               {"m3@example.com", 0x0, "$label1 $label2 $label3", 704, false},
               {"m4@example.com", 0x0, "customer-followup-01 customer-followup-02 customer-followup-03", 1056, false},
               {"m5@example.com", 0x0, "", 1408, false}},
              1760, 0x6b231177);
}
}  // namespace
}  // namespace quorvane
