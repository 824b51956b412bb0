// quorvane-cli cleanup-msf, cleanup-mozmsgs and backup: what they delete or
// write, their exit codes, and how they treat a running Thunderbird.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::has_line;
using testing::list_names;
using testing::run_cli;
using testing::write_file;

// Collects the full path of each entry in dir whose name ends in ".zip" and is longer than those
// four characters, in the order list_names gives them; the same-second test compares this list
// against a fixed three-name vector.
std::vector<std::string> zips_in(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& n : list_names(dir))
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".zip") == 0) out.push_back(dir + "/" + n);
  return out;
}

// Returns the archive's member names, one per line with a trailing newline, read from unzip -Z1,
// so tests compare against strings such as "Inbox\nInbox.sbd/Sub\n". The single quotes around the
// path keep names with spaces, like "Local Folders", as one shell word.
std::string zip_names(const std::string& archive) {
  std::string out;
  FILE* p = ::popen(("unzip -Z1 '" + archive + "'").c_str(), "r");
  char buf[4096];
  // Reads until fread returns 0, so output of any length is appended in 4096-byte chunks.
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Each test gets a fresh environment and a store in a directory whose name has a space. Each
// .mozmsgs directory holds one file, one at the top level and one under Inbox.sbd/Sub, so a run's
// scope shows in which of them go.
struct cli_cleanup_backup : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("Local Folders");
  void SetUp() override {
    testing::write_store(lf);
    write_file(lf + "/Inbox.mozmsgs/a.mozeml", "x");
    write_file(lf + "/Inbox.sbd/Sub.mozmsgs/b.mozeml", "x");
  }
};

TEST_F(cli_cleanup_backup, CleanupMsfDeletesEveryIndex) {
  const auto r = run_cli({"--local-folders", lf, "cleanup-msf"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "Deleting .msf folders...")) << r.out;
  EXPECT_TRUE(has_line(r.out, "Deleting .msf files in [Local Folders]...")) << r.out;
  EXPECT_TRUE(has_line(r.out, "Deleted 3 files")) << r.out;
  EXPECT_TRUE(has_line(r.out, "Deleting .msf folders... OK")) << r.out;
  // Afterwards only index files are gone: the data files, the .dat files and both .mozmsgs
  // directories remain.
  EXPECT_EQ(list_names(lf), (std::vector<std::string>{"Inbox", "Inbox.mozmsgs", "Inbox.sbd", "Trash",
                                                      "msgFilterRules.dat", "popstate.dat"}));
  EXPECT_EQ(list_names(lf + "/Inbox.sbd"), (std::vector<std::string>{"Sub", "Sub.mozmsgs"}));
}

TEST_F(cli_cleanup_backup, CleanupMozmsgsOfOneFolder) {
  // --folder Inbox with --no-recursive reaches only Inbox.mozmsgs, so one file is deleted and the
  // directory with it, while Sub's stays. The .msf index is not touched by this command.
  const auto r = run_cli({"--local-folders", lf, "--folder", "Inbox", "--no-recursive", "cleanup-mozmsgs"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "Deleted 1 files. 0 errors.")) << r.out;
  EXPECT_FALSE(file_exists(lf + "/Inbox.mozmsgs"));
  EXPECT_TRUE(file_exists(lf + "/Inbox.sbd/Sub.mozmsgs/b.mozeml"));
  EXPECT_TRUE(file_exists(lf + "/Inbox.msf"));

  // --all is not an option of cleanup-mozmsgs, so the run ends with usage status 2.
  EXPECT_EQ(run_cli({"--local-folders", lf, "cleanup-mozmsgs", "--all"}).exit_code, 2);
}

TEST_F(cli_cleanup_backup, BackupBesideTheFolderOrIntoADirectory) {
  // Without --to the archive is written into the store directory itself. Member names are relative
  // to the store, and the default recursion adds Inbox.sbd/Sub.
  auto r = run_cli({"--local-folders", lf, "--folder", "Inbox", "backup"});
  EXPECT_EQ(r.exit_code, 0) << r.err << r.out;
  auto archives = zips_in(lf);
  ASSERT_EQ(archives.size(), 1u) << r.out;
  EXPECT_EQ(zip_names(archives[0]), "Inbox\nInbox.sbd/Sub\n");
  EXPECT_TRUE(has_line(r.out, "Sucessully backed up 2 files. 0 errors.")) << r.out;

  const std::string to = env.path("backups");
  // Writing .keep creates the destination directory. A missing one fails with status 1, as the
  // last run in this test shows.
  write_file(to + "/.keep", "");
  r = run_cli({"--local-folders", lf, "--no-recursive", "--folder", "Inbox/Sub", "backup", "--to", to});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  archives = zips_in(to);
  ASSERT_EQ(archives.size(), 1u) << r.out;
  // With --no-recursive and --folder Inbox/Sub, the archive holds the single member "Sub", named
  // without its parent path.
  EXPECT_EQ(zip_names(archives[0]), "Sub\n");

  r = run_cli({"--local-folders", lf, "backup", "--to", env.path("missing")});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(has_line(r.out, "Cannot use backup destination " + env.path("missing") + ": No such file or directory"))
      << r.out;

  // A --to with no value and the unknown --zip64 are both usage errors, status 2.
  EXPECT_EQ(run_cli({"--local-folders", lf, "backup", "--to"}).exit_code, 2);
  EXPECT_EQ(run_cli({"--local-folders", lf, "backup", "--zip64"}).exit_code, 2);
}

// The command line with its clock stopped: every run is in the same second.
// Two stores backed up into one directory, then one of them again: three
// archives, each named in its run's log, none replaced.
TEST_F(cli_cleanup_backup, BackupsInOneSecondNeverReplaceOneAnother) {
  // The second store has only an Inbox, so its archive is told apart from the first store's by its
  // member names.
  const std::string to = env.path("backups");
  write_file(to + "/.keep", "");
  const std::string other = env.path("other/Local Folders");
  write_file(other + "/Inbox", "From - Mon Jan  1 00:00:00 2024\nSubject: other\n\nother store\n");
  const auto backup = [&](const std::string& store) {
    // QUORVANE_FIXED_CLOCK_CLI is the command line built with a stopped clock, so all three runs
    // would compute the same archive name; only the _2 and _3 suffixes keep them apart.
    return testing::run_program(QUORVANE_FIXED_CLOCK_CLI, {"--local-folders", store, "backup", "--to", to});
  };

  auto r = backup(lf);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::vector<std::string> first = zips_in(to);
  ASSERT_EQ(first.size(), 1u);
  // Drops the four characters of ".zip", so a first archive ".../backups/N.zip" gives the stem
  // ".../backups/N" for the later names.
  const std::string stem = first[0].substr(0, first[0].size() - 4);
  const std::string first_bytes = testing::read_file(first[0]);

  r = backup(other);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has_line(r.out, "Backup Destination: " + stem + "_2.zip")) << r.out;
  r = backup(lf);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_TRUE(has_line(r.out, "Backup Destination: " + stem + "_3.zip")) << r.out;

  EXPECT_EQ(zips_in(to), (std::vector<std::string>{stem + ".zip", stem + "_2.zip", stem + "_3.zip"}));
  // The first archive's bytes are unchanged after two more runs into the same directory, so it was
  // not overwritten.
  EXPECT_TRUE(testing::read_file(first[0]) == first_bytes);
  EXPECT_EQ(zip_names(stem + "_2.zip"), "Local Folders/Inbox\n");
  EXPECT_EQ(zip_names(stem + "_3.zip"), zip_names(stem + ".zip"));
}

TEST_F(cli_cleanup_backup, TooLargeIsDeclinedAsAnErrorWithItsReason) {
  // A sparse folder file one byte over 2 GiB: large on paper, nothing on
  // disk, and the declined copy never reads it.
  const std::string big = lf + "/Big";
  // ftruncate to 2147483649 bytes, one more than the 2147483647 limit named in the expected
  // message, makes the file large without writing any data.
  const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 2147483649LL), 0);
  ::close(fd);
  const std::string to = env.path("backups");
  write_file(to + "/.keep", "");
  const auto r = run_cli({"--local-folders", lf, "--folder", "Big", "backup", "--to", to});
  // A nightly script must see that nothing was saved.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.out.find("Cannot back up [Big] (2,048 Mb, 2147483649 bytes): the selected folders come to 2147483649 "
                       "bytes, more than the 2147483647 a ZIP archive holds, and no uncompressed copy was made\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(has_line(r.out,
                       "The selected folders are too large to compress; --uncompressed-if-too-large backs "
                       "them up uncompressed"))
      << r.out;
  EXPECT_TRUE(has_line(r.out, "Sucessully backed up 0 files. 1 errors.")) << r.out;
  // Only .keep remains: a declined backup leaves no partial archive behind.
  EXPECT_EQ(list_names(to), std::vector<std::string>{".keep"});
}

TEST(cli_cleanup_backup_in_use, CleanupIsRefusedAndBackupOnlyWarns) {
  testing::scoped_test_env env;
  // The profile is written under the HOME the test environment sets. Holding its .parentlock makes
  // the store count as in use.
  const std::string profile = testing::write_thunderbird_home(std::getenv("HOME")) + "abcd1234.default-release/";
  const std::string lf = profile + "Mail/Local Folders";
  testing::lock_holder thunderbird(profile + ".parentlock");
  ASSERT_TRUE(thunderbird.locked());

  for (const char* command : {"cleanup-msf", "cleanup-mozmsgs"}) {
    const auto r = run_cli({"--local-folders", lf, command});
    // Exit status 3 marks the refusal, and Inbox.msf still existing afterwards shows nothing was
    // deleted.
    EXPECT_EQ(r.exit_code, 3) << command << r.err;
  }
  EXPECT_TRUE(file_exists(lf + "/Inbox.msf"));

  const std::string to = env.path("backups");
  write_file(to + "/.keep", "");
  const auto r = run_cli({"--local-folders", lf, "backup", "--to", to});
  // Backup still succeeds with status 0, prints its warning on stderr, and writes one archive.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("warning: Thunderbird is running"), std::string::npos) << r.err;
  EXPECT_EQ(zips_in(to).size(), 1u);
}

}  // namespace
}  // namespace quorvane
