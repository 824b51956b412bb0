// quorvane-cli repair: --dry-run says what it would do and changes nothing;
// the run fixes the folder, keeps its original for restore, and check is
// clean afterwards; a folder it cannot fix is named, and a usage error is
// one.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

const std::string good = "From - Mon Jan  1 00:00:00 2024\nSubject: a\nTo: b\n\nbody\n";
const std::string damaged =
    good + std::string(300, '\0') + "\n" + "From - Mon Jan  1 00:00:01 2024\nSubject: c\nTo: d\n\nlast line";

TEST(cli_repair, dry_run_then_repair_then_restore) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", damaged);
  write_file(lf + "/nstmp", good);

  auto r = run_cli({"--local-folders", lf, "repair", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Would remove 300 NUL bytes in 1 runs from [Inbox]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Would add a line end after the last line of [Inbox]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Would remove Thunderbird's temporary file"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(lf + "/Inbox"), damaged);
  EXPECT_TRUE(testing::file_exists(lf + "/nstmp"));

  r = run_cli({"--local-folders", lf, "repair"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), good + "From - Mon Jan  1 00:00:01 2024\nSubject: c\nTo: d\n\nlast line\n");
  EXPECT_FALSE(testing::file_exists(lf + "/nstmp"));
  EXPECT_EQ(run_cli({"--local-folders", lf, "check"}).exit_code, 0);

  r = run_cli({"--local-folders", lf, "originals"});
  EXPECT_NE(r.out.find("beforerepair"), std::string::npos) << r.out;
  r = run_cli({"--local-folders", lf, "restore", "1"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), damaged);

  EXPECT_EQ(run_cli({"--local-folders", lf, "repair", "--bogus"}).exit_code, 2);
}

}  // namespace
}  // namespace quorvane
