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

// --quiet still says where the original of each rewritten folder went, and
// ends with the run's closing line.
TEST(cli_repair, quiet_says_where_the_original_went) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", damaged);
  const auto r = run_cli({"--quiet", "--local-folders", lf, "repair"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("Original of [Inbox] kept as "), std::string::npos) << r.out;
  const std::string kept = r.out.substr(r.out.find(" kept as ") + 9);
  EXPECT_TRUE(testing::file_exists(kept.substr(0, kept.find('\n')))) << r.out;
  EXPECT_EQ(read_file(kept.substr(0, kept.find('\n'))), damaged);
  const std::string last = "Repair folders... OK\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
  EXPECT_EQ(r.out.find("Removed"), std::string::npos) << r.out;  // the rest of the log stays quiet

  write_file(lf + "/Inbox", damaged);
  const auto gone = run_cli({"--quiet", "--backup-mode", "none", "--local-folders", lf, "repair"});
  EXPECT_EQ(gone.exit_code, 0) << gone.out << gone.err;
  EXPECT_NE(gone.out.find("Original of [Inbox] deleted (no backup)"), std::string::npos) << gone.out;
}

}  // namespace
}  // namespace quorvane
