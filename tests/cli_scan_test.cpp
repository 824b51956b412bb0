// quorvane-cli demo-store and scan, run as a user would.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::split_lines;

// Runs quorvane-cli's demo-store and scan as a user would and compares the printed lines with the
// demo store's known contents. contains tests whether a whole line, not a substring, is among the
// lines split_lines cut from an output. The scan tests run demo-store first and take the Local
// Folders path from its output, dropping the trailing newline. Exit code 0 is success and 1 a
// failure such as a blocked destination. Code 2 is a usage error, which prints exactly one line on
// standard error.
bool contains(const std::vector<std::string>& v, const std::string& line) {
  return std::find(v.begin(), v.end(), line) != v.end();
}

TEST(CliDemoStore, WritesAProfileOnceAndPrintsItsLocalFolders) {
  scoped_test_env env;
  const auto made = run_cli({"demo-store", env.path("demo")});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::string local = env.path("demo") + "/Profiles/demo.default/Mail/Local Folders";
  EXPECT_EQ(made.out, local + "\n");

  const std::string ini = read_file(env.path("demo/profiles.ini"));
  EXPECT_NE(ini.find("[Profile0]\nName=demo\nIsRelative=1\nPath=Profiles/demo.default\nDefault=1\n"),
            std::string::npos);
  EXPECT_NE(ini.find("Default=Profiles/demo.default"), std::string::npos);
  const std::string prefs = read_file(env.path("demo/Profiles/demo.default/prefs.js"));
  EXPECT_NE(prefs.find("user_pref(\"mail.accountmanager.localfoldersserver\", \"server2\");"), std::string::npos);
  EXPECT_NE(prefs.find("user_pref(\"mail.server.server2.directory-rel\", \"[ProfD]Mail/Local Folders\");"),
            std::string::npos);
  EXPECT_NE(prefs.find("user_pref(\"mail.server.server2.directory\", \"" + local + "\");"), std::string::npos);
  for (const char* f : {"Inbox.msf", "Trash", "Sent", "Inbox.sbd/Work", "Inbox.sbd/Work.sbd/Projects"})
    EXPECT_TRUE(testing::file_exists(local + "/" + f)) << f;
  EXPECT_EQ(testing::list_names(local + "/Inbox.mozmsgs").size(), 2u);

  // An existing store is the user's: a second run leaves it as it is.
  testing::write_file(local + "/Inbox", "From changed\n");
  const auto again = run_cli({"demo-store", env.path("demo")});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_EQ(again.out, made.out);
  EXPECT_EQ(read_file(local + "/Inbox"), "From changed\n");

  // The default place is below the data directory.
  const auto standard = run_cli({"demo-store"});
  EXPECT_EQ(standard.exit_code, 0);
  EXPECT_EQ(standard.out, env.path("data") + "/quorvane/demo/Profiles/demo.default/Mail/Local Folders\n");

  // A plain file where the profile directory would go makes the run fail with exit 1, and the
  // error names that path.
  testing::write_file(env.path("blocked"), "a file where the directory should go");
  const auto blocked = run_cli({"demo-store", env.path("blocked")});
  EXPECT_EQ(blocked.exit_code, 1);
  EXPECT_NE(blocked.err.find(env.path("blocked")), std::string::npos);
}

TEST(CliScan, LogsTheRecordedLinesOfTheWholeStore) {
  scoped_test_env env;
  const auto made = run_cli({"demo-store", env.path("demo")});
  ASSERT_EQ(made.exit_code, 0);
  const std::string local = made.out.substr(0, made.out.size() - 1);

  const auto all = run_cli({"--local-folders", local, "scan"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  const auto out = split_lines(all.out);
  EXPECT_TRUE(contains(out, "Scanning folders..."));
  EXPECT_TRUE(contains(out, "Scanning [Local Folders]..."));
  // Each folder line gives live messages, then deleted ones, then attachments; the scan's total
  // counts deleted messages too, as the Work case below shows with 8 + 2 = 10.
  EXPECT_TRUE(contains(out, "[Inbox] contains 34 messages + 6 deleted messages. Number of attachments: 12"));
  EXPECT_TRUE(contains(out, "[Projects] contains 5 messages + 1 deleted messages. Number of attachments: 4"));
  EXPECT_TRUE(contains(out, "Scanned 6 folders, 67 messages"));
  EXPECT_EQ(out.back(), "Scanning folders... OK");

  // --no-recursive keeps the scan to Work, so its Projects subfolder must not appear.
  const auto one = run_cli({"--local-folders", local, "--folder", "Inbox/Work", "--no-recursive", "scan"});
  ASSERT_EQ(one.exit_code, 0);
  const auto one_out = split_lines(one.out);
  EXPECT_TRUE(contains(one_out, "[Work] contains 8 messages + 2 deleted messages. Number of attachments: 4"));
  EXPECT_TRUE(contains(one_out, "Scanned 1 folders, 10 messages"));
  EXPECT_EQ(one.out.find("[Projects]"), std::string::npos);

  // Level 0 silences even the closing line, so standard output is empty.
  const auto quiet = run_cli({"--local-folders", local, "--debuglevel", "0", "scan"});
  EXPECT_EQ(quiet.exit_code, 0);
  EXPECT_EQ(quiet.out, "");

  // Level 2 adds a line for each message with its line span and byte size.
  const auto dump = run_cli({"--local-folders", local, "--folder", "Sent", "--debuglevel", "2", "scan"});
  EXPECT_EQ(dump.exit_code, 0);
  EXPECT_TRUE(contains(split_lines(dump.out), "Message: lines 1-20, 522 bytes")) << dump.out;
}

TEST(CliScan, UsageErrorsExitWithTwo) {
  scoped_test_env env;
  const auto made = run_cli({"demo-store", env.path("demo")});
  const std::string local = made.out.substr(0, made.out.size() - 1);
  // A folder not in the store, an unknown option after scan, a debug level past 3, and a store
  // path that does not exist: each is a usage error.
  const std::vector<std::vector<std::string>> bad = {
      {"--local-folders", local, "--folder", "Nope", "scan"},
      {"--local-folders", local, "scan", "--bogus"},
      {"--local-folders", local, "--debuglevel", "4", "scan"},
      {"--local-folders", env.path("missing"), "scan"},
  };
  for (const auto& args : bad) {
    const auto r = run_cli(args);
    // Only the last argument labels a failure, and that is scan for three of the four rows.
    EXPECT_EQ(r.exit_code, 2) << args[args.size() - 1];
    EXPECT_EQ(split_lines(r.err).size(), 1u) << r.err;
  }
}

}  // namespace
}  // namespace quorvane
