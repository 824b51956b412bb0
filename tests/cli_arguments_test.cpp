// How quorvane-cli reads its arguments: global options on either side of
// the command's name, both spellings of a value, and the usage errors that
// name the argument at fault.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::demo_local_folders;
using testing::ends_with;
using testing::run_cli;
using testing::scoped_test_env;

TEST(CliArguments, GlobalOptionsStandBeforeOrAfterTheCommand) {
  scoped_test_env env;
  const std::string local = demo_local_folders(env);
  struct row {
    std::vector<std::string> args;
    const char* paths;  // what folders --paths ends with
  };
  const row table[] = {
      {{"--local-folders", local, "--folder", "Inbox", "--no-recursive", "folders", "--paths"}, "\nInbox\n"},
      {{"folders", "--paths", "--local-folders", local, "--folder", "Inbox", "--no-recursive"}, "\nInbox\n"},
      {{"--local-folders=" + local, "folders", "--folder=Inbox", "--paths"},
       "\nInbox\nInbox/Work\nInbox/Work/Projects\n"},
      // The last of --recursive and --no-recursive counts, wherever each stands.
      {{"--no-recursive", "--local-folders", local, "folders", "--folder", "Inbox", "--recursive", "--paths"},
       "\nInbox/Work/Projects\n"},
      // An empty value written inline is empty: --folder= is the store's root.
      {{"--local-folders", local, "--folder=", "folders", "--paths"}, "\nInbox/Work/Projects\nSent\nTrash\n"},
  };
  for (const auto& r : table) {
    const auto result = run_cli(r.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(ends_with("\n" + result.out, r.paths)) << r.paths << "\n" << result.out;
  }
}

TEST(CliArguments, UsageErrorsNameTheArgumentAtFault) {
  scoped_test_env env;
  const std::string local = demo_local_folders(env);
  struct row {
    std::vector<std::string> args;
    std::string error;
  };
  const row table[] = {
      {{"--bogus", "scan"}, "unknown option --bogus"},
      {{"--force=yes", "scan"}, "unknown option --force=yes"},
      {{"-hx"}, "unknown option -hx"},
      {{"--", "scan"}, "unknown option --"},
      {{"--bogus", "--help"}, "unknown option --bogus"},
      {{"bogus", "scan"}, "unknown command bogus (see --help)"},
      {{"scan", "--folder"}, "--folder needs a value"},
      {{"--account=", "scan"}, "--account needs a name"},
      {{"--backup-mode", "all", "scan"}, "--backup-mode takes none, temp or same"},
      {{"--line-ends", "cr", "compact"}, "--line-ends takes keep or crlf"},
      {{"--debuglevel=1x", "scan"}, "--debuglevel takes a number from 0 to 3"},
      // The command's own arguments.
      {{"--local-folders", local, "scan", "folders"}, "unexpected argument folders"},
      {{"--local-folders", local, "compact", "--", "--dry-run"}, "unexpected argument --"},
      {{"--local-folders", local, "compact", "++"}, "unexpected argument ++"},
      {{"--local-folders", local, "compact", "--dry-run=no"}, "unexpected argument --dry-run=no"},
      {{"--local-folders", local, "undelete", "--pick"}, "--pick needs a value"},
      {{"--local-folders", local, "strip-attachments", "--min-size", "lots", "--name"},
       "--min-size takes a byte count with an optional K, M or G suffix"},
      {{"--local-folders", local, "discard", "--bogus", "--older-than"}, "unexpected argument --bogus"},
  };
  for (const auto& r : table) {
    const auto result = run_cli(r.args);
    EXPECT_EQ(result.exit_code, 2) << r.error;
    EXPECT_TRUE(ends_with(result.err, "quorvane-cli: " + r.error + "\n")) << r.error << "\n" << result.err;
  }
}

// --help and --version win wherever they stand, unless an error comes first.
TEST(CliArguments, HelpAndVersionAnywhere) {
  scoped_test_env env;
  struct row {
    std::vector<std::string> args;
    const char* usage;  // the help's first line begins so
  };
  const row table[] = {
      {{"--help"}, "Usage: quorvane-cli [global options] COMMAND [command options]\n"},
      {{"bogus", "--help"}, "Usage: quorvane-cli [global options] COMMAND [command options]\n"},
      {{"--help", "compact"}, "Usage: quorvane-cli [global options] COMMAND [command options]\n"},
      // After a command's name, the command's own help.
      {{"compact", "-h"}, "Usage: quorvane-cli [global options] compact [--dry-run]\n"},
      {{"strip-attachments", "--name", "--help"}, "Usage: quorvane-cli [global options] strip-attachments"},
  };
  for (const auto& r : table) {
    const auto result = run_cli(r.args);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.rfind(r.usage, 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
  }
  const auto version = run_cli({"scan", "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("quorvane-cli ", 0), 0u) << version.out;
  const auto none = run_cli({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_EQ(none.err.rfind("Usage: quorvane-cli", 0), 0u) << none.err;
}

// A flag counts even where an option took it as its value, as the check
// that lets listings run while Thunderbird is open counts it: so
// "--name --list" lists and changes nothing.
TEST(CliArguments, AFlagTakenAsAValueStillCounts) {
  scoped_test_env env;
  const std::string local = demo_local_folders(env);
  const std::string checksums =
      "cd " + testing::sh_quote(local) + " && find . -type f -print0 | sort -z | xargs -0 md5sum";
  const std::string before = testing::shell(checksums);
  const auto result = run_cli({"--local-folders", local, "strip-attachments", "--name", "--list"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // No file is named "--list": nothing matches.
  EXPECT_TRUE(ends_with(result.out, " attachments match, 0 bytes\n")) << result.out;
  EXPECT_NE(result.out.find("\n0 of "), std::string::npos) << result.out;
  EXPECT_EQ(testing::shell(checksums), before);
}

}  // namespace
}  // namespace quorvane
