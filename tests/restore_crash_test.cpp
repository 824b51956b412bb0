// A restore killed at any moment (SIGKILL, power cut) leaves the folder's
// name holding either its old file or the restored one, and the other one
// kept and listed among the store's kept originals.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "mailbox/rewrite/kept_originals.h"
#include "support/killing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::waits_for_lock;
using testing::write_file;
using clock_type = std::chrono::steady_clock;

class silent_reporter : public reporter {};

struct trial {
  std::string store, folder, copy, journal_dir, temp_dir;
};

// The folder holds `current`; its kept original `original` lies in `temp_root`.
trial prepare(const std::string& root, const std::string& temp_root, const std::string& original,
              const std::string& current) {
  std::filesystem::remove_all(root);
  std::filesystem::remove_all(temp_root);
  trial t{root + "/lf", root + "/lf/Inbox", temp_root + "/Inbox_beforecompact_2024_03_05_14_07_09", root + "/data",
          temp_root + "/"};
  write_file(t.folder, current);
  write_file(t.copy, original);
  kept_original e;
  e.store = t.store;
  e.folder = "Inbox";
  e.folder_file = t.folder;
  e.tag = "beforecompact";
  e.time = 1709647629;
  e.copy = t.copy;
  struct stat st {};
  ::stat(t.copy.c_str(), &st);
  e.size = static_cast<std::uint64_t>(st.st_size);
  e.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  kept_originals(file_system::real(), t.journal_dir).record(e);
  return t;
}

// Runs the restore in a child, killed after `delay` unless it ends first.
// Returns how long the child ran.
clock_type::duration restore_in_child(const trial& t, clock_type::duration delay, bool kill_it) {
  const auto start = clock_type::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    silent_reporter log;
    run_context ctx(log);
    ctx.temp_directory = t.temp_dir;
    kept_originals journal(file_system::real(), t.journal_dir);
    const auto list = journal.list(t.store);
    const bool ok = !list.empty() && journal.restore(ctx, list[0]);
    ::_exit(ok ? 0 : 1);
  }
  // A failed fork must never reach kill(): -1 there means every process.
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return clock_type::duration::zero();
  }
  if (kill_it) {
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!kill_it) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return clock_type::now() - start;
}

// Kills restores at moments spread over one restore's run time and checks
// every outcome.
void kill_during_restores(const std::string& root, const std::string& temp_root, std::size_t size) {
  std::string original(size, 'o'), current(size / 2, 'n');
  for (std::size_t i = 0; i < size; i += 61) original[i] = '\n';
  for (std::size_t i = 0; i < current.size(); i += 53) current[i] = '\n';

  trial t = prepare(root, temp_root, original, current);
  const auto whole = restore_in_child(t, {}, false);
  ASSERT_EQ(read_file(t.folder), original);

  int old_seen = 0, restored_seen = 0;
  const int trials = 40;
  for (int i = 0; i < trials; ++i) {
    t = prepare(root, temp_root, original, current);
    restore_in_child(t, whole * i / (trials - 8), true);
    ASSERT_TRUE(testing::file_exists(t.folder)) << "trial " << i;
    const std::string at_folder = read_file(t.folder);
    ASSERT_TRUE(at_folder == original || at_folder == current) << "trial " << i;
    const std::string& other = at_folder == original ? current : original;
    (at_folder == original ? restored_seen : old_seen)++;

    kept_originals journal(file_system::real(), t.journal_dir);
    bool other_listed = false;
    for (const kept_original& e : journal.list(t.store)) other_listed = other_listed || read_file(e.copy) == other;
    EXPECT_TRUE(other_listed) << "trial " << i << (at_folder == original ? ": the old file" : ": the original")
                              << " is not listed";
  }
  std::printf("restores killed: %d left the old file, %d the restored one (a whole restore took %lld us)\n", old_seen,
              restored_seen,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(whole).count()));
}

TEST(restore_crash, KilledRestoresKeepBothFiles) {
  testing::scoped_test_env env;
  kill_during_restores(env.path("t"), env.path("t-tmp"), 256 * 1024);
}

// With the kept original on another file system the restore copies it next
// to the folder first; the kills then mostly fall into that copy.
TEST(restore_crash, KilledRestoresFromAnotherFileSystemKeepBothFiles) {
  testing::scoped_test_env env;
  const std::string other = testing::dir_on_another_file_system(env);
  if (other.empty()) GTEST_SKIP() << "no writable second file system at /dev/shm";
  kill_during_restores(env.path("t"), other + "/tmp", 2 * 1024 * 1024);
  std::filesystem::remove_all(other);
}

// Restores in a child whose file layer kills it just before operation
// `kill_before` (0: never); returns the operations a whole restore makes.
long restore_killed_at(const trial& t, long kill_before) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return -1;
  }
  if (pid == 0) {
    ::close(fds[0]);
    silent_reporter log;
    testing::killing_file_system fs(kill_before);
    run_context ctx(log, fs);
    ctx.temp_directory = t.temp_dir;
    kept_originals journal(fs, t.journal_dir);
    const auto list = journal.list(t.store);
    const bool ok = !list.empty() && journal.restore(ctx, list[0]);
    const long calls = fs.calls();
    if (::write(fds[1], &calls, sizeof calls) != sizeof calls) ::_exit(3);
    ::_exit(ok ? 0 : 1);
  }
  ::close(fds[1]);
  long calls = -1;
  if (::read(fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (kill_before == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return calls;
}

// Every step of a restore in turn, the journal's locking and writing
// included: after a kill before any file operation the folder's name holds
// the old file or the restored one, and the other is offered.
void kill_at_every_step(const std::string& root, const std::string& temp_root) {
  const std::string original = "From - original\n\nkept before the rewrite\n";
  const std::string current = "From - current\n\nthe rewritten folder\n";
  trial t = prepare(root, temp_root, original, current);
  const long steps = restore_killed_at(t, 0);
  ASSERT_GT(steps, 5);
  ASSERT_EQ(read_file(t.folder), original);
  for (long k = 1; k <= steps; ++k) {
    SCOPED_TRACE(::testing::Message() << "killed before operation " << k << " of " << steps);
    t = prepare(root, temp_root, original, current);
    restore_killed_at(t, k);
    ASSERT_TRUE(testing::file_exists(t.folder));
    const std::string at_folder = read_file(t.folder);
    ASSERT_TRUE(at_folder == original || at_folder == current);
    const std::string& other = at_folder == original ? current : original;
    bool other_offered = false;
    for (const kept_original& e : kept_originals(file_system::real(), t.journal_dir).list(t.store))
      other_offered = other_offered || read_file(e.copy) == other;
    EXPECT_TRUE(other_offered);
  }
}

TEST(restore_crash, KilledBeforeAnyFileOperationKeepsBothFiles) {
  testing::scoped_test_env env;
  kill_at_every_step(env.path("t"), env.path("t-tmp"));
  const std::string other = testing::dir_on_another_file_system(env);
  if (other.empty()) GTEST_SKIP() << "no writable second file system at /dev/shm";
  kill_at_every_step(env.path("t"), other + "/tmp");
  std::filesystem::remove_all(other);
}

// The copy from another file system is the long part of a restore: it is
// made while other runs may record their copies, and only the swap waits
// for the journal.
TEST(restore_crash, TheCopyFromAnotherFileSystemIsMadeWithoutTheJournalLocked) {
  testing::scoped_test_env env;
  const std::string other = testing::dir_on_another_file_system(env);
  if (other.empty()) GTEST_SKIP() << "no writable second file system at /dev/shm";
  const std::string original(4 << 20, 'o'), current = "From - current\n\ncurrent\n";
  const trial t = prepare(env.path("t"), other + "/tmp", original, current);
  const std::vector<kept_original> listed = kept_originals(file_system::real(), t.journal_dir).list(t.store);
  ASSERT_EQ(listed.size(), 1u);

  const int held = ::open((t.journal_dir + "/kept-originals.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The lock belongs to the open file, which the child shares: its copy
    // of the descriptor must go, or the lock outlives the parent's close.
    ::close(held);
    silent_reporter log;
    run_context ctx(log);
    ctx.temp_directory = t.temp_dir;
    ::_exit(kept_originals(file_system::real(), t.journal_dir).restore(ctx, listed[0]) ? 0 : 1);
  }
  ASSERT_GT(pid, 0);
  bool waiting = false;
  for (int i = 0; i < 60000 && !waiting; ++i) {
    waiting = waits_for_lock(pid);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waiting for the journal, the restore has its whole copy beside the
  // folder, and the folder is untouched.
  std::string hidden;
  for (const std::string& name : testing::list_names(env.path("t/lf")))
    if (name.rfind(".Inbox_restoring_", 0) == 0) hidden = env.path("t/lf/" + name);
  const bool copied = !hidden.empty() && read_file(hidden) == original;
  const std::string at_folder = read_file(t.folder);
  ::close(held);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::filesystem::remove_all(other);
  ASSERT_TRUE(waiting) << "the restore never waited for the journal (or /proc/locks is not there)";
  EXPECT_TRUE(copied);
  EXPECT_EQ(at_folder, current);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(read_file(t.folder), original);
}

}  // namespace
}  // namespace quorvane
