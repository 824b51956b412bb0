// quorvane-cli finding the profile and store on its own: the profiles and
// folders commands, --folder resolution, and the refusal while Thunderbird
// has the profile open.

#include <gtest/gtest.h>

#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::ends_with;
using testing::has_line;
using testing::run_cli;
using testing::scoped_test_env;

// Reads HOME afresh at each call. Profile discovery in these tests is rooted there, and each test
// writes its Thunderbird home under it.
std::string home() { return std::getenv("HOME"); }

TEST(CliDiscovery, ProfilesMarksTheProfileUsed) {
  scoped_test_env env;
  testing::write_thunderbird_home(home());
  struct row {
    std::vector<std::string> args;
    const char* release_mark;
    const char* default_mark;
  };
  // The "*" mark goes to the profile in use: default-release when none is named, and the named one
  // otherwise. An unknown name such as "nobody" falls back to default-release and still exits 0.
  const row table[] = {
      {{"profiles"}, "*", " "},
      {{"--profile", "default", "profiles"}, " ", "*"},
      {{"--profile", "nobody", "profiles"}, "*", " "},
  };
  for (const auto& r : table) {
    const auto result = run_cli(r.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(has_line(result.out, "Loading Thunderbird profiles...")) << result.out;
    EXPECT_TRUE(has_line(result.out, std::string(r.default_mark) + " default          [Profile1]")) << result.out;
    EXPECT_TRUE(has_line(result.out, std::string(r.release_mark) + " default-release  [Profile0]")) << result.out;
  }
}

TEST(CliDiscovery, FoldersOfTheLocatedStore) {
  scoped_test_env env;
  // The returned home path ends with a slash, so the store path built from it ends with one too,
  // and the listing and error text expect it that way.
  const std::string store = testing::write_thunderbird_home(home()) + "abcd1234.default-release/Mail/Local Folders/";
  // Only the listing; how the store was found at --verbose, before it.
  const std::string listing = "Local Folders  " + store +
                              "\n  Inbox        Inbox\n    Sub        Inbox/Sub\n"
                              "  Trash        Trash\n";
  auto result = run_cli({"folders"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, listing);
  result = run_cli({"--verbose", "folders"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(has_line(result.out, "Local folders directory: " + store)) << result.out;
  EXPECT_TRUE(ends_with(result.out, "\n" + listing)) << result.out;

  // `--folder` narrows the listing to Inbox and its subfolders, so Trash is left out.
  result = run_cli({"--local-folders", store, "--folder", "Inbox", "folders"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(has_line(result.out, "Inbox  Inbox")) << result.out;
  EXPECT_TRUE(has_line(result.out, "  Sub  Inbox/Sub")) << result.out;
  EXPECT_EQ(result.out.find("Trash  Trash"), std::string::npos);

  // The bare paths, for scripts and shell completion: nothing else on stdout.
  result = run_cli({"--debuglevel", "0", "folders", "--paths"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "Inbox\nInbox/Sub\nTrash\n");
  result = run_cli({"--debuglevel", "0", "--folder", "Inbox", "folders", "--paths"});
  EXPECT_EQ(result.out, "Inbox\nInbox/Sub\n");

  // A folder that cannot be found is a usage error with exit 2. The message suggests the nearest
  // paths, and this misspelling puts Inbox/Sub ahead of Inbox.
  result = run_cli({"--folder", "inbox/sbu", "folders"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("no folder inbox/sbu in " + store + "; nearest: Inbox/Sub, Inbox"), std::string::npos)
      << result.err;
}

// Without a profile there is nothing to work on, whichever command asks:
// one exit code, and the reason on standard error too.
TEST(CliDiscovery, NoProfileIsOneErrorForEveryCommand) {
  scoped_test_env env;
  // No Thunderbird home is written here, so profiles.ini is missing for every command.
  const std::string reason = "ERROR: Cannot find " + home() + "/.thunderbird/profiles.ini";
  for (const char* command : {"folders", "scan", "profiles", "accounts"}) {
    SCOPED_TRACE(command);
    const auto result = run_cli({command});
    EXPECT_EQ(result.exit_code, 2);
    // folders prints only its listing, so the log says nothing.
    if (std::string(command) != "folders") {
      EXPECT_TRUE(has_line(result.out, reason)) << result.out;
    }
    EXPECT_NE(result.err.find("quorvane-cli: " + reason + "\n"), std::string::npos) << result.err;
  }
  // For folders, the error also points to `--local-folders` as the way to name a store directly.
  EXPECT_NE(run_cli({"folders"}).err.find("use --local-folders DIR"), std::string::npos);
}

TEST(CliDiscovery, ChangesAreRefusedWhileThunderbirdHasTheProfileOpen) {
  scoped_test_env env;
  const std::string profile = testing::write_thunderbird_home(home()) + "abcd1234.default-release/";
  // Holding the profile's `.parentlock` makes it look as if Thunderbird has the profile open.
  testing::lock_holder thunderbird(profile + ".parentlock");
  ASSERT_TRUE(thunderbird.locked());
  const std::string before = testing::read_file(profile + "Mail/Local Folders/Inbox");

  // The refusal holds whether the store is found through the profile or given with
  // `--local-folders`. Both runs exit 3 and leave Inbox unchanged.
  for (const auto& args : {std::vector<std::string>{"compact"},
                           std::vector<std::string>{"--local-folders", profile + "Mail/Local Folders", "compact"}}) {
    const auto result = run_cli(args);
    EXPECT_EQ(result.exit_code, 3) << result.out << result.err;
    EXPECT_NE(result.err.find("close it first"), std::string::npos) << result.err;
  }
  EXPECT_EQ(testing::read_file(profile + "Mail/Local Folders/Inbox"), before);

  // Reading only warns; another profile is not affected.
  auto result = run_cli({"folders"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.err.find("warning: Thunderbird is running"), std::string::npos) << result.err;
  // Dry-run and list modes count as reading, so they only warn and still exit 0.
  for (const auto& args :
       {std::vector<std::string>{"compact", "--dry-run"}, std::vector<std::string>{"undelete", "--list"},
        std::vector<std::string>{"dedupe", "--list"}}) {
    result = run_cli(args);
    EXPECT_EQ(result.exit_code, 0) << args[0] << result.err;
    EXPECT_NE(result.err.find("warning: Thunderbird is running"), std::string::npos) << result.err;
  }
  EXPECT_EQ(testing::read_file(profile + "Mail/Local Folders/Inbox"), before);
  // The other profile is not locked, so working on it produces no warning at all.
  result = run_cli({"--profile", "default", "folders"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");

  // `--force` gets past the refusal. Only the absence of exit code 3 is checked, not what compact
  // then does.
  result = run_cli({"--force", "compact"});
  EXPECT_NE(result.exit_code, 3) << result.err;

  // Once the lock is released, a plain compact is no longer refused.
  thunderbird.release();
  result = run_cli({"compact"});
  EXPECT_NE(result.exit_code, 3) << result.err;
}

}  // namespace
}  // namespace quorvane
