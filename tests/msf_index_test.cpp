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

std::string fixture(const std::string& name) {
  return read_file(std::string(QUORVANE_FIXTURES) + "/thunderbird-index/" + name);
}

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
  // Thunderbird patched the status of these messages into their own header
  // lines, committed each change as a group, and kept the escaped bytes of
  // a Message-ID with UTF-8, ')', '\\' and '$' in it; p7 it deleted.
  expect_rows("patched-and-compacted/Patched.msf",
              {{"p1@example.com", 0x1, "", 0, false},
               {"p2@example.com", 0x4, "", 321, false},
               {"p3@example.com", 0x3, "", 642, false},
               {"p4@example.com", 0x0, "$label1 $label4 todo", 963, false},
               {"gr\xc3\xbc\xc3\x9f"
                "e-5@example.com",
                0x0, "erledigt=20=e2=9c=93", 1284, false},
               {"p6)a\\b$c@example.com", 0x0, "erledigt=20=e2=9c=93 $label2", 1612, false},
               {"p8@example.com", 0x0, "", 2260, false}},
              2581, 0x6b233a7d);
  // Written by Thunderbird's own compaction (new offsets), then updated by
  // a later commit that marked c6 read.
  expect_rows("patched-and-compacted/Compacted.msf",
              {{"c1@example.com", 0x1, "", 0, false},
               {"c2@example.com", 0x4, "", 323, false},
               {"c3@example.com", 0x0, "$label3", 646, true},
               {"c6@example.com", 0x1, "", 969, false}},
              1292, 0x6b233aa0);
  expect_rows("patched-and-compacted/Trash.msf", {{"c5@example.com", 0x0, "", 0, false}}, 175, 0x6b233a7d);
  // A message without Message-ID (Thunderbird made one up), one whose
  // Message-ID is continued over lines, flags Thunderbird derived itself
  // (0x10 "Re:", 0x10000000 attachment), tags from the file's header line
  // and tags removed again; written out whole by a compressing commit.
  std::string id = "long-";
  for (int i = 0; i < 9; ++i) id += "0123456789abcdef";
  id += "@example.com";
  expect_rows("odd-messages/Odd.msf",
              {{"md5:p2vyPd0DU3DHkvG3FiT8Gw==", 0x4, "", 0, false},
               {id, 0x4, "", 138, false},
               {"o3@example.com", 0x11, "", 454, false},
               {"o4@example.com", 0x5, "$label5", 627, false},
               {"o5@example.com", 0x10000001, "", 950, false},
               {"o6@example.com", 0x0, "$label1 keep", 1317, true}},
              1491, 0x6b233ad1);
}
constexpr const char* header = "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n";

// A small index in Thunderbird's layout, with `tail` appended: message rows
// 1 (at 0) and 2 (at 221) and the folder information.
std::string small_index(const std::string& tail) {
  return std::string(header) +
         "< <(a=c)> // (f=iso-8859-1)\n"
         "  (80=ns:msg:db:row:scope:msgs:all)(83=message-id)(88=flags)(96=ns:msg:db:table:kind:msgs)\n"
         "  (9F=ns:msg:db:row:scope:dbfolderinfo:all)(A0=ns:msg:db:table:kind:dbfolderinfo)\n"
         "  (A3=folderSize)(A5=folderDate)(AF=storeToken)(B3=keywords)>\n"
         "<(90=a\\)b$41\\\n"
         "c)(91=221)>\n"
         "{1:^80 {(k^96:c)(s=9)} [1(^83^90)(^88=1)(^AF=0)] [2(^83=x@y)(^AF^91)]}\n"
         "{1:^9F {(k^A0:c)(s=9)} [1(^A3=1b2)(^A5=6b2311c4)]}\n" +
         tail;
}

// Escapes, continuations, committed, aborted and unfinished groups, cuts.
TEST(msf_index, updates_and_escapes) {
  struct case_t {
    const char* name;
    std::string tail;
    std::vector<std::pair<std::string, std::uint32_t>> rows;  // Message-ID, flags
  };
  const std::vector<case_t> cases{
      {"plain", "", {{"a)bAc", 1}, {"x@y", 0}}},
      {"committed group", "@$${1{@[2:^80(^88=4)]@$$}1}@\n", {{"a)bAc", 1}, {"x@y", 4}}},
      {"aborted group", "@$${2{@[2:^80(^88=4)]@$$}~~}@\n", {{"a)bAc", 1}, {"x@y", 0}}},
      {"group the file ends in", "@$${3{@[2:^80(^88=4)]", {{"a)bAc", 1}, {"x@y", 0}}},
      {"row removed from the table", "@$${4{@{1:^80 -[-1]}@$$}4}@", {{"x@y", 0}}},
      {"table emptied, one row back", "@$${5{@{-1:^80 {(k^96:c)} 2 }@$$}5}@", {{"x@y", 0}}},
      {"row cut and rewritten", "@$${6{@[-2:^80(^83=z@y)(^AF=221)]@$$}6}@", {{"a)bAc", 1}, {"z@y", 0}}},
      {"cell removed", "[1:^80 -(^88=)]", {{"a)bAc", 0}, {"x@y", 0}}},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    msf_index index;
    std::string error;
    ASSERT_TRUE(parse_msf_index(small_index(c.tail), index, error)) << error;
    ASSERT_EQ(index.messages.size(), c.rows.size());
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(index.messages[i].message_id, c.rows[i].first);
      EXPECT_EQ(index.messages[i].flags, c.rows[i].second);
    }
    EXPECT_EQ(index.folder_size, 0x1b2u);
  }
}

// Damage is refused with the line it is on, never read around.
// Thunderbird's rule for a current index: the same size and, for a file
// that is not empty, times at most the leeway apart either way, taken as
// 32-bit seconds; a leeway of 0 asks for the very second.
TEST(msf_index, an_index_is_current_as_thunderbird_decides) {
  struct case_t {
    std::uint64_t size;
    std::int64_t mtime;
    std::int32_t leeway;
    bool current;
  };
  const std::uint32_t date = 0x6b2311c4;
  const std::vector<case_t> cases{
      {100, date, 0, true},
      {100, date + 1, 0, false},
      {101, date, 4000, false},
      {100, date + 4000, 4000, true},
      {100, date - 4000, 4000, true},
      {100, date + 4001, 4000, false},
      {100, date - 4001, 4000, false},
      {100, date + 3600, 60, false},
      {100, date + 0x100000000LL, 4000, true},  // the high bits are not stored
      {100, date - 5, -1, false},               // a negative leeway trusts nothing that differs
      {0, date + 100000, 4000, false},          // the sizes still differ
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.mtime - date) + " " + std::to_string(c.leeway));
    EXPECT_EQ(index_is_current(100, date, c.size, c.mtime, c.leeway), c.current);
  }
  // An empty folder's index is trusted whatever the times.
  EXPECT_TRUE(index_is_current(0, date, 0, date + 100000, 0));
}

TEST(msf_index, damaged_indexes_are_refused_with_a_reason) {
  const std::string good = small_index("");
  struct case_t {
    const char* name;
    std::string text;
    const char* reason;  // part of the error
  };
  const std::vector<case_t> cases{
      {"empty", "", "not a Mork 1.4 file"},
      {"another format", "SQLite format 3", "not a Mork 1.4 file"},
      {"cut inside a row", good.substr(0, good.find("(^AF^91)") + 4), "line 8: the file ends inside"},
      {"undefined atom", small_index("[2:^80(^88^99)]"), "line 10: reference to an undefined atom 99"},
      {"stray byte", small_index("#"), "line 10: unexpected byte '#'"},
      {"bad $ escape", small_index("<(92=$zz)>"), "'$' not followed by two hex digits"},
      {"flags not hex", small_index("[2:^80(^88=zz)]"), "message row 2 has flags that are not a number"},
      {"no place", small_index("[-2:^80(^83=q)]"), "message row 2 has no valid place"},
      {"group ends with another id", small_index("@$${7{@@$$}8}@"), "another group's id"},
      {"no folder information", std::string(header) + "<(a=b)>", "no folder information"},
  };
  for (const case_t& c : cases) {
    SCOPED_TRACE(c.name);
    msf_index index;
    std::string error;
    EXPECT_FALSE(parse_msf_index(c.text, index, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace quorvane
