// Where quorvane-cli's errors land: every error line of a run on standard
// error as well, the run's last line saying it ended with errors, and
// options checked before the store is read.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::demo_local_folders;
using testing::has_line;
using testing::run_cli;
using testing::scoped_test_env;

TEST(CliErrors, ErrorLinesGoToStandardErrorAndTheLastLineSaysSo) {
  scoped_test_env env;
  const std::string local = demo_local_folders(env);
  const std::string missing = env.path("nonexistent/dir");
  const std::string reason = "Cannot use backup destination " + missing + ": No such file or directory";
  // At level 0 nothing is logged, yet the error still reaches standard error.
  for (const char* level : {"1", "0"}) {
    SCOPED_TRACE(level);
    const auto r = run_cli({"--debuglevel", level, "--local-folders", local, "backup", "--to", missing});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has_line(r.err, "quorvane-cli: " + reason)) << r.err;
    EXPECT_TRUE(has_line(r.err, "quorvane-cli: Backing up messages... ended with 1 error")) << r.err;
    EXPECT_EQ(r.out.find("Backing up messages... OK"), std::string::npos) << r.out;
    if (std::string(level) == "1") {
      EXPECT_TRUE(has_line(r.out, reason)) << r.out;
      EXPECT_TRUE(has_line(r.out, "Backing up messages... ended with 1 error")) << r.out;
    } else {
      EXPECT_EQ(r.out, "");
    }
  }

  // A folder file that cannot be read is an error of the scan.
  testing::write_file(local + "/Unreadable", "From a\n");
  ASSERT_EQ(::chmod((local + "/Unreadable").c_str(), 0), 0);
  if (::access((local + "/Unreadable").c_str(), R_OK) != 0) {  // not as root
    const auto r = run_cli({"--local-folders", local, "scan"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("quorvane-cli: ERROR: cannot "), std::string::npos) << r.err;
    EXPECT_TRUE(has_line(r.out, "Scanning folders... ended with 1 error")) << r.out;
  }
  ::chmod((local + "/Unreadable").c_str(), 0644);
  std::remove((local + "/Unreadable").c_str());

  // A clean run ends as it always did, with nothing on standard error.
  const auto clean = run_cli({"--local-folders", local, "scan"});
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_TRUE(has_line(clean.out, "Scanning folders... OK")) << clean.out;
  EXPECT_EQ(clean.err, "");
}

// A mistyped option is reported before the store is looked at: nothing is
// logged, and a store that is not even there is not what is reported.
TEST(CliErrors, OptionsAreCheckedBeforeTheStoreIsRead) {
  scoped_test_env env;
  const std::string local = demo_local_folders(env);
  struct row {
    std::vector<std::string> args;
    std::string error;
  };
  const row table[] = {
      {{"compact", "--dryrun"}, "unexpected argument --dryrun"},
      {{"undelete", "--pick", "1,x"}, "--pick"},
      {{"undelete", "--pick", "3-1"}, "--pick: the range 3-1 runs backwards"},
      {{"undelete", "--list", "--pick", "1"}, "--list and --pick do not go together"},
      {{"strip-attachments", "--min-size", "5Q"}, "--min-size takes a byte count"},
      {{"strip-attachments", "--older-than", "2020-13-01", "--list"}, "--older-than takes a date"},
      {{"strip-attachments"}, "strip-attachments needs at least one filter"},
      {{"dedupe", "--lsit"}, "unexpected argument --lsit"},
      {{"backup", "--to"}, "--to needs a value"},
      {{"restore", "one"}, "not a number of a kept original: one"},
      {{"discard", "--older-than", "soon"}, "--older-than takes a number of days"},
      {{"discard", "2", "x"}, "not a number of a kept original: x"},
      {{"scan", "extra"}, "unexpected argument extra"},
  };
  for (const std::string& store : {local, env.path("no store here")}) {
    for (const auto& r : table) {
      std::vector<std::string> args{"--local-folders", store};
      args.insert(args.end(), r.args.begin(), r.args.end());
      SCOPED_TRACE(r.error + " in " + store);
      const auto result = run_cli(args);
      EXPECT_EQ(result.exit_code, 2);
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(result.err.rfind("quorvane-cli: ", 0), 0u) << result.err;
      EXPECT_NE(result.err.find(r.error), std::string::npos) << result.err;
      EXPECT_FALSE(testing::file_exists(local + "/.quorvane-lock"));
    }
  }

  // Whether a number was offered is known only after the scan.
  const auto late = run_cli({"--local-folders", local, "undelete", "--pick", "1,99"});
  EXPECT_EQ(late.exit_code, 2);
  EXPECT_TRUE(has_line(late.out, "Recover deleted messages...")) << late.out;
  EXPECT_NE(late.err.find("99"), std::string::npos) << late.err;
}

}  // namespace
}  // namespace quorvane
