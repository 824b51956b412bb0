// Keeping a folder's original, writing the new file beside the folder and
// renaming it over the folder's name, and keeping or deleting the original.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

#include "mailbox/ops/safe_rewrite.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::fs_op;
using testing::read_file;
using testing::write_file;

const std::string original = "garbage before\nFrom - a\nX-Mozilla-Status: 0009\n\nbody\nFrom - b\n\nlast";

int mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return static_cast<int>(st.st_mode & 07777);
}

struct rewrite_fixture : ::testing::Test {
  testing::scoped_test_env env;
  testing::recording_reporter log;
  testing::failing_file_system fs;
  run_context ctx{log, fs};
  std::string dir = env.path("lf/");
  std::string path = dir + "Inbox";
  mbox_folder folder{nullptr, "Inbox", path};
  std::time_t when = 1709647629;  // a fixed second, so names are known

  void SetUp() override {
    write_file(path, original);
    ::chmod(path.c_str(), 0640);
    ctx.line_ends = line_end_mode::crlf;
    ctx.clock = [this] { return when; };
    ctx.temp_directory = env.path("tmp/");
    mark_scanned();
  }
  void mark_scanned() {
    file_info info;
    ASSERT_TRUE(file_system::real().stat(path, info));
    folder.scanned = true;
    folder.scanned_size = info.size;
    folder.scanned_mtime_ns = info.mtime_ns;
  }
  void set_mode(backup_mode mode) {
    ctx.backup_setting = [=] { return mode; };
  }
  std::string same_dir_copy() const { return path + "_beforecompact_" + time_stamp(when); }
  std::string temp_copy() const { return env.path("tmp/Inbox_beforecompact_") + time_stamp(when); }
  // Keeps the original as a rewrite would, without writing anything.
  std::string keep() {
    kept_original recorded;
    return keep_before_rewrite(ctx, folder, "beforecompact", path, partial_file_of(path), recorded);
  }
  // Copies everything but the first line, so the result differs from the original.
  void rewrite_all(folder_rewrite& rw) {
    rw.skip_to(2);
    rw.copy_through(std::numeric_limits<line_no>::max());
  }
};

TEST_F(rewrite_fixture, BackupNameAndPlacePerMode) {
  // TZ fixed so the time stamp's format can be checked as text.
  const char* old_tz = std::getenv("TZ");
  const std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  EXPECT_EQ(time_stamp(when), "2024_03_05_14_07_09");
  if (old_tz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();

  struct row {
    backup_mode mode;
    bool in_temp;
  };
  const row table[] = {{backup_mode::temp, true}, {backup_mode::same, false}, {backup_mode::none, false}};
  for (const auto& r : table) {
    ctx.backup_setting = [m = r.mode] { return m; };
    const std::string name = keep();
    const std::string expected = r.in_temp ? temp_copy() : same_dir_copy();
    EXPECT_EQ(name, expected);
    EXPECT_TRUE(log.has_line("Backing up " + path + " -> " + expected));
    // The folder keeps its file; the copy is a second name of it.
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(read_file(name), original);
    ASSERT_EQ(std::remove(name.c_str()), 0);
  }
  EXPECT_EQ(ctx.error_count, 0);
}

TEST_F(rewrite_fixture, WhatEachModeLeavesAfterSuccess) {
  struct row {
    const char* label;
    backup_mode mode;
    bool copy_in_temp, copy_beside;
  };
  const row table[] = {{"no backup", backup_mode::none, false, false},
                       {"temporary directory", backup_mode::temp, true, false},
                       {"same directory", backup_mode::same, false, true}};
  for (const auto& r : table) {
    SCOPED_TRACE(r.label);
    write_file(path, original);
    ::chmod(path.c_str(), 0640);
    write_file(path + ".msf", "index");
    mark_scanned();
    ctx.backup_setting = [m = r.mode] { return m; };
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    rewrite_all(rw);
    rw.finish();
    EXPECT_EQ(read_file(path), "From - a\r\nX-Mozilla-Status: 0009\r\n\r\nbody\r\nFrom - b\r\n\r\nlast\r\n");
    EXPECT_EQ(mode_of(path), 0640);
    EXPECT_EQ(testing::file_exists(temp_copy()), r.copy_in_temp);
    EXPECT_EQ(testing::file_exists(same_dir_copy()), r.copy_beside);
    if (r.copy_in_temp) {
      EXPECT_EQ(read_file(temp_copy()), original);
      EXPECT_EQ(mode_of(temp_copy()), 0600);  // the temporary directory is shared
    }
    if (r.copy_beside) {
      EXPECT_EQ(read_file(same_dir_copy()), original);
    }
    // Thunderbird must rebuild its index from the new file.
    EXPECT_FALSE(testing::file_exists(path + ".msf"));
    EXPECT_TRUE(log.has_line("Deleting " + path + ".msf"));
    std::remove(temp_copy().c_str());
    std::remove(same_dir_copy().c_str());
  }
  EXPECT_TRUE(log.has_line("Deleting " + same_dir_copy()));
  EXPECT_EQ(testing::list_names(dir), std::vector<std::string>{"Inbox"});
  EXPECT_EQ(ctx.error_count, 0);
}

TEST_F(rewrite_fixture, CancelDuringRewriteRestoresOriginal) {
  for (const backup_mode mode : {backup_mode::none, backup_mode::temp, backup_mode::same}) {
    ctx.backup_setting = [mode] { return mode; };
    write_file(path + ".msf", "index");
    log.set_progress_state(PROGRESS_RUNNING);
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    rw.copy_through(3);
    log.set_progress_state(PROGRESS_CANCELLED);
    rw.copy_through(std::numeric_limits<line_no>::max());
    rw.finish();
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(mode_of(path), 0640);
    EXPECT_EQ(read_file(path + ".msf"), "index");
    EXPECT_TRUE(log.has_line("Reverting " + rw.backup_name() + " -> " + path));
    EXPECT_FALSE(testing::file_exists(rw.backup_name()));
  }
  EXPECT_EQ(testing::list_names(env.path("tmp")), std::vector<std::string>{});
  EXPECT_EQ(ctx.error_count, 0);
}

TEST_F(rewrite_fixture, ACopyOfTheSameNameIsNeverReplaced) {
  // Two folders of one name rewritten within one second in temporary-directory
  // mode (Sent of two accounts, a recursive run over Inbox and an Inbox below
  // it): the later copy takes the next free name, the earlier stays as it is.
  write_file(temp_copy(), "another folder's original");
  write_file(temp_copy() + "_2", "a third folder's original");
  {
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin()) << log.text();
    rewrite_all(rw);
    rw.finish();
  }
  EXPECT_EQ(ctx.error_count, 0) << log.text();
  EXPECT_TRUE(log.has_line("Backing up " + path + " -> " + temp_copy() + "_3")) << log.text();
  EXPECT_EQ(read_file(temp_copy() + "_3"), original);
  EXPECT_EQ(read_file(temp_copy()), "another folder's original");
  EXPECT_EQ(read_file(temp_copy() + "_2"), "a third folder's original");
  EXPECT_NE(read_file(path), original);
}

TEST_F(rewrite_fixture, KeepingOnAnotherFileSystemCopiesExclusively) {
  fs.fail(fs_op::link, EXDEV);
  const std::string name = keep();
  ASSERT_EQ(name, temp_copy());
  EXPECT_EQ(read_file(name), original);
  EXPECT_EQ(mode_of(name), 0600);
  EXPECT_EQ(read_file(path), original);

  // A link planted at the copy's name, pointing anywhere or nowhere, is
  // neither followed nor replaced: the copy takes the next free name.
  ASSERT_EQ(std::remove(name.c_str()), 0);
  const std::string victim = env.path("victim");
  write_file(victim, "untouched");
  ASSERT_EQ(::symlink(victim.c_str(), temp_copy().c_str()), 0);
  ASSERT_EQ(::symlink(env.path("nowhere").c_str(), (temp_copy() + "_2").c_str()), 0);
  EXPECT_EQ(keep(), temp_copy() + "_3");
  EXPECT_EQ(read_file(victim), "untouched");
  EXPECT_FALSE(testing::file_exists(env.path("nowhere")));
  EXPECT_EQ(read_file(temp_copy() + "_3"), original);
  EXPECT_EQ(mode_of(temp_copy() + "_3"), 0600);
  EXPECT_EQ(ctx.error_count, 0) << log.text();
}

TEST_F(rewrite_fixture, CopyAcrossFileSystemsThatFailsLeavesOriginal) {
  fs.fail(fs_op::link, EXDEV);
  fs.fail_writes_after(10, ENOSPC, "_beforecompact_");
  EXPECT_EQ(keep(), "");
  EXPECT_EQ(read_file(path), original);
  EXPECT_FALSE(testing::file_exists(temp_copy()));
  EXPECT_EQ(ctx.error_count, 1);
}

TEST_F(rewrite_fixture, FileChangedSinceScanIsLeftAlone) {
  // Size and modification time each on their own betray a change.
  struct row {
    const char* label;
    std::uint64_t size_delta;
    std::int64_t mtime_delta;
  };
  const row table[] = {{"appended", 17, 0}, {"same size, rewritten", 0, 1000000}};
  for (const auto& r : table) {
    SCOPED_TRACE(r.label);
    mark_scanned();
    folder.scanned_size -= r.size_delta;
    folder.scanned_mtime_ns -= r.mtime_delta;
    const int errors = ctx.error_count;
    folder_rewrite rw(ctx, folder, "beforecompact");
    EXPECT_FALSE(rw.begin());
    EXPECT_TRUE(log.has_line("ERROR: " + path + " has changed since it was scanned; it is left as it is"));
    EXPECT_EQ(ctx.error_count, errors + 1);
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(testing::list_names(env.path("tmp")), std::vector<std::string>{});
  }
}

TEST_F(rewrite_fixture, StartFailuresPutTheFolderBack) {
  struct row {
    const char* label;
    fs_op op;
    std::string path_part;
    std::string line;
  };
  const row table[] = {
      {"copy cannot be opened", fs_op::open_read, "_beforecompact_", "ERROR: cannot open " + temp_copy()},
      {"new file cannot be created", fs_op::create_new, "/lf/.Inbox",
       "ERROR: cannot create file " + partial_file_of(path)},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.label);
    fs.clear();
    fs.fail(r.op, EACCES, r.path_part, 0, 1);
    const int errors = ctx.error_count;
    folder_rewrite rw(ctx, folder, "beforecompact");
    EXPECT_FALSE(rw.begin());
    EXPECT_TRUE(log.has_line(r.line));
    EXPECT_EQ(ctx.error_count, errors + 1) << log.text();
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(mode_of(path), 0640);
    EXPECT_FALSE(testing::file_exists(temp_copy()));
    EXPECT_FALSE(testing::file_exists(partial_file_of(path)));
  }
}

// A file system on which something writes to the folder while it is being
// rewritten (Thunderbird delivering mail though it was asked to close).
struct delivering_fs : file_system {
  std::string folder;
  bool delivered = false;
  bool sync(int fd) override {
    if (!delivered) {
      delivered = true;
      std::ofstream(folder, std::ios::app) << "From - new\n\nnew mail\n";
    }
    return file_system::sync(fd);
  }
};

TEST_F(rewrite_fixture, FolderWrittenDuringTheRewriteIsLeftAsItIs) {
  delivering_fs dfs;
  dfs.folder = path;
  run_context c(log, dfs);
  c.clock = ctx.clock;
  c.temp_directory = ctx.temp_directory;
  c.line_ends = line_end_mode::crlf;
  folder_rewrite rw(c, folder, "beforecompact");
  ASSERT_TRUE(rw.begin());
  rewrite_all(rw);
  rw.finish();
  EXPECT_TRUE(log.has_line("ERROR: " + path + " has changed since it was scanned; it is left as it is"));
  EXPECT_EQ(c.error_count, 1);
  EXPECT_EQ(read_file(path), original + "From - new\n\nnew mail\n");
  EXPECT_EQ(mode_of(path), 0640);
  EXPECT_FALSE(testing::file_exists(temp_copy()));
  EXPECT_FALSE(testing::file_exists(partial_file_of(path)));
}

TEST_F(rewrite_fixture, FailuresWhileGivingUpOrSwappingInLeaveTheFolderAsItWas) {
  const std::string partial = partial_file_of(path);
  // The partial file cannot be deleted on a cancel: it stays hidden, for
  // the next run to remove; the folder is as it was.
  {
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    fs.fail(fs_op::remove_file, EACCES, partial, 0, 1);
    log.set_progress_state(PROGRESS_CANCELLED);
    rw.finish();
    EXPECT_TRUE(log.has_line("Cannot delete " + partial));
    EXPECT_EQ(read_file(path), original);
    EXPECT_FALSE(testing::file_exists(temp_copy()));
  }
  std::remove(partial.c_str());
  fs.clear();
  log.set_progress_state(PROGRESS_RUNNING);
  // The copy cannot be deleted: it stays, a whole copy of the folder.
  {
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    fs.fail(fs_op::remove_file, EACCES, "_beforecompact_", 0, 1);
    log.set_progress_state(PROGRESS_CANCELLED);
    rw.finish();
    EXPECT_TRUE(log.has_line("Cannot delete " + temp_copy()));
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(read_file(temp_copy()), original);
  }
  EXPECT_EQ(ctx.error_count, 0);  // failures while giving up are not counted
  std::remove(temp_copy().c_str());
  fs.clear();
  log.set_progress_state(PROGRESS_RUNNING);
  // The new file cannot take the folder's name: counted, the run stops, the
  // folder is as it was and nothing is left beside it.
  {
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    rewrite_all(rw);
    fs.fail(fs_op::rename, EACCES, partial, 0, 1);
    EXPECT_THROW(rw.finish(), operation_aborted);
    EXPECT_TRUE(log.has_line("Cannot copy " + partial + " -> " + path + ": " + std::strerror(EACCES))) << log.text();
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(mode_of(path), 0640);
    EXPECT_FALSE(testing::file_exists(partial));
    EXPECT_FALSE(testing::file_exists(temp_copy()));
  }
  EXPECT_EQ(ctx.error_count, 1);
}

TEST_F(rewrite_fixture, NoBackupModeKeepsCopyUntilNewFileIsOnDisk) {
  set_mode(backup_mode::none);
  const std::string partial = partial_file_of(path);
  fs.fail(fs_op::sync, EIO, partial);
  folder_rewrite rw(ctx, folder, "beforecompact");
  ASSERT_TRUE(rw.begin());
  rewrite_all(rw);
  EXPECT_THROW(rw.finish(), operation_aborted);
  EXPECT_EQ(read_file(path), original);
  EXPECT_FALSE(testing::file_exists(same_dir_copy()));
  EXPECT_FALSE(testing::file_exists(partial));
  EXPECT_FALSE(log.has_line("Deleting " + same_dir_copy()));
  EXPECT_TRUE(log.has_line("Cannot write " + describe_error(partial, EIO)));
  EXPECT_EQ(ctx.error_count, 1);
}

TEST_F(rewrite_fixture, ErrorThrownByCallerRestoresThroughGuard) {
  folder_rewrite rw(ctx, folder, "beforedeldup");
  ASSERT_TRUE(rw.begin());
  rw.copy_through(2);
  EXPECT_THROW(rw.guard([] { throw io_error("Cannot read", "/x/y", EIO); }), operation_aborted);
  EXPECT_EQ(read_file(path), original);
  EXPECT_TRUE(log.has_line("Cannot read " + describe_error("/x/y", EIO)));
  EXPECT_EQ(ctx.error_count, 1);
}

TEST_F(rewrite_fixture, AbandonedRewriteIsRevertedByDestructor) {
  try {
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    rw.copy_through(2);
    throw std::runtime_error("something else went wrong");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_file(path), original);
  EXPECT_FALSE(testing::file_exists(temp_copy()));
}

// Reads at most `cap` bytes per call (0 = as asked), so that runs of lines
// meet the end of the data read at every possible place.
class capped_reads : public testing::failing_file_system {
 public:
  std::size_t cap = 0;
  ssize_t read(int fd, void* buffer, size_t count) override {
    return failing_file_system::read(fd, buffer, cap != 0 && count > cap ? cap : count);
  }
};

struct copy_fixture : ::testing::Test {
  testing::scoped_test_env env;
  testing::recording_reporter log;
  capped_reads fs;
  run_context ctx{log, fs};
  std::string path = env.path("lf/Inbox");
  mbox_folder folder{nullptr, "Inbox", path};
  std::vector<std::string> lines;
  std::string original;

  void SetUp() override {
    // Mostly CR LF, some LF, some lines holding a lone CR, the last line
    // without an end.
    for (int i = 0; i < 2500; ++i) {
      lines.push_back("line " + std::to_string(i) + std::string(static_cast<std::size_t>(i * 37 % 150), 'x') +
                      (i % 11 == 5 ? "\rFrom x" : ""));
      ends.push_back(i == 2499 ? "" : i % 7 == 3 ? "\n" : "\r\n");
      original += lines.back() + ends.back();
    }
    write_file(path, original);
    ctx.temp_directory = env.path("tmp/");
    ctx.line_ends = line_end_mode::crlf;
    log.set_progress_state(PROGRESS_RUNNING);
  }
  std::vector<std::string> ends;
  // Lines first..last (counted from 1) as the rewrite writes them: with CR
  // LF each, or with their own line ends (a lone CR stays in its line).
  std::string expected(line_no first, line_no last) const {
    std::string out;
    for (line_no i = first; i <= last; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      out += lines[k] + (ctx.line_ends == line_end_mode::crlf ? std::string("\r\n") : ends[k]);
    }
    return out;
  }
};

TEST_F(copy_fixture, CopyAndSkipKeepTheLineCountPumpsAndEndings) {
  for (const line_end_mode mode : {line_end_mode::crlf, line_end_mode::keep})
    for (std::size_t cap : {std::size_t{0}, std::size_t{13}}) {
      SCOPED_TRACE("read cap " + std::to_string(cap) + (mode == line_end_mode::keep ? " keep" : " crlf"));
      ctx.line_ends = mode;
      write_file(path, original);
      fs.cap = cap;
      folder_rewrite rw(ctx, folder, "beforecompact");
      ASSERT_TRUE(rw.begin());
      log.pumps = 0;
      rw.skip_to(5);
      EXPECT_EQ(rw.next_line(), 5);
      rw.copy_through(150);
      EXPECT_EQ(rw.next_line(), 151);
      rw.skip_through(420);
      EXPECT_EQ(rw.next_line(), 421);
      rw.copy_through(421);
      EXPECT_EQ(rw.next_line(), 422);
      rw.copy_through(std::numeric_limits<line_no>::max());
      EXPECT_EQ(rw.next_line(), 2501);
      // One pump each time the count of lines read passes a hundred.
      EXPECT_EQ(log.pumps, 25);
      rw.finish();
      EXPECT_EQ(read_file(path), expected(5, 150) + expected(421, 2500));
      std::remove(rw.backup_name().c_str());
    }
  EXPECT_EQ(ctx.error_count, 0);
}

TEST_F(copy_fixture, CancelStopsCopyAndSkipAtThePumpThatSawIt) {
  struct row {
    const char* label;
    bool skipping;
    long long cancel_after_pumps;
    line_no stopped_at;
  };
  for (const row& r : {row{"copy", false, 3, 300}, row{"skip", true, 2, 200}}) {
    SCOPED_TRACE(r.label);
    log.set_progress_state(PROGRESS_RUNNING);
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    log.pumps = 0;
    log.cancel_after_pumps = r.cancel_after_pumps;
    rw.skip_to(5);
    if (r.skipping) {
      rw.skip_through(1000);
    } else {
      rw.copy_through(1000);
    }
    EXPECT_EQ(rw.next_line(), r.stopped_at);
    rw.copy_through(std::numeric_limits<line_no>::max());
    EXPECT_EQ(rw.next_line(), r.stopped_at);
    EXPECT_EQ(log.pumps, r.cancel_after_pumps);
    log.cancel_after_pumps = 0;
    rw.finish();
    EXPECT_EQ(read_file(path), original);
  }
}

TEST_F(copy_fixture, LongCrLfStretchesAreCopiedWholeOrRestoredOnAFullDisk) {
  // CR LF throughout, so long stretches go to the file in one piece.
  std::string crlf;
  for (int i = 0; i < 6000; ++i) crlf += "body line " + std::to_string(i) + std::string(60, 'b') + "\r\n";
  crlf += "last";
  struct row {
    const char* label;
    std::uint64_t room;  // 0 = no limit
  };
  for (const row& r : {row{"room enough", 0}, row{"disk full mid-stretch", 200000}}) {
    SCOPED_TRACE(r.label);
    write_file(path, crlf);
    fs.clear();
    if (r.room != 0) fs.fail_writes_after(r.room, ENOSPC, ".Inbox.quorvane-new");
    folder_rewrite rw(ctx, folder, "beforecompact");
    ASSERT_TRUE(rw.begin());
    if (r.room == 0) {
      rw.copy_through(std::numeric_limits<line_no>::max());
      EXPECT_EQ(rw.next_line(), 6002);
      rw.finish();
      EXPECT_EQ(read_file(path), crlf + "\r\n");
      std::remove(rw.backup_name().c_str());
    } else {
      EXPECT_THROW(rw.copy_through(std::numeric_limits<line_no>::max()), operation_aborted);
      EXPECT_EQ(read_file(path), crlf);
      EXPECT_TRUE(log.has_line("Cannot write " + describe_error(partial_file_of(path), ENOSPC)));
      EXPECT_FALSE(testing::file_exists(partial_file_of(path)));
    }
  }
  EXPECT_EQ(ctx.error_count, 1);
}

}  // namespace
}  // namespace quorvane
