// The dedupe and strip-attachments commands: list modes change nothing,
// the runs take the proposal or the filters, and bad options are refused
// before anything is touched.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::lines;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

using text_lines = std::vector<std::string>;

// Builds one message of exactly `total` lines: seven header lines, then numbered body lines until
// the size reaches `total`. For example, `total` 40 gives 33 body lines, "body 7" through "body
// 39". Copies made with the same id share From and Date, so only their Subject and length can
// differ. A `total` of 7 or less still yields the seven header lines.
text_lines message(const std::string& id, int total, const std::string& subject) {
  text_lines l{"From - Mon Jan 01 00:00:00 2024",
               "X-Mozilla-Status: 0001",
               "From: Ann <ann@example.org>",
               "Date: Mon, 1 Jan 2024 10:00:00 +0000",
               "Subject: " + subject,
               "Message-ID: " + id,
               ""};
  while (static_cast<int>(l.size()) < total) l.push_back("body " + std::to_string(l.size()));
  return l;
}

// A message dated `date` ("" for none) with one attachment per name; each
// attachment has `lines` content lines of 60 bytes.
text_lines with_attachments(const std::string& date, const std::vector<std::pair<std::string, int>>& parts) {
  text_lines l{"From - Mon Jan 01 00:00:00 2024", "X-Mozilla-Status: 0001", "From: Bob <bob@example.org>"};
  // With an empty `date` the Date header is left out, which leaves the message's age unknown to
  // `--older-than`.
  if (!date.empty()) l.push_back("Date: " + date);
  l.insert(l.end(), {"Subject: files", "Content-Type: multipart/mixed; boundary=\"B\"", "", "--B",
                     "Content-Type: text/plain", "", "See attached."});
  // Each attachment part adds four lines (boundary, type, disposition with the filename, blank)
  // before its content.
  for (const auto& [name, count] : parts) {
    l.insert(l.end(), {"--B", "Content-Type: application/octet-stream",
                       "Content-Disposition: attachment; filename=\"" + name + "\"", ""});
    // A count of 120 gives 7200 content bytes. That is above 5K (5120) and below 8K (8192), which
    // the filter table in `every_given_filter_must_match` relies on.
    for (int i = 0; i < count; ++i) l.push_back(std::string(60, 'A'));
  }
  // The closing boundary ends the multipart body, and the trailing empty line separates this
  // message from the next one in a joined folder.
  l.insert(l.end(), {"--B--", ""});
  return l;
}

// Concatenates messages in the given order to form one folder file, so positions and "first in
// list order" follow the argument order.
text_lines join(std::initializer_list<text_lines> parts) {
  text_lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// The attachment names the notes in a folder file say were removed.
std::set<std::string> removed_names(const std::string& file) {
  std::set<std::string> out;
  const std::string lead = "Attachment [";
  for (std::size_t at = file.find(lead); at != std::string::npos; at = file.find(lead, at + 1)) {
    const std::size_t end = file.find("] removed by Thunderbird Quorvane", at);
    if (end != std::string::npos) out.insert(file.substr(at + lead.size(), end - at - lead.size()));
  }
  return out;
}

// Each test gets its own scoped environment. The store is the "lf" directory inside it, and Inbox
// is a plain file in that store.
struct cli_fixture : ::testing::Test {
  scoped_test_env env;
  std::string store() const { return env.path("lf"); }
  std::string inbox() const { return store() + "/Inbox"; }
  testing::cli_result run(std::vector<std::string> args) {
    // The options go in front so they come before the command word, and every command works on
    // this test store instead of a discovered profile.
    args.insert(args.begin(), {"--local-folders", store()});
    return run_cli(args);
  }
};

TEST_F(cli_fixture, dedupe_list_shows_the_groups_and_changes_nothing) {
  // Inbox holds two copies of `<m@x>` (40 and 52 lines) and one unique message. Sub holds a third
  // 52-line copy.
  const auto inbox_text =
      join({message("<m@x>", 40, "small"), message("<m@x>", 52, "big"), message("<solo@x>", 9, "solo")});
  const auto sub_text = message("<m@x>", 52, "sub copy");
  write_file(inbox(), lines(inbox_text));
  write_file(store() + "/Inbox.sbd/Sub", lines(sub_text));

  // The copies differ in subject and length: other content under one id,
  // proposed only when asked.
  const auto r = run({"dedupe", "--list", "--include-different"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The group starts at its Message-ID header. Cutting the output there keeps the row checks
  // inside this group.
  const std::size_t group = r.out.find("Message-ID: <m@x>\n");
  ASSERT_NE(group, std::string::npos) << r.out;
  const std::string rows = r.out.substr(group);
  // The first 52-line copy in list order is kept, the other two go.
  EXPECT_TRUE(contains(rows,
                       "keep  \tLocal Folders/Inbox\tMon, 1 Jan 2024 10:00:00 +0000\tAnn <ann@example.org>\tbig\t52 "
                       "lines\tkept: first\n"))
      << rows;
  // The Sub copy has the same length as the kept copy, yet it is removed because Inbox comes first
  // in list order.
  EXPECT_TRUE(contains(rows, "remove\tLocal Folders/Inbox/Sub\t")) << rows;
  EXPECT_TRUE(contains(rows,
                       "remove\tLocal Folders/Inbox\tMon, 1 Jan 2024 10:00:00 +0000\tAnn <ann@example.org>\tsmall\t40 "
                       "lines\tsame Message-ID, different content\n"))
      << rows;
  // A Message-ID seen only once forms no group, so that message never appears in the list.
  EXPECT_FALSE(contains(r.out, "solo"));
  EXPECT_TRUE(contains(r.out, "1 groups of duplicates, 2 copies would be removed"));
  // A list run must leave both folder files byte for byte as written, and must leave nothing in
  // the tmp directory.
  EXPECT_EQ(read_file(inbox()), lines(inbox_text));
  EXPECT_EQ(read_file(store() + "/Inbox.sbd/Sub"), lines(sub_text));
  EXPECT_TRUE(list_names(env.path("tmp")).empty());
}

TEST_F(cli_fixture, dedupe_marks_all_but_the_proposed_copy) {
  const auto text = join({message("<m@x>", 40, "small"), message("<m@x>", 52, "big")});
  write_file(inbox(), lines(text));
  // CR LF asked for: every line of the LF folder comes out with CR LF.
  const auto r = run({"--backup-mode", "none", "--line-ends", "crlf", "dedupe", "--include-different"});
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_TRUE(contains(r.out, "\nRemoved 1 duplicate messages\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\n0 Errors!\n"));
  auto expected = text;
  // Only the status line of the first message, the 40-line copy, changes: the copy is marked
  // rather than cut out, and every other line stays as written.
  expected[1] = "X-Mozilla-Status: 0009";
  EXPECT_EQ(read_file(inbox()), lines(expected, "\r\n"));
  EXPECT_EQ(list_names(store()), (std::vector<std::string>{"Inbox"}));  // no copy left behind
  EXPECT_TRUE(list_names(env.path("tmp")).empty());

  // A second run finds nothing more to do.
  const auto again = run({"dedupe"});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_TRUE(contains(again.out, "No duplicate messages found!")) << again.out;
}

TEST(cli_strip, every_given_filter_must_match) {
  // Three messages: one from 2010 (a small pdf and a 7200-byte bin), one from 2024 (a small pdf
  // with an upper-case extension and a 7200-byte jpg), and one with no Date.
  const auto text = join({
      with_attachments("Sat, 2 Jan 2010 10:00:00 +0000", {{"a.pdf", 2}, {"big.bin", 120}}),
      with_attachments("Tue, 2 Jan 2024 10:00:00 +0000", {{"c.PDF", 2}, {"photo.jpg", 120}}),
      with_attachments("", {{"old.pdf", 2}}),  // no Date: its age is unknown
  });
  struct row {
    std::vector<std::string> args;
    std::set<std::string> removed;
  };
  // Repeated `--name` options widen the selection to any pattern, and matching ignores case.
  // Filters of different kinds must all hold, so the 2010 date together with `*.pdf` leaves only
  // a.pdf. The undated message never counts as older. The bin and jpg sizes sit between 5K and 8K.
  const row table[] = {
      {{"--name", "*.pdf"}, {"a.pdf", "c.PDF", "old.pdf"}},
      {{"--name=*.pdf", "--name", "*.JPG"}, {"a.pdf", "c.PDF", "old.pdf", "photo.jpg"}},
      {{"--min-size", "5K"}, {"big.bin", "photo.jpg"}},
      {{"--min-size", "8K"}, {}},  // 120 lines of 60 bytes and two header lines
      {{"--older-than", "2015-01-01"}, {"a.pdf", "big.bin"}},
      {{"--older-than", "2015-01-01", "--name", "*.pdf"}, {"a.pdf"}},
      {{"--min-size", "1m"}, {}},
  };
  for (const auto& r : table) {
    std::string shown;
    for (const auto& a : r.args) shown += a + " ";
    SCOPED_TRACE(shown);
    // A fresh environment for each row, so each run starts from the untouched folder and not from
    // the previous row's result.
    scoped_test_env env;
    write_file(env.path("lf/Inbox"), lines(text));
    std::vector<std::string> args{"--local-folders", env.path("lf"), "strip-attachments"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const auto result = run_cli(args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string after = read_file(env.path("lf/Inbox"));
    // When nothing matches, the run still exits 0, says so, and leaves the folder unchanged.
    if (r.removed.empty()) {
      EXPECT_TRUE(contains(result.out, "\nNo attachments selected\n")) << result.out;
      EXPECT_EQ(after, lines(text));
    } else {
      // The removal notes left in the folder must name exactly the expected attachments, and the
      // printed count must equal the size of that set.
      EXPECT_EQ(removed_names(after), r.removed);
      EXPECT_TRUE(contains(result.out, "\nRemoved " + std::to_string(r.removed.size()) + " attachments\n"))
          << result.out;
    }
  }
}

TEST(cli_strip, older_than_reads_two_digit_years_and_dates_without_weekday) {
  const auto text = join({
      with_attachments("Thu, 07 Mar 24 10:00:00 +0000", {{"new.pdf", 2}}),  // 2024
      with_attachments("7 Mar 1999 10:00:00 +0000", {{"old.pdf", 2}}),
      with_attachments("Sun, 07 Mar 99 10:00 GMT", {{"old99.pdf", 2}}),
  });
  scoped_test_env env;
  write_file(env.path("lf/Inbox"), lines(text));
  // Against a cutoff of 2000-01-01, the year "24" must read as 2024 and "99" as 1999. A date with
  // no weekday, and a time with no seconds and a GMT zone, must still parse.
  const auto result = run_cli({"--local-folders", env.path("lf"), "strip-attachments", "--older-than", "2000-01-01"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(removed_names(read_file(env.path("lf/Inbox"))), (std::set<std::string>{"old.pdf", "old99.pdf"}));
}

TEST(cli_strip, a_name_split_as_rfc2231_is_matched_and_saved_under_its_own_name) {
  // Thunderbird writes a long or non-ASCII name in numbered, percent-encoded
  // sections on folded lines.
  const text_lines text{"From - Mon Jan 01 00:00:00 2024",
                        "X-Mozilla-Status: 0001",
                        "From: Bob <bob@example.org>",
                        "Date: Thu, 7 Mar 2024 10:00:00 +0100",
                        "Subject: Bericht",
                        "Content-Type: multipart/mixed; boundary=\"----=_Part_7\"",
                        "",
                        "------=_Part_7",
                        "Content-Type: text/plain",
                        "",
                        "Anbei.",
                        "------=_Part_7",
                        "Content-Type: application/pdf;",
                        " name*0*=UTF-8''Bericht%20M%C3%A4;",
                        " name*1*=rz.pdf",
                        "Content-Transfer-Encoding: base64",
                        "Content-Disposition: attachment;",
                        " filename*0*=UTF-8''Bericht%20M%C3%A4;",
                        " filename*1*=rz.pdf",
                        "",
                        "JVBERi0x",
                        "------=_Part_7--",
                        ""};
  scoped_test_env env;
  write_file(env.path("lf/Inbox"), lines(text));
  const std::string saved = env.path("saved");
  const auto result =
      run_cli({"--local-folders", env.path("lf"), "strip-attachments", "--name", "*.pdf", "--save-to", saved});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // The name comes from joining sections 0 and 1 and percent-decoding them as UTF-8. The pattern
  // `*.pdf` has to match this joined name, not the raw header text.
  const std::string name = "Bericht M\xc3\xa4rz.pdf";
  EXPECT_EQ(list_names(saved + "/Local Folders/Inbox"), (std::vector<std::string>{name}));
  // The saved file holds the base64-decoded bytes of the part: 8 encoded characters give 6 bytes.
  EXPECT_EQ(read_file(saved + "/Local Folders/Inbox/" + name), "%PDF-1");
  EXPECT_TRUE(contains(result.out, "Saved attachment [" + name + "] to ")) << result.out;
}

TEST_F(cli_fixture, strip_list_shows_the_offered_attachments_with_their_positions) {
  const auto text = join({with_attachments("Sat, 2 Jan 2010 10:00:00 +0000", {{"a.pdf", 2}, {"big.bin", 120}}),
                          with_attachments("Tue, 2 Jan 2024 10:00:00 +0000", {{"c.PDF", 2}})});
  write_file(inbox(), lines(text));

  // Unlike a run, `--list` with no filter is accepted and offers every attachment. Positions count
  // from 1 through the folder in file order.
  const auto all = run({"strip-attachments", "--list"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_TRUE(
      contains(all.out, "\n1\tLocal Folders/Inbox\tSat, 2 Jan 2010 10:00:00 +0000\tBob <bob@example.org>\ta.pdf\t"))
      << all.out;
  EXPECT_TRUE(
      contains(all.out, "\n2\tLocal Folders/Inbox\tSat, 2 Jan 2010 10:00:00 +0000\tBob <bob@example.org>\tbig.bin\t7,"))
      << all.out;
  EXPECT_TRUE(contains(all.out, "\n3\tLocal Folders/Inbox\t"));

  // With a filter only the matching rows show, still under their positions.
  const auto some = run({"strip-attachments", "--list", "--name", "*.pdf"});
  ASSERT_EQ(some.exit_code, 0) << some.err;
  EXPECT_TRUE(contains(some.out, "\n1\tLocal Folders/Inbox\t"));
  EXPECT_FALSE(contains(some.out, "\n2\tLocal Folders/Inbox\t"));
  EXPECT_TRUE(contains(some.out, "\n3\tLocal Folders/Inbox\t"));
  EXPECT_TRUE(contains(some.out, "2 of 3 attachments match"));

  EXPECT_EQ(read_file(inbox()), lines(text));
  EXPECT_TRUE(list_names(env.path("tmp")).empty());
}

TEST_F(cli_fixture, bad_or_missing_options_are_refused_and_nothing_changes) {
  // The folder gives both commands real work (an attachment and a duplicate pair), so a refusal is
  // the only reason the file stays unchanged.
  const auto text = join({with_attachments("Sat, 2 Jan 2010 10:00:00 +0000", {{"a.pdf", 2}}),
                          message("<m@x>", 20, "one"), message("<m@x>", 20, "two")});
  write_file(inbox(), lines(text));
  struct row {
    std::vector<std::string> args;
    std::string says;  // a piece of the error message
  };
  // Each row gives bad or missing input: a run with no filter, an unknown size unit, a unit
  // without a number, a missing value, 29 February in a non-leap year, a date without dashes,
  // `--pick` given to strip-attachments, and a strip-only option given to dedupe.
  const row table[] = {
      {{"strip-attachments"}, "needs at least one filter"},
      {{"strip-attachments", "--min-size", "12X"}, "--min-size"},
      {{"strip-attachments", "--min-size", "K"}, "--min-size"},
      {{"strip-attachments", "--min-size"}, "--min-size"},
      {{"strip-attachments", "--older-than", "2023-02-29"}, "--older-than"},
      {{"strip-attachments", "--older-than", "20240101"}, "--older-than"},
      {{"strip-attachments", "--name", "*.pdf", "--pick", "1"}, "--pick"},
      {{"dedupe", "--min-size", "1K"}, "--min-size"},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.args[0] + " " + (r.args.size() > 1 ? r.args[1] : ""));
    const auto result = run(r.args);
    // Every refusal exits with 2 and names the offending option on standard error. The check after
    // it confirms the folder was not touched.
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_TRUE(contains(result.err, r.says)) << result.err;
    EXPECT_EQ(read_file(inbox()), lines(text));
  }
  EXPECT_TRUE(list_names(env.path("tmp")).empty());
}

}  // namespace
}  // namespace quorvane
