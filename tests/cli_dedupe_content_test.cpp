// dedupe by content and the keep rules, through the real command line:
// which pairs are copies of one message and which are not, and where the
// kept copy ends up in a store of two accounts, the IMAP one never changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::lines;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

using text_lines = std::vector<std::string>;

// Plain substring test, used so a failing expectation can still print the whole output.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A message as a mailer delivered it; the cases below change one thing.
text_lines message(const std::string& subject) {
  return {"From - Mon Jan 01 00:00:00 2024",
          "X-Mozilla-Status: 0001",
          "X-Mozilla-Status2: 00000000",
          "Return-Path: <ann@example.org>",
          "Received: from mx1.example.org by mail.example.net; Mon, 1 Jan 2024 10:00:01 +0000",
          "Message-ID: <one@example.org>",
          "Date: Mon, 1 Jan 2024 10:00:00 +0000",
          "From: Ann <ann@example.org>",
          "Subject: " + subject,
          "",
          "Hello,",
          "the figures are attached.",
          ""};
}

// Drops every line that starts with prefix. The prefix "X-Mozilla-Status" also matches
// "X-Mozilla-Status2", so the "no status line" case loses both status lines and becomes two lines
// shorter.
text_lines without(text_lines m, const std::string& prefix) {
  std::erase_if(m, [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  return m;
}

// Replaces every line that starts with prefix. Callers pass "X-Mozilla-Status:" with its colon so
// that the Status2 line is left alone.
text_lines replaced(text_lines m, const std::string& prefix, const std::string& line) {
  for (auto& l : m)
    if (l.rfind(prefix, 0) == 0) l = line;
  return m;
}

// Inserts after the first matching line only, then stops. With no match, the message comes back
// unchanged.
text_lines with_after(text_lines m, const std::string& prefix, const std::string& line) {
  for (std::size_t i = 0; i < m.size(); ++i)
    if (m[i].rfind(prefix, 0) == 0) {
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(i) + 1, line);
      break;
    }
  return m;
}

// second_eol is the line end used to join the second message. An empty by means the pair counts as
// one under no --by value.
struct pair_case {
  const char* name;
  text_lines first;
  text_lines second;
  const char* second_eol;
  std::vector<std::string> by;  // the --by values under which the two are one
};

TEST(cli_dedupe_content, pairs_that_are_copies_and_pairs_that_are_not) {
  const text_lines first = message("figures");
  text_lines longer = first;
  longer.push_back("");
  const text_lines no_id = without(first, "Message-ID");
  const pair_case cases[] = {
      {"trailing empty line", first, longer, "\n", {"id", "content", "both"}},
      {"doubled X-Mozilla lines",
       first,
       with_after(first, "X-Mozilla-Status2", "X-Mozilla-Status: 0001"),
       "\n",
       {"id", "content", "both"}},
      {"another Received chain",
       first,
       with_after(replaced(first, "Received:", "Received: from mx2.example.org by mail.example.net"), "Return-Path",
                  "Received: from relay.example.com by mx2.example.org"),
       "\n",
       {"id", "content", "both"}},
      {"no Message-ID on either",
       no_id,
       with_after(no_id, "Return-Path", "Delivered-To: bob@example.net"),
       "\n",
       {"content", "both"}},
      {"no status line", first, without(first, "X-Mozilla-Status"), "\n", {"content", "both"}},
      {"CR LF line ends", first, first, "\r\n", {"id", "content", "both"}},
      {"one body character differs", first, replaced(first, "Hello,", "Hallo,"), "\n", {}},
      // Under --by id the pair is listed, but as different content, and
      // nothing is removed.
      {"same Message-ID, other body", first, replaced(first, "the figures", "the minutes"), "\n", {}},
  };
  for (const auto& c : cases) {
    // Each case runs under each --by value in its own environment, so a run never sees files left
    // by another.
    for (const std::string by : {"id", "content", "both"}) {
      SCOPED_TRACE(std::string(c.name) + ", --by " + by);
      scoped_test_env env;
      const std::string store = env.path("lf");
      // The first copy is joined with the default line end and the second with second_eol, so the
      // "CR LF line ends" case differs from the first copy only in its line ends.
      const std::string inbox_text = lines(c.first) + lines(c.second, c.second_eol);
      write_file(store + "/Inbox", inbox_text);
      // one decides every expectation below: a listed and removed copy, or an Inbox left byte for
      // byte as written.
      const bool one = std::find(c.by.begin(), c.by.end(), by) != c.by.end();

      const auto list = run_cli({"--local-folders", store, "dedupe", "--by", by, "--list"});
      ASSERT_EQ(list.exit_code, 0) << list.err;
      EXPECT_EQ(contains(list.out, "1 copies would be removed"), one) << list.out;

      const auto run = run_cli({"--local-folders", store, "--backup-mode", "none", "dedupe", "--by", by});
      ASSERT_EQ(run.exit_code, 0) << run.err << run.out;
      // The surrounding newlines make the match a whole line of output.
      EXPECT_EQ(contains(run.out, "\nRemoved 1 duplicate messages\n"), one) << run.out;
      const std::string after = read_file(store + "/Inbox");
      if (!one) {
        EXPECT_EQ(after, inbox_text);
        continue;
      }
      // The copy that goes is marked deleted, or gets a status line that
      // says so; the kept one is the copy with the most lines, else the first.
      const auto again = run_cli({"--local-folders", store, "dedupe", "--by", by, "--list"});
      EXPECT_TRUE(contains(again.out, "No duplicate messages found!")) << again.out;
      const std::string kept_first = lines(c.first);
      const std::string marked_first = lines(replaced(c.first, "X-Mozilla-Status:", "X-Mozilla-Status: 0009"));
      // When the second copy has more lines, the first one is marked. For "trailing empty line",
      // first has 13 lines and longer has 14, so the Inbox must begin with the first copy's 0009
      // status. For "no status line" or "CR LF line ends", the first copy stays as written.
      const bool second_longer = c.second.size() > c.first.size();
      EXPECT_EQ(after.substr(0, kept_first.size()), second_longer ? marked_first : kept_first);
    }
  }
}

TEST(cli_dedupe_content, different_content_goes_only_when_asked) {
  scoped_test_env env;
  const std::string store = env.path("lf");
  const text_lines first = message("figures");
  const std::string text = lines(first) + lines(replaced(first, "the figures", "the minutes"));
  write_file(store + "/Inbox", text);

  const auto list = run_cli({"--local-folders", store, "dedupe", "--list"});
  // By default the same-ID pair with other content is only listed, with 0 bytes freed, and a plain
  // run leaves the file as it was.
  EXPECT_TRUE(contains(list.out, "same Message-ID, different content; removing frees 0 bytes")) << list.out;
  EXPECT_TRUE(contains(list.out, "stays \t")) << list.out;

  auto r = run_cli({"--local-folders", store, "--backup-mode", "none", "dedupe"});
  EXPECT_TRUE(contains(r.out, "No messages selected for removal")) << r.out;
  EXPECT_EQ(read_file(store + "/Inbox"), text);

  // --include-different lets the same pair be removed, so the file changes.
  r = run_cli({"--local-folders", store, "--backup-mode", "none", "dedupe", "--include-different"});
  EXPECT_TRUE(contains(r.out, "\nRemoved 1 duplicate messages\n")) << r.out;
  EXPECT_NE(read_file(store + "/Inbox"), text);
}

TEST(cli_dedupe_content, list_explains_each_group) {
  scoped_test_env env;
  const std::string store = env.path("lf");
  const text_lines first = message("figures");
  // The second copy differs only by an extra Delivered-To header, which the listing names and
  // which also makes it the copy with the most lines.
  write_file(store + "/Inbox", lines(first) + lines(with_after(first, "Return-Path", "Delivered-To: bob@example.net")));
  const auto r = run_cli({"--local-folders", store, "dedupe", "--list", "--by", "content"});
  EXPECT_TRUE(contains(r.out, "same Message-ID, same content; headers differed: Delivered-To; removing frees "))
      << r.out;
  EXPECT_TRUE(contains(r.out, "kept: most lines")) << r.out;

  // --json reports the same two facts as fields of the group.
  const auto json = run_cli({"--local-folders", store, "--json", "dedupe", "--list", "--by", "content"});
  EXPECT_TRUE(contains(json.out, "\"headers_differed\":[\"Delivered-To\"]")) << json.out;
  EXPECT_TRUE(contains(json.out, "\"kept_by\":\"most lines\"")) << json.out;
}

// Local Folders with Inbox and Archive, an IMAP account with INBOX: one
// message in all three.
struct two_accounts : ::testing::Test {
  scoped_test_env env;
  // The accounts profile is written under the environment's HOME. Its Local Folders directory is
  // wiped and recreated below, so it holds exactly Inbox and Archive.
  std::string profile = testing::write_accounts_home(std::getenv("HOME"));
  std::string local = profile + "Mail/Local Folders/";
  std::string imap = profile + "ImapMail/imap.example.org/INBOX";
  std::string inbox_text, archive_text, imap_text;

  void SetUp() override {
    std::filesystem::remove_all(local);
    std::filesystem::create_directories(local);
    const text_lines m = message("figures");
    // The three copies differ: Inbox with status 0000, Archive as the message stands, and the IMAP
    // copy with another Received line and CR LF line ends.
    inbox_text = lines(replaced(m, "X-Mozilla-Status:", "X-Mozilla-Status: 0000"));  // unread
    archive_text = lines(m);
    imap_text = lines(replaced(m, "Received:", "Received: from imap.example.org"), "\r\n");
    write_file(local + "Inbox", inbox_text);
    write_file(local + "Archive", archive_text);
    write_file(imap, imap_text);
  }

  // Which of the two local folders still holds a live copy after the run.
  std::string live_after(std::vector<std::string> args) {
    // Backups are turned off so that no backup files are created next to the folders.
    args.insert(args.begin(), {"--backup-mode", "none"});
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
    EXPECT_EQ(read_file(imap), imap_text) << "the IMAP cache is never changed";
    // A folder counts as live only if its bytes are unchanged, since the removed copy is marked in
    // place. "" means both local copies were marked, and "InboxArchive" means neither was.
    const bool inbox = read_file(local + "Inbox") == inbox_text;
    const bool archive = read_file(local + "Archive") == archive_text;
    return std::string(inbox ? "Inbox" : "") + (archive ? "Archive" : "");
  }
};

TEST_F(two_accounts, the_kept_copy_is_where_the_rules_say) {
  EXPECT_EQ(live_after({"dedupe", "--keep", "in:Archive"}), "Archive");
}

TEST_F(two_accounts, rules_apply_in_order) {
  // Both local copies are equal in folder rule terms; "read" decides.
  EXPECT_EQ(live_after({"dedupe", "--keep", "in:Nowhere", "--keep", "read"}), "Archive");
}

TEST_F(two_accounts, last_rule_keeps_the_copy_later_in_folder_order) {
  // Folders come in name order: Archive, then Inbox.
  EXPECT_EQ(live_after({"dedupe", "--keep", "last", "--keep", "in:Archive"}), "Inbox");
}

TEST_F(two_accounts, a_copy_in_the_imap_store_can_be_the_kept_one) {
  // Without --local-folders, --scope profile reaches both accounts, so the IMAP copy is kept and
  // both local copies are counted for removal.
  const auto list =
      run_cli({"dedupe", "--scope", "profile", "--by", "content", "--keep", "account:imap.example.org", "--list"});
  EXPECT_TRUE(contains(list.out, "kept: account:imap.example.org")) << list.out;
  EXPECT_TRUE(contains(list.out, "2 copies would be removed")) << list.out;
  // Both local copies were marked, so live_after returns "", while the IMAP file stays unchanged.
  EXPECT_EQ(live_after({"dedupe", "--scope", "profile", "--by", "content", "--keep", "account:imap.example.org"}), "");
}

TEST_F(two_accounts, the_imap_copy_stays_when_a_local_one_is_kept) {
  // The account rule leaves the two local copies, and in:Inbox then picks Inbox, so only Archive
  // is marked.
  EXPECT_EQ(live_after({"dedupe", "--scope", "profile", "--keep", "account:Local Folders", "--keep", "in:Inbox"}),
            "Inbox");
}

TEST(cli_dedupe_content, bad_values_are_refused) {
  scoped_test_env env;
  write_file(env.path("lf/Inbox"), lines(message("x")));
  // Each pair is an option and a value that the command refuses, including an in: rule with an
  // empty folder name.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"dedupe", "--by", "subject"},
                                               {"dedupe", "--keep", "biggest"},
                                               {"dedupe", "--scope", "world"},
                                               {"dedupe", "--keep", "in:"}}) {
    std::vector<std::string> full{"--local-folders", env.path("lf")};
    full.insert(full.end(), args.begin(), args.end());
    // args[1] and args[2] are the refused option and its value, printed with any failure.
    EXPECT_EQ(run_cli(full).exit_code, 2) << args[1] << " " << args[2];
  }
}

}  // namespace
}  // namespace quorvane
