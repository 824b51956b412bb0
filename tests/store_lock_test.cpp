// The store's lock among our own runs: who may hold it together, what a
// refused run is told, that it goes with its process however that ends,
// and that the command line refuses a store another run holds.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "mailbox/run/store_lock.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::write_file;

struct store_lock_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string lock_file = lf + "/" + store_lock::file_name;
  file_system& fs = file_system::real();

  void SetUp() override { std::filesystem::create_directories(lf); }

  store_lock take(lock_kind kind, const std::string& command = "test run") {
    return store_lock::try_take(fs, lf, kind, command);
  }
  std::string own_pid() const { return std::to_string(static_cast<long>(::getpid())); }
};

TEST_F(store_lock_fixture, ReadersShareWritersExcludeAndTheRefusalNamesTheHolder) {
  using k = lock_kind;
  struct row {
    k first, second;
    bool granted;
    const char* refusal;  // with <pid> for this process
  };
  const row rows[] = {
      {k::shared, k::shared, true, ""},
      {k::shared, k::exclusive, false, "another Quorvane run is reading this store (process <pid>, holder scan)"},
      {k::exclusive, k::shared, false, "another Quorvane run is changing this store (process <pid>, holder compact)"},
      {k::exclusive, k::exclusive, false,
       "another Quorvane run is changing this store (process <pid>, holder compact)"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(static_cast<int>(r.first)) + "/" + std::to_string(static_cast<int>(r.second)));
    // Each take opens the file anew, so this process conflicts with itself
    // as another process would.
    store_lock first = take(r.first, r.first == k::exclusive ? "holder compact" : "holder scan");
    ASSERT_TRUE(first.granted()) << first.refusal();
    const store_lock second = take(r.second);
    EXPECT_EQ(second.granted(), r.granted);
    EXPECT_EQ(second.busy(), !r.granted);
    std::string expected = r.refusal;
    if (const auto at = expected.find("<pid>"); at != std::string::npos) expected.replace(at, 5, own_pid());
    EXPECT_EQ(second.refusal(), expected);
    if (!r.granted) {
      EXPECT_EQ(second.advice(), expected + "; try again when it has ended");
    }
  }
  // The last holder took the file away: the store looks as before.
  EXPECT_EQ(list_names(lf), std::vector<std::string>{});
}

TEST_F(store_lock_fixture, ReleasedWhenItsHolderIsKilledAndTheDeadHolderIsNotNamed) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    store_lock held = store_lock::try_take(file_system::real(), lf, lock_kind::exclusive, "child \x1b[31mcompact");
    const char c = held.granted() ? 'y' : 'n';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');

  const store_lock refused = take(lock_kind::shared);
  EXPECT_TRUE(refused.busy());
  // The command as the holder wrote it, its control bytes made harmless.
  EXPECT_EQ(refused.refusal(),
            "another Quorvane run is changing this store (process " + std::to_string(child) + ", child ?[31mcompact)");

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The killed run left its file and its line behind, but not the lock;
  // a reader alone writes the holder list afresh.
  EXPECT_TRUE(testing::file_exists(lock_file));
  store_lock reader = take(lock_kind::shared, "reader");
  ASSERT_TRUE(reader.granted()) << reader.refusal();
  EXPECT_EQ(read_file(lock_file), own_pid() + " shared reader\n");
  reader.release();
  EXPECT_FALSE(testing::file_exists(lock_file));

  // A line for a process that no longer runs names nobody.
  write_file(lock_file, std::to_string(child) + " exclusive gone\n");
  EXPECT_TRUE(parse_lock_holders(read_file(lock_file)).empty());
}

TEST_F(store_lock_fixture, ALockFileThatCannotBeMadeStopsAChangeButNotAReader) {
  testing::failing_file_system failing;
  failing.fail(testing::fs_op::create_new, EACCES, store_lock::file_name);
  const store_lock change = store_lock::try_take(failing, lf, lock_kind::exclusive, "compact");
  EXPECT_FALSE(change.granted());
  EXPECT_FALSE(change.busy());
  EXPECT_EQ(change.refusal(), "Cannot open " + lock_file + ": Permission denied");
  // A store the user may not write to cannot be changed by another run of
  // theirs either: a reader goes on without the lock.
  EXPECT_TRUE(store_lock::try_take(failing, lf, lock_kind::shared, "scan").granted());

  // Something planted under the lock's name is not taken for it.
  std::filesystem::create_directory(lock_file);
  const store_lock on_dir = take(lock_kind::exclusive);
  EXPECT_FALSE(on_dir.granted());
  EXPECT_FALSE(on_dir.busy());
  std::filesystem::remove(lock_file);
  std::filesystem::create_symlink(lf + "/elsewhere", lock_file);
  EXPECT_FALSE(take(lock_kind::exclusive).granted());
  EXPECT_FALSE(testing::file_exists(lf + "/elsewhere"));
}

TEST_F(store_lock_fixture, TheCommandLineRefusesAStoreAnotherRunChangesAndReadsBesideAReader) {
  const std::string inbox =
      "From - a\nX-Mozilla-Status: 0009\nSubject: a\n\na\n"
      "From - b\nX-Mozilla-Status: 0001\nSubject: b\n\nb\n";
  write_file(lf + "/Inbox", inbox);
  {
    const store_lock reader = take(lock_kind::shared, "quorvane-cli scan");
    ASSERT_TRUE(reader.granted());
    const auto listed = run_cli({"--local-folders", lf, "folders"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    EXPECT_NE(listed.out.find("Inbox"), std::string::npos);
    EXPECT_EQ(listed.out.find(store_lock::file_name), std::string::npos) << listed.out;
  }
  const store_lock writer = take(lock_kind::exclusive, "quorvane: Compacting folders");
  ASSERT_TRUE(writer.granted());
  const auto r = run_cli({"--local-folders", lf, "--backup-mode", "none", "compact"});
  EXPECT_EQ(r.exit_code, 3);
  const std::string refusal =
      "another Quorvane run is changing this store (process " + own_pid() + ", quorvane: Compacting folders)";
  EXPECT_NE(r.err.find("quorvane-cli: waiting: " + refusal + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quorvane-cli: " + refusal + "; try again when it has ended\n"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
}

}  // namespace
}  // namespace quorvane
