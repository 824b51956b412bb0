// Undoing a rewrite: the originals that compaction, duplicate and attachment
// removal keep are listed per store, put back byte for byte (the file they
// replace is kept in turn), and deleted on request.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::lines;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

using text_lines = std::vector<std::string>;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// An Inbox every rewriting operation changes: a message marked deleted
// (compact), two copies of one message (dedupe) and a PDF attachment (strip).
std::string inbox_fixture(const std::string& marker = "one") {
  text_lines l;
  const auto message = [&l](const std::string& id, const std::string& status, int body) {
    l.insert(l.end(), {"From - Mon Jan 01 00:00:00 2024", "X-Mozilla-Status: " + status, "From: Ann <ann@example.org>",
                       "Subject: s", "Message-ID: " + id, ""});
    for (int i = 0; i < body; ++i) l.push_back("body " + std::to_string(i));
  };
  message("<dup@x>", "0001", 3);
  message("<dup@x>", "0001", 8);
  message("<gone@x>", "0009", 4);
  l.insert(l.end(), {"From - Mon Jan 01 00:00:00 2024", "X-Mozilla-Status: 0001", "Subject: files " + marker,
                     "Content-Type: multipart/mixed; boundary=\"B\"", "", "--B", "Content-Type: text/plain", "",
                     "See attached.", "--B", "Content-Type: application/pdf",
                     "Content-Disposition: attachment; filename=\"a.pdf\"", "", std::string(60, 'A'), "--B--", ""});
  return lines(l);
}

// One row of `originals`: number, folder, operation, and the copy's path
// (the last column).
struct row {
  std::string id, folder, operation, copy;
};

std::vector<row> rows_of(const std::string& out) {
  std::vector<row> rows;
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    pos = end == std::string::npos ? out.size() : end + 1;
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
    const std::size_t number_end = line.find("  ", i);
    if (number_end == std::string::npos) continue;
    const std::size_t folder_at = line.find_first_not_of(' ', number_end);
    const std::size_t folder_end = line.find("  ", folder_at);
    const std::size_t op_at = line.find_first_not_of(' ', folder_end);
    const std::size_t op_end = line.find("  ", op_at);
    const std::size_t copy_at = line.rfind("  ");
    rows.push_back({line.substr(i, number_end - i), line.substr(folder_at, folder_end - folder_at),
                    line.substr(op_at, op_end - op_at), line.substr(copy_at + 2)});
  }
  return rows;
}

struct store_fixture : ::testing::Test {
  scoped_test_env env;
  std::string store_dir = env.path("lf");
  std::string inbox() const { return store_dir + "/Inbox"; }
  testing::cli_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", store_dir});
    return run_cli(args);
  }
  std::vector<row> originals() {
    const auto r = run({"originals"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return rows_of(r.out);
  }
};

struct undo_case {
  const char* name;
  std::vector<std::string> command;
  const char* operation;
  const char* mode;
};

class undo_each_rewrite : public store_fixture, public ::testing::WithParamInterface<undo_case> {};

TEST_P(undo_each_rewrite, RestoresByteForByteAndTheRestoreCanBeUndone) {
  const undo_case& c = GetParam();
  const std::string original = inbox_fixture();
  write_file(inbox(), original);
  write_file(inbox() + ".msf", "index");

  std::vector<std::string> args{"--backup-mode", c.mode};
  args.insert(args.end(), c.command.begin(), c.command.end());
  const auto rewrite = run(args);
  ASSERT_EQ(rewrite.exit_code, 0) << rewrite.err << rewrite.out;
  const std::string rewritten = read_file(inbox());
  ASSERT_NE(rewritten, original);
  // The run ends by saying where the original went.
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].folder, "Inbox");
  EXPECT_EQ(listed[0].operation, c.operation);
  EXPECT_TRUE(contains(rewrite.out, "Original of [Inbox] kept as " + listed[0].copy + "\n")) << rewrite.out;
  EXPECT_EQ(read_file(listed[0].copy), original);
  const std::string kept_in = std::string(c.mode) == "temp" ? env.path("tmp") : store_dir;
  EXPECT_EQ(listed[0].copy.rfind(kept_in + "/", 0), 0u) << listed[0].copy;

  write_file(inbox() + ".msf", "index");
  const auto restore = run({"--backup-mode", c.mode, "restore", listed[0].id});
  ASSERT_EQ(restore.exit_code, 0) << restore.err << restore.out;
  EXPECT_EQ(read_file(inbox()), original);
  EXPECT_FALSE(file_exists(inbox() + ".msf"));
  EXPECT_FALSE(file_exists(listed[0].copy));
  const std::vector<row> after = originals();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].operation, "restore");
  EXPECT_EQ(read_file(after[0].copy), rewritten);
  EXPECT_TRUE(contains(restore.out, "Restored [Inbox]; the file it replaced is kept as " + after[0].copy + "\n"))
      << restore.out;

  // Undoing the undo brings the rewritten file back and keeps the original again.
  const auto again = run({"--backup-mode", c.mode, "restore", after[0].id});
  ASSERT_EQ(again.exit_code, 0) << again.err << again.out;
  EXPECT_EQ(read_file(inbox()), rewritten);
  const std::vector<row> last = originals();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(read_file(last[0].copy), original);
  // Nothing but the folder and its kept original is left anywhere.
  if (std::string(c.mode) == "temp") {
    EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
    EXPECT_EQ(list_names(env.path("tmp")).size(), 1u);
  } else {
    EXPECT_EQ(list_names(store_dir).size(), 2u);
    EXPECT_TRUE(list_names(env.path("tmp")).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    kept_originals, undo_each_rewrite,
    ::testing::Values(undo_case{"compact_temp", {"compact"}, "compact", "temp"},
                      undo_case{"compact_same", {"compact"}, "compact", "same"},
                      undo_case{"dedupe_temp", {"dedupe"}, "remove duplicates", "temp"},
                      undo_case{"dedupe_same", {"dedupe"}, "remove duplicates", "same"},
                      undo_case{"strip_temp", {"strip-attachments", "--name", "*.pdf"}, "remove attachments", "temp"},
                      undo_case{"strip_same", {"strip-attachments", "--name", "*.pdf"}, "remove attachments", "same"}),
    [](const ::testing::TestParamInfo<undo_case>& info) { return std::string(info.param.name); });

TEST(kept_originals_stores, TwoStoresWithAnInboxEachKeepTheirOwn) {
  scoped_test_env env;
  const std::string a = env.path("a/Local Folders"), b = env.path("b/Local Folders");
  write_file(a + "/Inbox", inbox_fixture("a"));
  write_file(b + "/Inbox", inbox_fixture("b"));
  ASSERT_EQ(run_cli({"--local-folders", a, "compact"}).exit_code, 0);
  // Both copies go to one temporary directory, named by the second.
  const std::time_t first = std::time(nullptr);
  while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(run_cli({"--local-folders", b, "compact"}).exit_code, 0);
  const std::string compacted_a = read_file(a + "/Inbox");

  for (const auto& [store, marker] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
    const auto r = run_cli({"--local-folders", store, "originals"});
    const std::vector<row> listed = rows_of(r.out);
    ASSERT_EQ(listed.size(), 1u) << r.out;
    EXPECT_EQ(read_file(listed[0].copy), inbox_fixture(marker));
  }
  const std::string b_id = rows_of(run_cli({"--local-folders", b, "originals"}).out)[0].id;
  // One journal for all stores: its numbers are not those of a's.
  EXPECT_NE(rows_of(run_cli({"--local-folders", a, "originals"}).out)[0].id, b_id);
  EXPECT_EQ(run_cli({"--local-folders", a, "restore", b_id}).exit_code, 2);
  ASSERT_EQ(run_cli({"--local-folders", b, "restore", b_id}).exit_code, 0);
  EXPECT_EQ(read_file(b + "/Inbox"), inbox_fixture("b"));
  EXPECT_EQ(read_file(a + "/Inbox"), compacted_a);
  EXPECT_EQ(rows_of(run_cli({"--local-folders", a, "originals"}).out)[0].operation, "compact");
}

TEST(kept_originals_in_use, RestoreIsRefusedWhileThunderbirdHasTheProfileOpen) {
  scoped_test_env env;
  const std::string profile = testing::write_thunderbird_home(std::getenv("HOME")) + "abcd1234.default-release/";
  const std::string lf = profile + "Mail/Local Folders";
  write_file(lf + "/Inbox", inbox_fixture());
  ASSERT_EQ(run_cli({"--local-folders", lf, "compact"}).exit_code, 0);
  const std::string compacted = read_file(lf + "/Inbox");

  testing::lock_holder thunderbird(profile + ".parentlock");
  ASSERT_TRUE(thunderbird.locked());
  const auto refused = run_cli({"--local-folders", lf, "restore", "1"});
  EXPECT_EQ(refused.exit_code, 3) << refused.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), compacted);
  EXPECT_EQ(run_cli({"--local-folders", lf, "originals"}).exit_code, 0);  // listing only warns

  const auto forced = run_cli({"--local-folders", lf, "--force", "restore", "1"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox_fixture());
}

TEST_F(store_fixture, CopiesDeletedByHandDropOutOfTheJournal) {
  write_file(inbox(), inbox_fixture());
  ASSERT_EQ(run({"compact"}).exit_code, 0);
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  const std::string journal = env.path("data/quorvane/kept-originals");
  ASSERT_TRUE(contains(read_file(journal), listed[0].copy));

  std::filesystem::remove(listed[0].copy);
  const auto r = run({"originals"});
  EXPECT_TRUE(contains(r.out, "No kept originals of " + store_dir + "\n")) << r.out;
  EXPECT_FALSE(contains(read_file(journal), listed[0].copy));
  EXPECT_EQ(run({"restore", "1"}).exit_code, 2);
}

TEST_F(store_fixture, AFolderWhoseFileIsGoneIsRestoredWithItsDirectory) {
  const std::string sub = store_dir + "/Inbox.sbd/Work";
  write_file(inbox(), inbox_fixture("top"));
  write_file(sub, inbox_fixture("work"));
  ASSERT_EQ(run({"--folder", "Inbox/Work", "compact"}).exit_code, 0);
  std::filesystem::remove_all(store_dir + "/Inbox.sbd");

  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].folder, "Inbox/Work");
  const auto r = run({"restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Restored [Inbox/Work], whose file was gone\n")) << r.out;
  EXPECT_EQ(read_file(sub), inbox_fixture("work"));
  EXPECT_TRUE(originals().empty());
}

TEST_F(store_fixture, NoBackupModeSaysTheOriginalWasDeleted) {
  write_file(inbox(), inbox_fixture());
  const auto r = run({"--backup-mode", "none", "compact"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.out, "0 Errors!\nOriginal of [Inbox] deleted (no backup)\n")) << r.out;
  EXPECT_TRUE(originals().empty());
}

TEST_F(store_fixture, CopiesLeftBesideTheFolderByEarlierRunsAreListedAndRestored) {
  write_file(inbox(), "From - now\n\nnew\n");
  write_file(store_dir + "/Inbox_beforedeldup_2020_05_01_10_00_00", "From - old\n\nold\n");
  write_file(store_dir + "/Inbox.sbd/Work_beforedelatt_2021_05_01_10_00_00", "From - w\n\nw\n");
  write_file(store_dir + "/Inbox_notacopy_2020_05_01_10_00_00", "x");
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].folder, "Inbox/Work");
  EXPECT_EQ(listed[0].operation, "remove attachments");
  EXPECT_EQ(listed[1].folder, "Inbox");
  EXPECT_EQ(listed[1].operation, "remove duplicates");

  ASSERT_EQ(run({"--backup-mode", "same", "restore", listed[1].id}).exit_code, 0);
  EXPECT_EQ(read_file(inbox()), "From - old\n\nold\n");
  EXPECT_FALSE(file_exists(store_dir + "/Inbox_beforedeldup_2020_05_01_10_00_00"));
}

TEST_F(store_fixture, DiscardByNumberAgeAndAll) {
  write_file(inbox(), inbox_fixture());
  ASSERT_EQ(run({"compact"}).exit_code, 0);                  // now, 1 in the list
  const std::string old1 = store_dir + "/Inbox_beforecompact_2021_01_01_00_00_00";
  const std::string old2 = store_dir + "/Inbox_beforecompact_2020_01_01_00_00_00";
  write_file(old1, std::string(1000, 'x'));
  write_file(old1 + ".msf", "index Thunderbird made for the copy");
  write_file(old2, std::string(300, 'y'));
  ASSERT_EQ(originals().size(), 3u);

  struct bad {
    std::vector<std::string> args;
  };
  for (const bad& b : {bad{{"discard"}}, bad{{"discard", "4"}}, bad{{"discard", "0"}}, bad{{"discard", "1", "--all"}},
                       bad{{"discard", "--older-than", "x"}}, bad{{"discard", "--bogus"}}}) {
    EXPECT_EQ(run(b.args).exit_code, 2) << b.args.back();
  }
  ASSERT_EQ(originals().size(), 3u);

  const auto by_age = run({"discard", "--older-than", "365"});
  ASSERT_EQ(by_age.exit_code, 0) << by_age.err;
  EXPECT_TRUE(contains(by_age.out, "Deleted 2 kept originals, 1,300 bytes freed\n")) << by_age.out;
  EXPECT_FALSE(file_exists(old1) || file_exists(old1 + ".msf") || file_exists(old2));
  ASSERT_EQ(originals().size(), 1u);

  write_file(old2, std::string(300, 'y'));
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 2u);
  const auto by_number = run({"discard", listed[1].id});
  ASSERT_EQ(by_number.exit_code, 0);
  EXPECT_TRUE(contains(by_number.out, "Deleted 1 kept original, 300 bytes freed\n")) << by_number.out;
  EXPECT_TRUE(file_exists(listed[0].copy));

  write_file(old2, std::string(300, 'y'));
  const auto all = run({"discard", "--all"});
  ASSERT_EQ(all.exit_code, 0);
  EXPECT_TRUE(contains(all.out, "Deleted 2 kept originals, ")) << all.out;
  EXPECT_TRUE(originals().empty());
  EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
  EXPECT_TRUE(list_names(env.path("tmp")).empty());
}

}  // namespace
}  // namespace quorvane
