// A disk that fills up (or a read that fails) in the middle of a
// compaction: the folder must come back whole, the error must be reported
// with the file and the reason, and the run must stop.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "discovery/folder_tree.h"
#include "mailbox/ops/compact.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::fs_op;
using testing::read_file;
using testing::write_file;

std::string folder_text(int messages, int every_deleted) {
  std::string out;
  for (int i = 0; i < messages; ++i) {
    out += "From - m" + std::to_string(i) + "\n";
    out += std::string("X-Mozilla-Status: ") + (i % every_deleted == 0 ? "0009" : "0001") + "\n";
    out += "Subject: message " + std::to_string(i) + "\n\n";
    for (int k = 0; k < 20; ++k) out += "line " + std::to_string(k) + " of message " + std::to_string(i) + "\n";
  }
  return out;
}

struct full_disk_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string inbox = folder_text(4000, 4);  // larger than the write buffer
  std::string sub = folder_text(10, 2);

  void SetUp() override {
    write_file(lf + "/Inbox", inbox);
    write_file(lf + "/Inbox.msf", "index");
    write_file(lf + "/Inbox.sbd/Sub", sub);
  }
  int run(testing::recording_reporter& log, testing::failing_file_system& fs, backup_mode mode) {
    run_context ctx(log, fs);
    ctx.journal_directory = platform::data_dir();
    ctx.temp_directory = env.path("tmp/");
    ctx.backup_setting = [mode] { return mode; };
    folder_tree tree = build_folder_tree(lf, log, fs);
    compact_folders(ctx, *find_folder(tree, "Inbox"), true);
    return ctx.error_count();
  }
  void expect_untouched(const testing::recording_reporter& log, int reason) {
    EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
    EXPECT_EQ(read_file(lf + "/Inbox.msf"), "index");
    EXPECT_EQ(read_file(lf + "/Inbox.sbd/Sub"), sub);  // the run stopped before it
    EXPECT_FALSE(log.has_line("Compacting [Sub]"));
    EXPECT_EQ(testing::list_names(lf), (std::vector<std::string>{"Inbox", "Inbox.msf", "Inbox.sbd"}));
    EXPECT_EQ(testing::list_names(env.path("tmp")), std::vector<std::string>{});
    const auto& l = log.full_log();
    ASSERT_GE(l.size(), 3u);
    // The run ends on the error that stopped it, with the file and reason.
    EXPECT_EQ(l[l.size() - 3].rfind("Stopped on an error: Cannot ", 0), 0u) << l[l.size() - 3];
    EXPECT_NE(l[l.size() - 3].find(": " + std::string(std::strerror(reason))), std::string::npos) << l[l.size() - 3];
    EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()),
              (std::vector<std::string>{"Nothing compacted", "1 Errors!"}));
  }
};

TEST_F(full_disk_fixture, DiskFullWhileWritingRestoresFolderInEveryMode) {
  struct row {
    const char* label;
    backup_mode mode;
    std::uint64_t room;  // bytes the disk takes before it is full
  };
  const row table[] = {
      {"no backup, full at once", backup_mode::none, 0},
      {"no backup, full half way", backup_mode::none, 1500000},
      {"temporary directory", backup_mode::temp, 1500000},
      {"same directory", backup_mode::same, 1500000},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.label);
    SetUp();
    testing::failing_file_system fs;
    fs.fail_writes_after(r.room, ENOSPC, lf + "/.Inbox.quorvane-new");
    testing::recording_reporter log;
    EXPECT_EQ(run(log, fs, r.mode), 1);
    EXPECT_TRUE(log.has_line("Cannot write " + describe_error(lf + "/.Inbox.quorvane-new", ENOSPC)));
    EXPECT_NE(log.text().find("Reverting "), std::string::npos);
    expect_untouched(log, ENOSPC);
  }
}

TEST_F(full_disk_fixture, FailedFlushAtTheEndKeepsTheOriginal) {
  testing::failing_file_system fs;
  fs.fail(fs_op::sync, EIO, lf + "/.Inbox.quorvane-new");
  testing::recording_reporter log;
  EXPECT_EQ(run(log, fs, backup_mode::none), 1);
  EXPECT_TRUE(log.has_line("Cannot write " + describe_error(lf + "/.Inbox.quorvane-new", EIO)));
  expect_untouched(log, EIO);
}

TEST_F(full_disk_fixture, ReadErrorFromTheCopyRestoresFolder) {
  testing::failing_file_system fs;
  // The scan reads the folder; the copy moved aside is read by the rewrite.
  fs.fail(fs_op::read, EIO, "_beforecompact_");
  testing::recording_reporter log;
  EXPECT_EQ(run(log, fs, backup_mode::temp), 1);
  EXPECT_NE(log.text().find("Cannot read " + env.path("tmp/Inbox_beforecompact_")), std::string::npos);
  expect_untouched(log, EIO);
}

}  // namespace
}  // namespace quorvane
