// Deleting index files and search-data directories: what goes, what is
// counted, what is logged, and what a link or a failure leaves alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "mailbox/ops/cleanup.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::write_file;

// Local Folders with Inbox, Inbox.sbd/A, Inbox.sbd/A.sbd/B and Trash; the
// records are made by hand so that the subfolder order is the test's.
struct store {
  // Builds the records parent before child: root, Inbox, A under Inbox, B under A, then Trash
  // under root. Because add() is called in this order, the subfolder order the operations follow
  // is the order of these calls.
  explicit store(const std::string& dir) : lf(dir) {
    root = add(nullptr, "Local Folders", lf);
    inbox = add(root, "Inbox", lf + "/Inbox");
    a = add(inbox, "A", lf + "/Inbox.sbd/A");
    b = add(a, "B", lf + "/Inbox.sbd/A.sbd/B");
    trash = add(root, "Trash", lf + "/Trash");
  }
  // Writes a one-line mbox file for every folder except the root, which has no parent and
  // therefore no file. The record is owned by `folders` through a unique_ptr, so the raw pointer
  // returned here stays valid while the vector grows. It is then registered with its ancestors
  // through add_to_ancestors.
  mbox_folder* add(mbox_folder* parent, const std::string& name, const std::string& file) {
    if (parent != nullptr) write_file(file, "From - x\n");
    folders.push_back(std::make_unique<mbox_folder>(parent, name, file));
    add_to_ancestors(parent, folders.back().get());
    return folders.back().get();
  }
  std::string lf;
  std::vector<std::unique_ptr<mbox_folder>> folders;
  mbox_folder *root, *inbox, *a, *b, *trash;
};

// `env` is declared before `s` on purpose: members are built in declaration order, so the test
// directory exists before the store writes its files into env.path("lf").
struct cleanup_test : ::testing::Test {
  testing::scoped_test_env env;
  store s{env.path("lf")};
  testing::recording_reporter log;
};

// The error count is set to 7 beforehand and must read 0 afterwards, so a run starts its own
// count. Trash has no .msf file, so only the header and the closing lines are logged.
TEST_F(cleanup_test, FolderWithoutIndexLogsOnlyTheFrame) {
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  ctx.error_count = 7;  // left over from an earlier run
  delete_msf_files(ctx, *s.trash, true);
  const std::vector<std::string> expected{"Deleting .msf files in [Trash]...", "Completed", "Deleted 0 files",
                                          "0 Errors!"};
  EXPECT_EQ(log.full_log(), expected);
  EXPECT_EQ(ctx.error_count, 0);
}

// Of the four index files, the three at or below Inbox are deleted, in Inbox, A, B order.
// Trash.msf sits beside Inbox, so it stays.
TEST_F(cleanup_test, RecursiveIndexDeletionFollowsTheSubfolderList) {
  for (const char* f : {"/Inbox.msf", "/Inbox.sbd/A.msf", "/Inbox.sbd/A.sbd/B.msf", "/Trash.msf"})
    write_file(s.lf + f, "");
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  delete_msf_files(ctx, *s.inbox, true);

  const std::vector<std::string> expected{"Deleting .msf files in [Inbox]...",
                                          "Deleting " + s.lf + "/Inbox.msf",
                                          "Deleting " + s.lf + "/Inbox.sbd/A.msf",
                                          "Deleting " + s.lf + "/Inbox.sbd/A.sbd/B.msf",
                                          "Completed",
                                          "Deleted 3 files",
                                          "0 Errors!"};
  EXPECT_EQ(log.full_log(), expected);
  EXPECT_EQ(ctx.done_count, 3);
  EXPECT_EQ(log.main_bar, (std::vector<int>{50, 100}));
  EXPECT_FALSE(file_exists(s.lf + "/Inbox.sbd/A.sbd/B.msf"));
  EXPECT_TRUE(file_exists(s.lf + "/Trash.msf"));        // not below Inbox
  EXPECT_EQ(read_file(s.lf + "/Inbox"), "From - x\n");  // mbox files are never touched
}

TEST_F(cleanup_test, NonRecursiveTouchesOnlyTheSelectedFolder) {
  write_file(s.lf + "/Inbox.msf", "");
  write_file(s.lf + "/Inbox.sbd/A.msf", "");
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  delete_msf_files(ctx, *s.inbox, false);
  EXPECT_FALSE(file_exists(s.lf + "/Inbox.msf"));
  EXPECT_TRUE(file_exists(s.lf + "/Inbox.sbd/A.msf"));
  EXPECT_TRUE(log.has_line("Deleted 1 files"));
}

// The failing file system rejects the removal of any path matching "/Inbox.msf" with EACCES.
// "/Inbox.sbd/A.msf" does not contain that text, so it is still removed. One failure therefore
// gives 1 error and 1 deleted file, and the run carries on past it.
TEST_F(cleanup_test, IndexThatCannotBeDeletedIsCountedAndTheRunGoesOn) {
  write_file(s.lf + "/Inbox.msf", "");
  write_file(s.lf + "/Inbox.sbd/A.msf", "");
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::remove_file, EACCES, "/Inbox.msf");
  run_context ctx(log, fs);
  ctx.journal_directory = platform::data_dir();
  delete_msf_files(ctx, *s.inbox, true);

  EXPECT_TRUE(log.has_line("Cannot delete " + s.lf + "/Inbox.msf"));
  EXPECT_TRUE(log.has_line("Deleted 1 files"));
  EXPECT_TRUE(log.has_line("1 Errors!"));
  EXPECT_EQ(ctx.error_count, 1);
  EXPECT_TRUE(file_exists(s.lf + "/Inbox.msf"));
  EXPECT_FALSE(file_exists(s.lf + "/Inbox.sbd/A.msf"));
}

// The hidden file is counted like any other file, so msg1.mozeml and .hidden make 2. The empty
// subdirectory is emptied and removed but is not counted. The header text is compared exactly as
// the code logs it.
TEST_F(cleanup_test, SearchDirectoryWithHiddenFileAndEmptySubdirectory) {
  const std::string dir = s.lf + "/Inbox.mozmsgs";
  write_file(dir + "/msg1.mozeml", "x");
  write_file(dir + "/.hidden", "x");
  ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0755), 0);
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  delete_mozmsgs_dirs(ctx, *s.inbox, false);

  EXPECT_FALSE(file_exists(dir));
  EXPECT_TRUE(log.has_line("Removed " + dir));
  EXPECT_TRUE(log.has_line("Deleted 2 files. 0 errors."));
  EXPECT_TRUE(log.has_line("Deleted 2 files"));  // directories are not counted
  EXPECT_TRUE(log.has_line("Emptying empty"));
  EXPECT_TRUE(log.has_line("Removing Inbox.mozmsgs"));
  EXPECT_EQ(ctx.done_count, 2);
  EXPECT_EQ(ctx.error_count, 0);
  EXPECT_EQ(log.full_log().front(), "Deleting .mozmesgs directories files in [Inbox]...");
}

// An undeletable file costs one error for itself and one for every
// directory above it up to the search directory, none of which can go.
struct stuck_case {
  // A path under Inbox.mozmsgs whose removal fails. `errors` is the expected error count, and
  // `left` lists the paths that must still exist afterwards.
  const char* stuck;  // relative to the search directory
  int errors;
  std::vector<const char*> left;
};

// Lets googletest print a parameter by its stuck path instead of as raw bytes.
void PrintTo(const stuck_case& c, std::ostream* os) { *os << c.stuck; }

class cleanup_stuck : public cleanup_test, public ::testing::WithParamInterface<stuck_case> {};

// One file sits at the top (a) and one a level down (sub/b). Only the stuck one survives, so
// done_count is always 1. For "a" the errors are the file plus the search directory, which makes
// 2. For "sub/b" they are the file, sub and the search directory, which makes 3.
TEST_P(cleanup_stuck, UndeletableFileCountsPerLevel) {
  const std::string dir = s.lf + "/Inbox.mozmsgs";
  write_file(dir + "/a", "x");
  write_file(dir + "/sub/b", "x");
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::remove_file, EBUSY, std::string("Inbox.mozmsgs/") + GetParam().stuck);
  run_context ctx(log, fs);
  ctx.journal_directory = platform::data_dir();
  delete_mozmsgs_dirs(ctx, *s.inbox, false);

  EXPECT_TRUE(log.has_line("Cannot delete " + dir + "/" + GetParam().stuck));
  EXPECT_TRUE(log.has_line(" Cannot delete " + dir));
  EXPECT_TRUE(log.has_line("Cannot remove directory " + dir));
  EXPECT_TRUE(log.has_line(strf("Deleted 1 files. %d errors.", GetParam().errors)));
  EXPECT_EQ(ctx.error_count, GetParam().errors);
  EXPECT_EQ(ctx.done_count, 1);
  for (const char* rest : GetParam().left) EXPECT_TRUE(file_exists(dir + "/" + rest)) << rest;
}

// The instances are named from their error count: 2 is the top-level case and 3 is the
// one-level-down case.
INSTANTIATE_TEST_SUITE_P(levels, cleanup_stuck,
                         ::testing::Values(stuck_case{"a", 2, {"a"}},           // file and directory
                                           stuck_case{"sub/b", 3, {"sub/b"}}),  // plus the subdirectory
                         [](const ::testing::TestParamInfo<stuck_case>& info) {
                           return info.param.errors == 2 ? std::string("top_level") : std::string("one_level_down");
                         });

// plain, file-link, dir-link and dangling are each removed as entries, which gives the 4 files.
// The files the links point to keep their contents. A.mozmsgs is itself a link, so it is neither
// followed nor removed, and it adds nothing to the count.
TEST_F(cleanup_test, LinksAreDeletedNeverFollowed) {
  // Targets outside the store that a followed link would empty.
  const std::string outside = env.path("outside");
  write_file(outside + "/keep.txt", "precious");
  write_file(outside + "/dir/inner.txt", "precious");
  const std::string dir = s.lf + "/Inbox.mozmsgs";
  write_file(dir + "/plain", "x");
  ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (dir + "/file-link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/dir").c_str(), (dir + "/dir-link").c_str()), 0);
  ASSERT_EQ(::symlink("/nonexistent", (dir + "/dangling").c_str()), 0);
  // A search "directory" that is itself a link is not the store's to empty.
  ASSERT_EQ(::symlink((outside + "/dir").c_str(), (s.lf + "/Inbox.sbd/A.mozmsgs").c_str()), 0);

  run_context ctx(log);

  ctx.journal_directory = platform::data_dir();
  delete_mozmsgs_dirs(ctx, *s.inbox, true);

  EXPECT_FALSE(file_exists(dir));
  EXPECT_TRUE(log.has_line("Deleted 4 files. 0 errors."));
  EXPECT_EQ(read_file(outside + "/keep.txt"), "precious");
  EXPECT_EQ(read_file(outside + "/dir/inner.txt"), "precious");
  EXPECT_TRUE(file_exists(s.lf + "/Inbox.sbd/A.mozmsgs"));
  EXPECT_EQ(ctx.error_count, 0);
}

// The reporter cancels as soon as Inbox's search directory is logged as removed. The cancellation
// is seen before A is visited, so y survives, "Completed" is never logged and the count stays at
// 1.
TEST_F(cleanup_test, CancelStopsBeforeTheNextFolder) {
  write_file(s.lf + "/Inbox.mozmsgs/x", "x");
  write_file(s.lf + "/Inbox.sbd/A.mozmsgs/y", "y");
  log.cancel_on_line = "Removed " + s.lf + "/Inbox.mozmsgs";
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  delete_mozmsgs_dirs(ctx, *s.inbox, true);

  EXPECT_TRUE(file_exists(s.lf + "/Inbox.sbd/A.mozmsgs/y"));
  EXPECT_TRUE(log.has_line("Cancelled"));
  EXPECT_FALSE(log.has_line("Completed"));
  EXPECT_TRUE(log.has_line("Deleted 1 files"));
}

// Cancelling after the third log line stops the run between the two files. One file is deleted and
// one is left, so the directory cannot be removed, and that failure counts as 1 error.
TEST_F(cleanup_test, CancelInsideADirectoryLeavesItAndCountsIt) {
  const std::string dir = s.lf + "/Inbox.mozmsgs";
  write_file(dir + "/one", "x");
  write_file(dir + "/two", "x");
  log.cancel_after_lines = 3;  // header, "Emptying", first "Deleting"
  run_context ctx(log);
  ctx.journal_directory = platform::data_dir();
  delete_mozmsgs_dirs(ctx, *s.inbox, false);

  EXPECT_TRUE(file_exists(dir));
  EXPECT_EQ(testing::list_names(dir).size(), 1u);
  EXPECT_TRUE(log.has_line("Cannot remove directory " + dir));
  EXPECT_TRUE(log.has_line("Deleted 1 files. 1 errors."));
  EXPECT_TRUE(log.has_line("Cancelled"));
}

// delete_tree runs on the real file system with no run_context. It removes the hidden file and the
// link itself without touching the link's target. Calling it again on a tree that no longer exists
// still returns true.
TEST_F(cleanup_test, QuietTreeDeletionIgnoresTheRunStateAndLinks) {
  const std::string outside = env.path("outside");
  write_file(outside + "/keep.txt", "precious");
  const std::string tree = env.path("tree");
  write_file(tree + "/a/b/c", "x");
  write_file(tree + "/.d", "x");
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/link").c_str()), 0);
  EXPECT_TRUE(delete_tree(file_system::real(), tree));
  EXPECT_FALSE(file_exists(tree));
  EXPECT_EQ(read_file(outside + "/keep.txt"), "precious");
  EXPECT_TRUE(delete_tree(file_system::real(), tree));  // nothing there is fine
}

}  // namespace
}  // namespace quorvane
