// quorvane-cli check: exit status by what was found, one line per finding
// with its place, file names that cannot steer the terminal, the usual
// folder options, and a usage error for what it does not take.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::run_cli;
using testing::scoped_test_env;
using testing::write_file;

const char* const good = "From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nbody\n";

TEST(cli_check, exit_status_says_whether_anything_needs_attention) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", good);
  write_file(lf + "/Inbox.sbd/Old", std::string("From - Mon Jan  1 00:00:00 2024\nSubject: a\n\nb\0\0y\n", 49));
  write_file(lf + "/Notes", std::string(good) + "From the desk\nof the editor\n");

  // Notes only: nothing to do.
  auto r = run_cli({"--local-folders", lf, "--folder", "Notes", "check"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("note: Notes, line 5, byte 49: a body line begins with \"From \""), std::string::npos) << r.out;

  // The damaged folder is below Inbox: found recursively, not without.
  r = run_cli({"--local-folders", lf, "--folder", "Inbox", "--no-recursive", "check"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  r = run_cli({"--local-folders", lf, "--folder", "Inbox", "check"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("error: Inbox/Old, line 4, byte 45: 2 NUL bytes from byte 45 on"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Checked 2 folders: 1 errors, 0 warnings,"), std::string::npos) << r.out;

  // Nothing was changed, and usage errors are usage errors.
  EXPECT_EQ(testing::read_file(lf + "/Inbox"), good);
  EXPECT_EQ(run_cli({"--local-folders", lf, "check", "--bogus"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--local-folders", lf, "--folder", "Nowhere", "check"}).exit_code, 2);
}

// --quiet leaves the findings and the run's closing line, which comes last.
TEST(cli_check, quiet_ends_with_the_closing_line) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", std::string(good) + std::string(3, '\0') + "\n");
  const auto r = run_cli({"--quiet", "--local-folders", lf, "check"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("error: Inbox, line 5, byte 49: 3 NUL bytes"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("error: Inbox"), r.out.find("Checked 1 folders: 1 errors"));
  const std::string last = "Checking folders... OK\n";
  ASSERT_GE(r.out.size(), last.size());
  EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last) << r.out;
  EXPECT_EQ(r.out.find("Checking folders... OK"), r.out.size() - last.size()) << r.out;
}

TEST(cli_check, names_from_the_store_cannot_steer_the_terminal) {
  scoped_test_env env;
  const std::string lf = env.path("lf");
  write_file(lf + "/Inbox", good);
  write_file(lf + "/nstmp\x1b]0;owned\x07", "From - x\nSubject: a\n\nb\n");
  const auto r = run_cli({"--local-folders", lf, "check"});
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("Thunderbird's temporary file nstmp?]0;owned?"), std::string::npos) << r.out;
  const std::string findings = r.out.substr(r.out.find("Checking folders... OK"));
  EXPECT_EQ(findings.find('\x1b'), std::string::npos);
  EXPECT_EQ(findings.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace quorvane
