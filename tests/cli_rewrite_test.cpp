// The compact and undelete commands of quorvane-cli.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::write_file;

// Runs quorvane-cli's compact and undelete as child processes on a small store built in each
// test's own environment, then checks the output, the exit codes and the files left behind.
// message builds one seven-line mbox message whose X-Mozilla-Status the caller sets. In these
// tests a status with the 8 bit set (0009, 0008) marks the message that compact drops and undelete
// offers. Before every test the fixture's SetUp writes the Inbox, its index and a Work subfolder,
// and cli puts the store path in front of each argument list.
std::string message(const std::string& tag, const std::string& status) {
  return "From - " + tag + "\nX-Mozilla-Status: " + status + "\nFrom: " + tag +
         "@example.org\nDate: Tue, 5 Mar 2024 14:07:09 +0000\nSubject: about " + tag + "\n\n" + tag + " body\n";
}

struct cli_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string inbox = message("a", "0001") + message("b", "0009") + message("c", "0001");
  std::string work = message("w1", "0008") + message("w2", "0001");

  void SetUp() override {
    write_file(lf + "/Inbox", inbox);
    write_file(lf + "/Inbox.msf", "index");
    write_file(lf + "/Inbox.sbd/Work", work);
  }
  // args is taken by value, so the global --local-folders option can be put first without changing
  // the caller's list.
  testing::cli_result cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", lf});
    return run_cli(args);
  }
  std::vector<std::string> beside_inbox() { return list_names(lf); }
};

TEST_F(cli_fixture, DryRunListsWhatWouldGoAndChangesNothing) {
  const auto r = cli({"--folder", "Inbox", "compact", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("[Local Folders/Inbox] " + lf + "/Inbox: 1 message would be dropped"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("lines 8-14\tTue, 5 Mar 2024 14:07:09 +0000\tb@example.org\tabout b"), std::string::npos);
  EXPECT_NE(r.out.find("[Local Folders/Inbox/Work] "), std::string::npos);
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Work"), work);
  EXPECT_EQ(read_file(lf + "/Inbox.msf"), "index");
  EXPECT_EQ(list_names(env.path("tmp")).size(), 0u);
}

TEST_F(cli_fixture, CompactHonoursBackupMode) {
  struct row {
    const char* mode;
    bool copy_in_temp, copy_beside;
  };
  for (const row& r : {row{"none", false, false}, row{"temp", true, false}, row{"same", false, true}}) {
    SCOPED_TRACE(r.mode);
    // Each mode starts again from a fresh store and an empty tmp, because the previous row's
    // compaction dropped b and may have left a copy; SetUp is called by hand to write the files
    // again.
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(env.path("tmp"));
    std::filesystem::create_directories(env.path("tmp"));
    SetUp();
    const auto res = cli({"--backup-mode", r.mode, "--no-recursive", "--folder", "Inbox", "compact"});
    EXPECT_EQ(res.exit_code, 0) << res.err;
    EXPECT_NE(res.out.find("Sucessfully compacted 1 folders\n0 Errors!\n"), std::string::npos) << res.out;
    EXPECT_EQ(read_file(lf + "/Inbox"), message("a", "0001") + message("c", "0001"));  // line ends kept
    EXPECT_EQ(read_file(lf + "/Inbox.sbd/Work"), work);                                // --no-recursive
    EXPECT_EQ(list_names(env.path("tmp")).size(), r.copy_in_temp ? 1u : 0u);
    const auto names = beside_inbox();
    EXPECT_EQ(names.size(), r.copy_beside ? 3u : 2u);  // Inbox, Inbox.sbd and perhaps the copy; no .msf
    EXPECT_FALSE(file_exists(lf + "/Inbox.msf"));
  }
}

// On this platform a rewrite keeps each line's own line end unless CR LF is
// asked for: the LF folder stays LF, the kept messages byte for byte.
TEST_F(cli_fixture, CompactKeepsLineEndsUnlessCrLfIsAsked) {
  auto r = cli({"--folder", "Inbox", "--no-recursive", "--backup-mode", "none", "compact"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), message("a", "0001") + message("c", "0001"));

  // The first run dropped b, so the original Inbox is written again to give the CR LF run a
  // message to drop.
  write_file(lf + "/Inbox", inbox);
  r = cli({"--folder", "Inbox", "--no-recursive", "--backup-mode", "none", "--line-ends", "crlf", "compact"});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  std::string crlf;
  // The expected result is the two kept messages with every LF turned into CR LF.
  for (const char c : message("a", "0001") + message("c", "0001"))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(read_file(lf + "/Inbox"), crlf);
}

TEST_F(cli_fixture, UndeleteListPrintsOfferedRowsAndChangesNothing) {
  const auto r = cli({"--folder", "Inbox", "undelete", "--list"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("1\tLocal Folders/Inbox\tTue, 5 Mar 2024 14:07:09 +0000\tb@example.org\tabout b\t"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2\tLocal Folders/Inbox/Work\tTue, 5 Mar 2024 14:07:09 +0000\tw1@example.org\tabout w1\t"),
            std::string::npos);
  EXPECT_EQ(r.out.find("Created subfolder"), std::string::npos);
  // Only Work lies under Inbox.sbd, so listing created no recovery folder.
  EXPECT_EQ(list_names(lf + "/Inbox.sbd"), std::vector<std::string>{"Work"});
}

TEST_F(cli_fixture, UndeletePicksByPosition) {
  const auto r = cli({"--folder", "Inbox", "undelete", "--pick", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Recovered 1 files"), std::string::npos) << r.out;
  EXPECT_EQ(list_names(lf + "/Inbox.sbd"), (std::vector<std::string>{"Work", "Work.sbd"}));  // nothing for Inbox
  // Row 2 is w1 from Work, so the recovery lands in Work's own subfolder, Work.sbd, and nothing is
  // made for Inbox.
  const auto made = list_names(lf + "/Inbox.sbd/Work.sbd");
  ASSERT_EQ(made.size(), 1u);
  // rfind from position 0 is a prefix test: the new file's name starts with Work_recovered_.
  EXPECT_EQ(made[0].rfind("Work_recovered_", 0), 0u);
  // w1 comes back with its status cleared from 0008 to 0000.
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Work.sbd/" + made[0]), message("w1", "0000"));  // line ends kept
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Work"), work);
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
}

TEST_F(cli_fixture, UndeleteWithoutPickTakesEverything) {
  const auto r = cli({"undelete"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("Recovered 2 files"), std::string::npos) << r.out;
  EXPECT_EQ(list_names(lf + "/Inbox.sbd").size(), 3u);  // Work, Work.sbd and the recovered Inbox messages
}

TEST_F(cli_fixture, BadUndeleteOptionsAreUsageErrors) {
  // Every row is refused: 3 is past the two offered rows, 1,x holds a non-number, 0 is below the
  // first row, --list and --pick are given together, and --dry is not taken for --dry-run.
  for (const auto& args : std::vector<std::vector<std::string>>{{"undelete", "--pick", "3"},
                                                                {"undelete", "--pick", "1,x"},
                                                                {"undelete", "--pick", "0"},
                                                                {"undelete", "--list", "--pick", "1"},
                                                                {"compact", "--dry"}}) {
    // The trace shows args[1] only, so the three --pick rows share one label.
    SCOPED_TRACE(args[1]);
    const auto r = cli(args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_FALSE(r.err.empty());
    // The unchanged subfolder list and Inbox show that a usage error writes no file.
    EXPECT_EQ(list_names(lf + "/Inbox.sbd"), std::vector<std::string>{"Work"});
    EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
  }
}

}  // namespace
}  // namespace quorvane
