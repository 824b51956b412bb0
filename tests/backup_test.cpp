// The backup driver: which files go into the archive under which names, the
// size limit and its uncompressed fallback, and what a cancel or a failure
// leaves behind.

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <ctime>
#include <memory>

#include "mailbox/ops/backup.h"
#include "mailbox/ops/backup_label.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_names;
using testing::read_file;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

// Inbox with Inbox.sbd/A and Inbox.sbd/A.sbd/B; beside them an index file
// and a search directory that a backup must leave out.
struct backup_test : ::testing::Test {
  // Each test gets its own directory tree, removed with the fixture.
  testing::scoped_test_env env;
  std::string lf = env.path("Local Folders");
  std::string out = env.path("out");
  std::vector<std::unique_ptr<mbox_folder>> folders;
  mbox_folder *root, *inbox, *a, *b;
  // Four CRLF-ended lines: 10 + 14 + 2 + 6 = 32 bytes, the size the refusal texts name.
  std::string inbox_text = testing::lines({"From - 1", "Subject: one", "", "body"}, "\r\n");
  // 300000 bytes of one letter compress to the "99 %" ratio and are shown as "292 kb": 300000 /
  // 1024 = 292.97, truncated.
  std::string a_text = std::string(300000, 'a');
  // 9 bytes.
  std::string b_text = "From - b\n";
  // The fixed clock returns this, so archive names are known in advance.
  std::time_t when = 0;
  std::string stamp;
  // At level 3 the per-file lines reach the full log. At level 1 they show only in the label (see
  // the debug level test).
  testing::recording_reporter log{3};

  // The .msf index and the .mozmsgs search data sit beside the folder files and must stay out of
  // every backup.
  void SetUp() override {
    write_file(lf + "/Inbox", inbox_text);
    write_file(lf + "/Inbox.msf", "index");
    write_file(lf + "/Inbox.mozmsgs/x", "search");
    write_file(lf + "/Inbox.sbd/A", a_text);
    write_file(lf + "/Inbox.sbd/A.sbd/B", b_text);
    // out/.keep makes the destination exist and is the one name expected there after a run that
    // leaves nothing.
    write_file(out + "/.keep", "");
    // The root's file is the store directory itself.
    root = add(nullptr, "Local Folders", lf);
    inbox = add(root, "Inbox", lf + "/Inbox");
    a = add(inbox, "A", lf + "/Inbox.sbd/A");
    b = add(a, "B", lf + "/Inbox.sbd/A.sbd/B");
    // tm_year counts from 1900 and tm_mon from 0, so this is 1 May 2013, 14:03:22 local time.
    // tm_isdst −1 lets mktime decide on daylight time, so `stamp` matches whatever zone the test
    // runs in.
    std::tm t{};
    t.tm_year = 113, t.tm_mon = 4, t.tm_mday = 1, t.tm_hour = 14, t.tm_min = 3, t.tm_sec = 22, t.tm_isdst = -1;
    when = std::mktime(&t);
    stamp = "2013_05_01_14_03_22";
  }
  // Each folder is owned by `folders` and registered with its ancestors, as the tree the backup
  // walks.
  mbox_folder* add(mbox_folder* parent, const std::string& name, const std::string& file) {
    folders.push_back(std::make_unique<mbox_folder>(parent, name, file));
    add_to_ancestors(parent, folders.back().get());
    return folders.back().get();
  }

  struct result {
    int done = 0, errors = 0;
  };
  // Each run gets its own context over the shared reporter. Counts come back from the context,
  // while log lines pile up across runs.
  result run(mbox_folder& f, bool recursive, const std::string& destination, const backup_options& options = {},
             file_system& fs = file_system::real(), chooser* choices = nullptr) {
    run_context ctx(log, fs);
    ctx.clock = [this] { return when; };
    ctx.choices = choices;
    backup_to_zip(ctx, f, recursive, destination, options);
    return {ctx.done_count, ctx.error_count};
  }
  // The archive name is "backup_", the folder name, "_" and the stamp.
  std::string archive_in(const std::string& dir) const { return dir + "/backup_Inbox_" + stamp + ".zip"; }
  // One entry name per line, in archive order.
  std::string entries(const std::string& archive) { return shell("unzip -Z1 " + sh_quote(archive)); }
};

// Files are added in tree order, parent before child, and each entry's log lines carry its
// position.
TEST_F(backup_test, RecursiveBackupHoldsEveryFolderFileInListOrder) {
  const result r = run(*inbox, true, out);
  const std::string archive = archive_in(out);
  const std::vector<std::string> expected{"Backing up messages in [Inbox]...",
                                          "Backup Destination: " + archive,
                                          "Adding files...",
                                          "Added file " + lf + "/Inbox",
                                          "Added file " + lf + "/Inbox.sbd/A",
                                          "Added file " + lf + "/Inbox.sbd/A.sbd/B",
                                          "Compressing Files...",
                                          "Backing up Inbox (1)",
                                          "... ratio: * (1)",  // a tiny entry's ratio depends on the deflate library
                                          "Backing up A (2)",
                                          "... ratio: 99 % (2)",
                                          "Backing up B (3)",
                                          "... ratio: * (3)",
                                          "Finalizing...",
                                          "Completed",
                                          "Sucessully backed up 3 files. 0 errors."};
  const std::vector<std::string>& got = log.full_log();
  ASSERT_EQ(got.size(), expected.size()) << log.text();
  // A '*' in an expected line stands for at least one character. The line must start with the text
  // before it and end with the text after it.
  for (size_t i = 0; i < got.size(); ++i) {
    const size_t star = expected[i].find('*');
    if (star == std::string::npos) {
      EXPECT_EQ(got[i], expected[i]);
    } else {
      const std::string head = expected[i].substr(0, star), tail = expected[i].substr(star + 1);
      EXPECT_TRUE(got[i].size() > head.size() + tail.size() && got[i].rfind(head, 0) == 0 &&
                  got[i].compare(got[i].size() - tail.size(), tail.size(), tail) == 0)
          << got[i];
    }
  }
  EXPECT_EQ(r.done, 3);
  EXPECT_EQ(r.errors, 0);

  // Entry names are relative to the folder's directory, with subfolders under their .sbd paths.
  EXPECT_EQ(entries(archive), "Inbox\nInbox.sbd/A\nInbox.sbd/A.sbd/B\n");
  int status = 0;
  // unzip's own integrity test passes, so the archive is valid beyond its listing.
  shell("unzip -tq " + sh_quote(archive) + " >/dev/null 2>&1", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " Inbox"), inbox_text);
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " Inbox.sbd/A"), a_text);
  EXPECT_EQ(shell("unzip -p " + sh_quote(archive) + " Inbox.sbd/A.sbd/B"), b_text);
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox_text);  // read only
}

// At level 1 the per-file line stays out of the log, but the second label still shows it and the
// main bar ends full.
TEST_F(backup_test, AtDebugLevelOneTheFileStillShowsInTheLabel) {
  log.set_debug_level(1);
  run(*inbox, true, out);
  EXPECT_FALSE(log.has_line("Backing up A (2)"));
  EXPECT_NE(std::find(log.label2.begin(), log.label2.end(), "Backing up A (2)"), log.label2.end());
  EXPECT_EQ(log.main_bar.back(), 100);
}

// With no destination the archive goes beside the folder file. Without recursion it holds only
// Inbox.
TEST_F(backup_test, NonRecursiveWithEmptyDestinationGoesBesideTheFolderFile) {
  const result r = run(*inbox, false, "");
  const std::string archive = archive_in(lf);
  EXPECT_TRUE(log.has_line("Backup Destination: " + archive));
  EXPECT_EQ(entries(archive), "Inbox\n");
  EXPECT_EQ(r.done, 1);
}

// For the root, the archive goes to the directory above the store, and entries keep the store's
// name as their first path part.
TEST_F(backup_test, RootEntryIsSavedBesideTheLocalFoldersDirectory) {
  // The root's filename is the directory itself, maybe with a trailing "/".
  root->filename = lf + "/";
  // The trailing "/" must not lead to an empty folder name or a wrong parent directory.
  run(*root, true, "");
  const std::string archive = env.dir() + "/backup_Local Folders_" + stamp + ".zip";
  EXPECT_EQ(entries(archive), "Local Folders/Inbox\nLocal Folders/Inbox.sbd/A\nLocal Folders/Inbox.sbd/A.sbd/B\n");
  EXPECT_TRUE(log.has_line("Sucessully backed up 3 files. 0 errors."));
}

// A ZIP archive holds at most 2147483647 bytes, which is 2^31 − 1. A total equal to size_limit
// fits. One byte more asks the chooser, which declines here because no uncompressed answer is set.
TEST_F(backup_test, SizeLimitIsInclusive) {
  EXPECT_TRUE(fits_in_archive(2147483647));
  EXPECT_FALSE(fits_in_archive(2147483648));

  const std::uint64_t total = inbox_text.size() + a_text.size() + b_text.size();
  testing::scripted_chooser answers(log, nullptr);
  backup_options at_limit;
  at_limit.size_limit = total;
  run(*inbox, true, out, at_limit, file_system::real(), &answers);
  EXPECT_EQ(answers.confirm_calls, 0);
  EXPECT_TRUE(file_exists(archive_in(out)));

  // A new second gives a new name, so the second run does not meet the first archive.
  when += 1;
  stamp = "2013_05_01_14_03_23";
  backup_options one_short;
  one_short.size_limit = total - 1;
  run(*inbox, true, out, one_short, file_system::real(), &answers);
  EXPECT_EQ(answers.confirm_calls, 1);
  EXPECT_FALSE(file_exists(archive_in(out)));
}

// Both a chooser that declines and no chooser at all leave nothing written. Only the first has a
// confirm to count, hence one call for both passes.
TEST_F(backup_test, DecliningTheLargeBackupWritesNothingAndCountsEachFolder) {
  backup_options tiny;
  tiny.size_limit = 10;
  testing::scripted_chooser declines(log, nullptr);
  const std::string reason = ": the selected folders come to " +
                             std::to_string(inbox_text.size() + a_text.size() + b_text.size()) +
                             " bytes, more than the 10 a ZIP archive holds, and no uncompressed copy was made";
  // The same run twice, once with a declining chooser and once with none.
  for (chooser* choices : {static_cast<chooser*>(&declines), static_cast<chooser*>(nullptr)}) {
    log.set_progress_state(PROGRESS_RUNNING);
    const std::size_t from = log.full_log().size();
    const result r = run(*inbox, true, out, tiny, file_system::real(), choices);
    EXPECT_EQ(r.done, 0);
    // Nothing saved is a failure: a script running the backup must see it.
    EXPECT_EQ(r.errors, 3);
    // From the seventh line of this run on, one refusal per folder, each with its size and the
    // reason.
    const std::vector<std::string> tail(log.full_log().begin() + static_cast<long>(from) + 6, log.full_log().end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{
                  "Cannot back up [Inbox] (32 bytes)" + reason, "Cannot back up [A] (292 kb, 300000 bytes)" + reason,
                  "Cannot back up [B] (9 bytes)" + reason, "Completed", "Sucessully backed up 0 files. 3 errors."}));
    // Not even an unfinished file is left.
    EXPECT_EQ(list_names(out), std::vector<std::string>{".keep"});
  }
  EXPECT_EQ(declines.confirm_calls, 1);
}

// Notes, at a given log line, what stands in the destination directory.
class listing_reporter : public testing::recording_reporter {
 public:
  explicit listing_reporter(std::string dir) : recording_reporter(3), dir_(std::move(dir)) {}
  std::string trigger;
  std::vector<std::string> seen;

 protected:
  // The line is recorded first, so the trigger line itself is in the log when the listing is
  // taken.
  void line_recorded(const std::string& line) override {
    testing::recording_reporter::line_recorded(line);
    if (line == trigger) seen = list_names(dir_);
  }

 private:
  std::string dir_;
};

// While it runs, a backup lives under ".zip.part", or ".part" for the uncompressed directory. Only
// when complete is it renamed to its final name.
TEST_F(backup_test, ABackupTakesItsNameOnlyWhenComplete) {
  const std::string base = "backup_Inbox_" + stamp;
  for (const bool uncompressed : {false, true}) {
    SCOPED_TRACE(uncompressed ? "uncompressed" : "archive");
    listing_reporter seen(out);
    seen.trigger = uncompressed ? "copied file " + lf + "/Inbox.sbd/A" : "Backing up A (2)";
    run_context ctx(seen);
    ctx.clock = [this] { return when; };
    testing::scripted_chooser accepts(seen, nullptr);
    accepts.uncompressed_answer = true;
    ctx.choices = &accepts;
    backup_options options;
    // A limit of 10 bytes forces the uncompressed path, which `accepts` agrees to.
    if (uncompressed) options.size_limit = 10;
    backup_to_zip(ctx, *inbox, true, out, options);
    EXPECT_EQ(seen.seen, (std::vector<std::string>{".keep", base + (uncompressed ? ".part" : ".zip.part")}));
    EXPECT_EQ(list_names(out), (std::vector<std::string>{".keep", base + (uncompressed ? "" : ".zip")}));
    EXPECT_EQ(ctx.error_count, 0);
    // Removing the finished backup frees its name for the next pass.
    std::filesystem::remove_all(out + "/" + base);
    std::filesystem::remove(out + "/" + base + ".zip");
  }
}

// An uncompressed backup is a directory with the folder files in their .sbd layout, leaving out
// .msf and .mozmsgs, and with no archive.
TEST_F(backup_test, AcceptedLargeBackupIsCopiedUncompressed) {
  backup_options tiny;
  tiny.size_limit = 10;
  testing::scripted_chooser accepts(log, nullptr);
  accepts.uncompressed_answer = true;
  const result r = run(*inbox, true, out, tiny, file_system::real(), &accepts);
  const std::string base = out + "/backup_Inbox_" + stamp;
  EXPECT_EQ(read_file(base + "/Inbox"), inbox_text);
  EXPECT_EQ(read_file(base + "/Inbox.sbd/A"), a_text);
  EXPECT_EQ(read_file(base + "/Inbox.sbd/A.sbd/B"), b_text);
  EXPECT_EQ(list_names(base), (std::vector<std::string>{"Inbox", "Inbox.sbd"}));  // no index, no search data
  EXPECT_TRUE(log.has_line("copied file " + lf + "/Inbox.sbd/A.sbd/B"));
  EXPECT_EQ(log.full_log().back(), "Sucessully backed up 3 files. 0 errors.");
  EXPECT_FALSE(file_exists(base + ".zip"));
  EXPECT_EQ(r.done, 3);
}

// Writes into A's unfinished copy fail after 1000 bytes with ENOSPC, and A.sbd cannot be created,
// so B has nowhere to go. Inbox is copied: 1 file, 2 errors, and the run still completes.
TEST_F(backup_test, FailedCopiesAreCountedAndTheRestGoesOn) {
  backup_options tiny;
  tiny.size_limit = 10;
  testing::scripted_chooser accepts(log, nullptr);
  accepts.uncompressed_answer = true;
  testing::failing_file_system fs;
  fs.fail_writes_after(1000, ENOSPC, "backup_Inbox_" + stamp + ".part/Inbox.sbd/A");
  fs.fail(testing::fs_op::make_dirs, EACCES, "A.sbd");
  const result r = run(*inbox, true, out, tiny, fs, &accepts);
  const std::string base = out + "/backup_Inbox_" + stamp;
  // Copied under the unfinished name, which the complete copy then loses.
  EXPECT_TRUE(log.has_line("Cannot copy " + lf + "/Inbox.sbd/A -> " + base + ".part/Inbox.sbd/A"));
  EXPECT_TRUE(log.has_line("   " + lf + "/Inbox.sbd/A: No space left on device"));
  EXPECT_TRUE(log.has_line("Cannot create directory " + base + ".part/Inbox.sbd/A.sbd"));
  // The copy that failed is removed, not left half written under the final name.
  EXPECT_FALSE(file_exists(base + "/Inbox.sbd/A"));  // no half copy
  EXPECT_EQ(read_file(base + "/Inbox"), inbox_text);
  EXPECT_EQ(log.full_log().back(), "Sucessully backed up 1 files. 2 errors.");
  EXPECT_EQ(r.errors, 2);
}

// A cancel while A is compressed stops before B. The unfinished ".zip.part" is deleted and nothing
// counts as done.
TEST_F(backup_test, CancelDuringCompressionDeletesThePartialArchive) {
  log.cancel_on_line = "Backing up A (2)";
  const result r = run(*inbox, true, out);
  const std::string archive = archive_in(out) + ".part";
  // The run's last four lines.
  const std::vector<std::string> tail(log.full_log().end() - 4, log.full_log().end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Finalizing...", "Cancelled", "Backed-up files to be deleted",
                                            "Deleting file " + archive}));
  EXPECT_FALSE(log.has_line("Backing up B (3)"));
  EXPECT_EQ(list_names(out), std::vector<std::string>{".keep"});
  EXPECT_EQ(r.done, 0);
}

// A cancel during the uncompressed copy deletes the whole unfinished ".part" directory.
TEST_F(backup_test, CancelDuringTheUncompressedCopyDeletesTheDirectory) {
  backup_options tiny;
  tiny.size_limit = 10;
  testing::scripted_chooser accepts(log, nullptr);
  accepts.uncompressed_answer = true;
  log.cancel_on_line = "copied file " + lf + "/Inbox";
  run(*inbox, true, out, tiny, file_system::real(), &accepts);
  EXPECT_TRUE(log.has_line("Deleting directory " + out + "/backup_Inbox_" + stamp + ".part"));
  EXPECT_FALSE(log.has_line("copied file " + lf + "/Inbox.sbd/A"));
  EXPECT_EQ(list_names(out), std::vector<std::string>{".keep"});
}

// A destination that does not exist ends the run with one error. Neither it nor its parent is
// created.
TEST_F(backup_test, MissingDestinationIsReportedAndNotCreated) {
  const std::string missing = env.path("nowhere/deeper");
  const result r = run(*inbox, true, missing);
  EXPECT_EQ(log.full_log().back(), "Cannot use backup destination " + missing + ": No such file or directory");
  EXPECT_FALSE(log.has_line("Completed"));
  EXPECT_FALSE(file_exists(env.path("nowhere")));
  EXPECT_EQ(r.errors, 1);
}

// Writes to any path containing ".zip" fail after 200 bytes. The run stops with the reason,
// deletes the unfinished archive and never reaches Finalizing.
TEST_F(backup_test, FullDiskEndsWithTheReasonAndNoArchive) {
  testing::failing_file_system fs;
  fs.fail_writes_after(200, ENOSPC, ".zip");  // the whole archive is under 1 KiB
  const result r = run(*inbox, true, out, {}, fs);
  const std::string archive = archive_in(out) + ".part";
  EXPECT_TRUE(log.has_line("Cannot write " + archive + ": No space left on device"));
  EXPECT_TRUE(log.has_line("Deleting file " + archive));
  EXPECT_TRUE(log.has_line("Stopped on an error: Cannot write " + archive + ": No space left on device"));
  EXPECT_FALSE(log.has_line("Completed"));
  EXPECT_FALSE(log.has_line("Finalizing..."));
  EXPECT_EQ(list_names(out), std::vector<std::string>{".keep"});
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.done, 0);
}

// Opening A for reading fails with EACCES. A is left out and counted, and B, below it, still goes
// in.
TEST_F(backup_test, UnreadableFolderIsLeftOutAndCounted) {
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::open_read, EACCES, "Inbox.sbd/A", 0, 1);
  const result r = run(*inbox, true, out, {}, fs);
  EXPECT_TRUE(log.has_line("Cannot add " + lf + "/Inbox.sbd/A"));
  EXPECT_TRUE(log.has_line("   " + lf + "/Inbox.sbd/A: Permission denied"));
  EXPECT_EQ(log.full_log().back(), "Sucessully backed up 2 files. 1 errors.");
  EXPECT_EQ(entries(archive_in(out)), "Inbox\nInbox.sbd/A.sbd/B\n");
  EXPECT_EQ(r.errors, 1);
}

// Another run that takes a name between this run's look and its use: it
// creates a file at the first path containing `raced` that this run is
// about to create or rename to, once for each text.
class racing_file_system : public file_system {
 public:
  std::vector<std::string> raced;

  int create_new(const std::string& path, int mode) override {
    race(path);
    return file_system::create_new(path, mode);
  }
  bool make_dir(const std::string& path, int mode) override {
    race(path);
    return file_system::make_dir(path, mode);
  }
  bool rename_noreplace(const std::string& from, const std::string& to) override {
    race(to);
    return file_system::rename_noreplace(from, to);
  }

 private:
  // The first text that ends `path` creates a file there and is dropped, so each text races once
  // only.
  void race(const std::string& path) {
    for (auto it = raced.begin(); it != raced.end(); ++it) {
      if (path.size() < it->size() || path.compare(path.size() - it->size(), it->size(), *it) != 0) continue;
      write_file(path, "the other run's");
      raced.erase(it);
      return;
    }
  }
};

// Backups of one second share a time stamp: whatever is at a name, an
// earlier backup, another run's unfinished one or anything else, stays as
// it is, and the backup takes the next free number and says so.
TEST_F(backup_test, ABackupNeverReplacesAnythingAndTakesTheNextFreeName) {
  // The existing entries take the numbers 1 to 4, each of a different kind. The two raced names
  // then push the run to 7. That gives 7 names at the end: the 4 planted ones, the racer's 2 and
  // the backup itself.
  const std::string base = out + "/backup_Inbox_" + stamp;
  for (const bool uncompressed : {false, true}) {
    SCOPED_TRACE(uncompressed ? "uncompressed" : "archive");
    // Each pass starts from an empty destination, without .keep.
    shell("rm -rf " + sh_quote(out) + " && mkdir " + sh_quote(out));
    backup_options options;
    if (uncompressed) options.size_limit = 10;
    testing::scripted_chooser accepts(log, nullptr);
    accepts.uncompressed_answer = true;
    const std::string suffix = uncompressed ? "" : ".zip";
    // The first backup of a second has no number, and later ones end in "_2", "_3" and so on.
    const auto made = [&](int n) { return base + (n == 1 ? "" : "_" + std::to_string(n)) + suffix; };

    // Taken before the run: an earlier backup, another run's unfinished
    // one, a file where the directory goes.
    write_file(base + ".zip", "earlier archive");
    write_file(base + "_2.zip.part", "unfinished archive");
    write_file(base + "_3/Inbox", "earlier copy");
    write_file(base + "_4.part", "not a directory");
    // Taken while it runs: the name it creates under, then the final one.
    racing_file_system fs;
    fs.raced = {uncompressed ? "_5.part" : "_5.zip.part", uncompressed ? "_6" : "_6.zip"};
    const result r = run(*inbox, true, out, options, fs, &accepts);
    EXPECT_EQ(r.errors, 0) << log.text();
    EXPECT_EQ(r.done, 3);
    // Both raced texts were hit, so the run really met both races.
    EXPECT_TRUE(fs.raced.empty());
    if (uncompressed) {
      EXPECT_EQ(read_file(made(7) + "/Inbox.sbd/A.sbd/B"), b_text);
      // The run names the destinations it moved to, including the last.
      EXPECT_TRUE(log.has_line("Backup Destination: " + made(6) + "/"));
      EXPECT_TRUE(log.has_line("Backup Destination: " + made(7) + "/")) << log.text();
    } else {
      EXPECT_EQ(entries(made(7)), "Inbox\nInbox.sbd/A\nInbox.sbd/A.sbd/B\n");
      EXPECT_TRUE(log.has_line("Backup Destination: " + made(5)));
      EXPECT_TRUE(log.has_line("Backup Destination: " + made(7))) << log.text();
    }
    EXPECT_EQ(read_file(base + ".zip"), "earlier archive");
    EXPECT_EQ(read_file(base + "_2.zip.part"), "unfinished archive");
    EXPECT_EQ(read_file(base + "_3/Inbox"), "earlier copy");
    EXPECT_EQ(read_file(base + "_4.part"), "not a directory");
    // The racer's file at 6 is left as it was.
    EXPECT_EQ(read_file(made(6)), "the other run's");
    // Nothing of this run is left under an unfinished name.
    EXPECT_EQ(list_names(out).size(), 7u);
  }
}

// The archive carries a label: the store, the folder path from the store root, and whether
// subfolders were included.
TEST_F(backup_test, TheArchiveSaysWhichFoldersOfWhichStoreItHolds) {
  run(*a, false, out);
  backup_label label;
  std::string reason;
  ASSERT_EQ(read_backup_label(file_system::real(), out + "/backup_A_" + stamp + ".zip", label, reason),
            label_found::yes);
  EXPECT_EQ(label.store, lf);
  EXPECT_EQ(label.folder, "Inbox/A");
  EXPECT_FALSE(label.recursive);

  // Paths are data: "%" and control characters survive the comment's lines.
  const backup_label odd{"/home/x%y/Local\nFolders", "In\tbox/50%", true};
  const std::string text = backup_label_text(odd);
  // Four line breaks despite the newline inside the store path, so the control characters are
  // encoded, not written raw.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
  backup_label back;
  ASSERT_TRUE(parse_backup_label(text, back));
  EXPECT_EQ(back.store, odd.store);
  EXPECT_EQ(back.folder, odd.folder);
  EXPECT_TRUE(back.recursive);
  // Comments of other programs, or damaged, are no label.
  for (const char* other : {"", "made by zip 3.0", "Quorvane backup\nstore: /x\nfolder: %4\nsubfolders: yes\n",
                            "Quorvane backup\nstore: /x\nsubfolders: yes\n"})
    EXPECT_FALSE(parse_backup_label(other, back)) << other;

  write_file(out + "/not.zip", "not an archive");
  // A file that is not an archive is reported as unreadable, with the reason in `reason`.
  EXPECT_EQ(read_backup_label(file_system::real(), out + "/not.zip", back, reason), label_found::unreadable);
  EXPECT_EQ(reason, out + "/not.zip: not a ZIP archive, or its directory is damaged");
}

}  // namespace
}  // namespace quorvane
