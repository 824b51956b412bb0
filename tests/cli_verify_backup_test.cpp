// The command line's verification of a backup: `backup --verify` reads the
// new archive back, and the function behind `check --archive` gives the
// exit codes a script relies on.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cli/archive_check.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::has_line;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

struct cli_verify_backup : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("Local Folders");
  std::string out = env.path("out");
  std::string archive;

  void SetUp() override {
    testing::write_store(lf);
    std::filesystem::create_directories(out);
  }

  void make_backup() {
    const auto r = run_cli({"--local-folders", lf, "backup", "--to", out});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    for (const std::string& n : list_names(out))
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".zip") == 0) archive = out + "/" + n;
    ASSERT_FALSE(archive.empty());
  }

  // `check --archive` on the whole store, as the backup took it.
  struct check_result {
    int exit_code = -1;
    std::string log;
  };
  check_result check_archive() {
    const auto r = run_cli({"--local-folders", lf, "check", "--archive", archive});
    return {r.exit_code, r.out + r.err};
  }
};

TEST_F(cli_verify_backup, BackupVerifyReadsTheNewArchiveBack) {
  const auto r = run_cli({"--local-folders", lf, "backup", "--to", out, "--verify"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* folder : {"Inbox", "Inbox/Sub", "Trash"})
    EXPECT_TRUE(has_line(r.out, std::string("[Local Folders/") + folder + "] is the same as in the archive"))
        << folder << "\n"
        << r.out;
  EXPECT_TRUE(has_line(r.out,
                       "Verified 3 entries: 3 the same, 0 changed since the backup, 0 damaged; 0 folders missing "
                       "from the store, 0 missing from the archive"))
      << r.out;
  EXPECT_TRUE(has_line(r.out, "Backing up messages... OK")) << r.out;

  // Without the option nothing is read back.
  const auto plain = run_cli({"--local-folders", lf, "backup", "--to", env.path("out")});
  EXPECT_EQ(plain.out.find("Verified"), std::string::npos) << plain.out;

  // A backup that failed is not read back, and the exit status is the backup's.
  const auto failed = run_cli({"--local-folders", lf, "backup", "--to", env.path("nowhere"), "--verify"});
  EXPECT_EQ(failed.exit_code, 1) << failed.out;
  EXPECT_TRUE(has_line(failed.out, "Not verified: the backup did not complete without errors")) << failed.out;
  EXPECT_EQ(failed.out.find("Verified"), std::string::npos) << failed.out;
}

// 0 while the archive still holds the store (new mail is listed, not an
// error); 1 for a damaged entry or a folder missing on either side.
TEST_F(cli_verify_backup, ArchiveCheckExitCodes) {
  make_backup();
  const std::string pristine = read_file(archive);
  const std::string inbox = read_file(lf + "/Inbox");
  struct case_row {
    const char* what;
    std::function<void()> change;
    int exit_code;
    std::string line;  // found in the log
  };
  const case_row cases[] = {
      {"unchanged", [] {}, 0, "[Local Folders/Inbox] is the same as in the archive"},
      {"new mail",
       [&] {
         write_file(lf + "/Inbox", inbox +
                                       "From - Tue Mar  5 09:00:00 2024\nMessage-ID: <later@example.org>\nSubject: "
                                       "new\n\nlater\n");
       },
       0, "[Local Folders/Inbox] changed since the backup: 1 messages added, 0 removed"},
      {"flipped byte",
       [&] {
         std::string bytes = pristine;
         const std::size_t at = bytes.find("Inbox") + 40;  // in the first entry's compressed data
         bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
         write_file(archive, bytes);
       },
       1, "is damaged: entry Local Folders/Inbox: "},
      {"folder removed", [&] { std::filesystem::remove(lf + "/Inbox.sbd/Sub"); }, 1,
       "ERROR: [Local Folders/Inbox.sbd/Sub] is in the archive but not in the store"},
  };
  for (const case_row& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(archive, pristine);
    write_file(lf + "/Inbox", inbox);
    c.change();
    const check_result r = check_archive();
    EXPECT_EQ(r.exit_code, c.exit_code) << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << r.log;
  }
}

// A backup says which folders it holds: `check --archive` finds them
// without --folder, still fails on a flipped byte, and an archive that does
// not say (made before, or by another program) needs --folder as before.
TEST_F(cli_verify_backup, AnArchiveIsCheckedAgainstTheFoldersItSaysItHolds) {
  const auto backup = [&](const std::vector<std::string>& folder_options) {
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::vector<std::string> args{"--local-folders", lf};
    args.insert(args.end(), folder_options.begin(), folder_options.end());
    args.insert(args.end(), {"backup", "--to", out});
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    archive.clear();
    for (const std::string& n : list_names(out)) archive = out + "/" + n;
  };

  backup({"--folder", "Inbox"});
  check_result r = check_archive();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(has_line(r.log, "The archive holds [Inbox] and the folders below it of " + lf)) << r.log;
  EXPECT_TRUE(has_line(r.log, "[Local Folders/Inbox/Sub] is the same as in the archive")) << r.log;
  EXPECT_TRUE(has_line(r.log,
                       "Verified 2 entries: 2 the same, 0 changed since the backup, 0 damaged; 0 folders missing "
                       "from the store, 0 missing from the archive"))
      << r.log;

  std::string bytes = read_file(archive);
  const std::size_t at = bytes.find("Inbox") + 40;  // in the first entry's compressed data
  bytes[at] = static_cast<char>(bytes[at] ^ 0x21);
  write_file(archive, bytes);
  r = check_archive();
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_NE(r.log.find("is damaged: entry Inbox: "), std::string::npos) << r.log;

  // Only the folder, without the ones below it.
  backup({"--no-recursive", "--folder", "Inbox/Sub"});
  r = check_archive();
  EXPECT_EQ(r.exit_code, 0) << r.log;
  EXPECT_TRUE(has_line(r.log, "The archive holds [Inbox/Sub] of " + lf)) << r.log;
  EXPECT_TRUE(has_line(r.log, "[Local Folders/Inbox/Sub] is the same as in the archive")) << r.log;

  // The folder it holds is gone from the store.
  backup({"--folder", "Trash"});
  std::filesystem::remove(lf + "/Trash");
  r = check_archive();
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_TRUE(has_line(r.log, "ERROR: the archive " + archive + " holds the folder [Trash], which is not in " + lf))
      << r.log;

  // No label: the folders are --folder's, as before.
  backup({"--folder", "Inbox"});
  const std::string plain = out + "/plain.zip";
  shell("cd " + sh_quote(out) + " && mkdir x && cd x && unzip -q ../" + sh_quote(file_name_part(archive)) +
        " && zip -qrD " + sh_quote(plain) + " Inbox Inbox.sbd");
  archive = plain;
  EXPECT_EQ(check_archive().exit_code, 1);
  const auto given = run_cli({"--local-folders", lf, "--folder", "Inbox", "check", "--archive", plain});
  EXPECT_EQ(given.exit_code, 0) << given.out << given.err;
}

TEST_F(cli_verify_backup, ArchiveOptionIsCheckedBeforeTheStoreIsRead) {
  const std::string missing = env.path("missing.zip");
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--local-folders", lf, "check", "--archive", ""}, "--archive needs the file name of a backup archive"},
      {{"--local-folders", lf, "--json", "check", "--archive", "x.zip"}, "--json is not available for check --archive"},
      {{"--local-folders", lf, "check", "--archive", missing},
       "cannot read the archive " + missing + ": No such file or directory"},
      {{"--local-folders", env.path("no store"), "check", "--archive", out},
       "cannot read the archive " + out + ": Is a directory"},
  };
  for (const auto& c : cases) {
    const auto r = run_cli(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.out << r.err;
    EXPECT_EQ(r.err, "quorvane-cli: " + c.error + "\n");
  }
}

}  // namespace
}  // namespace quorvane
