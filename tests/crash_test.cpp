// A compaction killed at any moment (power cut, SIGKILL) leaves the
// folder's name holding the old file or the whole new one, byte for byte
// apart from line ends, never a part of either.

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "discovery/folder_tree.h"
#include "mailbox/ops/compact.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/run/platform.h"
#include "support/killing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::waits_for_lock;
using testing::write_file;
using clock_type = std::chrono::steady_clock;

// The file's text with every CR LF made LF, so a CR LF rewrite compares
// equal to its LF original.
std::string normalized(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(std::filesystem::file_size(path), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[out++] = text[i];
  text.resize(out);
  return text;
}

// The messages of a normalized mbox text, split at separator lines; views
// into `text`.
std::vector<std::string_view> messages_of(const std::string& text) {
  std::vector<std::string_view> out;
  std::size_t start = text.rfind("From ", 0) == 0 ? 0 : text.find("\nFrom ");
  if (start == std::string::npos) return out;
  if (start != 0) ++start;
  for (;;) {
    std::size_t next = text.find("\nFrom ", start);
    if (next == std::string::npos) {
      out.emplace_back(text.data() + start, text.size() - start);
      return out;
    }
    out.emplace_back(text.data() + start, next + 1 - start);
    start = next + 1;
  }
}

// Reports to the parent, through a pipe, the moment the compaction proper
// starts, so the kills fall into the rewrite rather than the scan.
class child_reporter : public reporter {
 public:
  explicit child_reporter(int fd) : reporter(1), fd_(fd) { set_progress_state(PROGRESS_RUNNING); }

 protected:
  void line_recorded(const std::string& line) override {
    if (!told_ && line.rfind("Compacting [", 0) == 0) {
      told_ = true;
      const char byte = 1;
      if (::write(fd_, &byte, 1) != 1) ::_exit(3);
    }
  }

 private:
  int fd_;
  bool told_ = false;
};

// Memory-backed when the machine has it: a kill, unlike a power cut, loses
// nothing the kernel already has, and the suite must stay fast.
std::string work_dir(const testing::scoped_test_env& env) {
  std::string pattern = "/dev/shm/quorvane-crash-XXXXXX";
  if (::access("/dev/shm", W_OK) == 0 && ::mkdtemp(pattern.data()) != nullptr) return pattern;
  return env.path("crash");
}

struct crash_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string base = work_dir(env);
  std::string lf = base + "/lf";
  std::string tmp = base + "/tmp";
  std::string inbox = lf + "/Inbox";
  std::string pristine = base + "/pristine";

  void SetUp() override {
    std::filesystem::create_directories(lf);
    std::filesystem::create_directories(tmp);
  }
  void TearDown() override { std::filesystem::remove_all(base); }

  // Starts a compaction in a child; returns its pid once the rewrite has begun.
  pid_t start_child(bool no_backup) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
      // Never on to kill() below: -1 there means every process.
      ::close(fds[0]);
      ::close(fds[1]);
      return -1;
    }
    if (pid == 0) {
      ::close(fds[0]);
      child_reporter log(fds[1]);
      run_context ctx(log);
      ctx.journal_directory = platform::data_dir();
      ctx.temp_directory = tmp + "/";
      ctx.backup_setting = [no_backup] { return no_backup ? backup_mode::none : backup_mode::temp; };
      folder_tree tree = build_folder_tree(lf, log);
      compact_folders(ctx, *find_folder(tree, "Inbox"), false);
      ::_exit(ctx.error_count() == 0 ? 0 : 4);
    }
    ::close(fds[1]);
    char byte = 0;
    const bool started = ::read(fds[0], &byte, 1) == 1;
    ::close(fds[0]);
    if (!started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return pid;
  }

  std::vector<std::string> backups() const {
    std::vector<std::string> out;
    for (const std::string& dir : {lf, tmp})
      for (const auto& name : testing::list_names(dir))
        if (name.rfind("Inbox_beforecompact_", 0) == 0) out.push_back(dir + "/" + name);
    return out;
  }

  void restore_fixture() {
    for (const auto& b : backups()) std::filesystem::remove(b);
    std::filesystem::remove(inbox);
    std::filesystem::copy_file(pristine, inbox);
  }
};

TEST_F(crash_fixture, KilledCompactionNeverLosesMail) {
  const std::string generate = std::string("'") + QUORVANE_MAKE_STORE +
                               "' --size 32M --eol lf --deleted-ratio 0.1 --attach-ratio 0.05 --seed 7 -q '" +
                               pristine + "'";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  const std::string original = normalized(pristine);
  const std::vector<std::string_view> original_messages = messages_of(original);
  std::unordered_map<std::string_view, int> wanted;
  for (const auto& m : original_messages) ++wanted[m];
  ASSERT_GT(wanted.size(), 100u);

  // One undisturbed run gives the finished result and the duration of a rewrite.
  restore_fixture();
  pid_t pid = start_child(true);
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string finished = normalized(inbox);
  const std::uint64_t finished_size = std::filesystem::file_size(inbox);
  ASSERT_LT(finished.size(), original.size());
  ASSERT_TRUE(backups().empty());

  // Half the kills wait for the new file to reach a random size, so they
  // fall anywhere in the copy whatever the machine's speed; the others come
  // at a random moment early on, around the move aside and the creation.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::uint64_t> size_target(0, finished_size);
  std::uniform_int_distribution<long long> early(0, 20000);
  const int rounds = 20;
  for (int round = 0; round < rounds; ++round) {
    const bool no_backup = round % 2 == 0;
    const bool by_size = round % 4 < 2;
    const std::uint64_t target = size_target(random);
    const long long delay = early(random);
    SCOPED_TRACE(::testing::Message() << "seed " << seed << ", round " << round << ", kill "
                                      << (by_size ? "at size " + std::to_string(target)
                                                  : "after " + std::to_string(delay) + " us")
                                      << ", " << (no_backup ? "no backup" : "temporary directory"));
    restore_fixture();
    pid = start_child(no_backup);
    ASSERT_GT(pid, 0);
    if (by_size) {
      file_info info;
      while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (file_system::real().stat(lf + "/.Inbox.quorvane-new", info) && info.size >= target) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);

    const auto copies = backups();
    ASSERT_LE(copies.size(), 1u);
    ASSERT_TRUE(testing::file_exists(inbox)) << "the folder's name holds no file";
    const std::string now = normalized(inbox);
    EXPECT_TRUE(now == original || now == finished) << "the folder holds " << now.size() << " bytes: neither the old "
                                                    << original.size() << " nor the new " << finished.size();
    // The mail that went from the folder is in the kept copy.
    if (now == finished && !no_backup) {
      ASSERT_EQ(copies.size(), 1u);
      EXPECT_EQ(normalized(copies[0]), original);
    }
  }
}

// Every step of a rewrite in turn: the child kills itself just before its
// n-th file operation, for every n, so the kills fall before and after the
// original is kept, before and after each write of the journal, inside the
// copy and around the rename. Whatever the moment, the folder's name holds
// the old file or the whole new one, and the copy the journal offers back
// is the old file.
struct step_kill_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string base = work_dir(env);
  std::string lf = base + "/lf";
  std::string inbox = lf + "/Inbox";
  // The temporary directory on another file system where the machine has
  // one, so that the move aside is a copy.
  std::string tmp = env.path("tmp-other");

  void TearDown() override { std::filesystem::remove_all(base); }

  // Compacts Inbox in a child whose file layer kills it before operation
  // `kill_before` (0: never). Returns the operations it made when not killed.
  long compact_in_child(backup_mode mode, long kill_before) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      ADD_FAILURE() << "fork failed";
      return -1;
    }
    if (pid == 0) {
      ::close(fds[0]);
      reporter log(0);
      log.set_progress_state(PROGRESS_RUNNING);
      testing::killing_file_system fs(kill_before);
      run_context ctx(log, fs);
      ctx.journal_directory = platform::data_dir();
      ctx.temp_directory = tmp + "/";
      ctx.backup_setting = [mode] { return mode; };
      folder_tree tree = build_folder_tree(lf, log);
      compact_folders(ctx, *find_folder(tree, "Inbox"), false);
      const long calls = fs.calls();
      if (::write(fds[1], &calls, sizeof calls) != sizeof calls) ::_exit(3);
      ::_exit(ctx.error_count() == 0 ? 0 : 4);
    }
    ::close(fds[1]);
    long calls = -1;
    if (::read(fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (kill_before == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    return calls;
  }

  void reset(const std::string& original) {
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(tmp);
    std::filesystem::remove_all(platform::data_dir());
    std::filesystem::create_directories(tmp);
    write_file(inbox, original);
  }
};

TEST_F(step_kill_fixture, KilledBeforeAnyFileOperationTheFolderOrAnOfferedCopyHoldsEveryMessage) {
  std::string original;
  for (int i = 0; i < 40; ++i)
    original += "From - m" + std::to_string(i) + "\nX-Mozilla-Status: " + (i % 3 == 0 ? "0009" : "0001") +
                "\nSubject: " + std::to_string(i) + "\n\n" + std::string(300, 'a' + i % 26) + "\n";
  struct stat here {
  }, there{};
  const bool other_fs =
      ::stat(base.c_str(), &here) == 0 && ::stat(env.dir().c_str(), &there) == 0 && here.st_dev != there.st_dev;
  std::printf("temporary directory %s the store's file system\n", other_fs ? "on another than" : "on");

  for (const backup_mode mode : {backup_mode::temp, backup_mode::same, backup_mode::none}) {
    reset(original);
    const long steps = compact_in_child(mode, 0);
    ASSERT_GT(steps, 10);
    const std::string finished = normalized(inbox);
    ASSERT_NE(finished, original);
    int listed_rounds = 0;
    for (long k = 1; k <= steps; ++k) {
      SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(mode) << ", killed before operation " << k
                                        << " of " << steps);
      reset(original);
      compact_in_child(mode, k);

      ASSERT_TRUE(testing::file_exists(inbox)) << "the folder's name holds no file";
      const std::string now = normalized(inbox);
      EXPECT_TRUE(now == original || now == finished) << "the folder holds a part of a file";
      std::vector<kept_original> offered = kept_originals(file_system::real(), platform::data_dir()).list(lf);
      for (const kept_original& e : offered) {
        EXPECT_EQ(e.folder, "Inbox");
        EXPECT_EQ(normalized(e.copy), original);
      }
      if (!offered.empty()) ++listed_rounds;
    }
    if (mode != backup_mode::none) {
      EXPECT_GT(listed_rounds, 0);
    }
  }
}

// Moving a folder aside to another file system is a full copy: it is made
// while other runs may use the journal, with the folder still under its
// name; only recording it and removing the folder file wait for the lock.
TEST_F(step_kill_fixture, TheCopyToAnotherFileSystemIsMadeWithoutTheJournalLocked) {
  struct stat here {
  }, there{};
  if (::stat(base.c_str(), &here) != 0 || ::stat(env.dir().c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system for the temporary directory";
  std::string original;
  for (int i = 0; i < 2000; ++i)
    original += "From - m" + std::to_string(i) + "\nX-Mozilla-Status: " + (i % 3 == 0 ? "0009" : "0001") + "\n\n" +
                std::string(1000, 'a' + i % 26) + "\n";
  reset(original);
  std::filesystem::create_directories(platform::data_dir());
  const int held = ::open((platform::data_dir() + "/kept-originals.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The lock belongs to the open file, which the child shares: its copy
    // of the descriptor must go, or the lock outlives the parent's close.
    ::close(held);
    reporter log(0);
    log.set_progress_state(PROGRESS_RUNNING);
    run_context ctx(log);
    ctx.journal_directory = platform::data_dir();
    ctx.temp_directory = tmp + "/";
    ctx.backup_setting = [] { return backup_mode::temp; };
    folder_tree tree = build_folder_tree(lf, log);
    compact_folders(ctx, *find_folder(tree, "Inbox"), false);
    ::_exit(ctx.error_count() == 0 ? 0 : 4);
  }
  ASSERT_GT(pid, 0);
  bool waiting = false;
  for (int i = 0; i < 60000 && !waiting; ++i) {
    waiting = waits_for_lock(pid);
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::vector<std::string> copies = testing::list_names(tmp);
  const bool copied = copies.size() == 1 && testing::read_file(tmp + "/" + copies[0]) == original;
  const std::string at_folder = testing::read_file(inbox);
  ::close(held);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(waiting) << "the rewrite never waited for the journal (or /proc/locks is not there)";
  EXPECT_TRUE(copied);
  EXPECT_EQ(at_folder, original);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(testing::read_file(inbox), original);
  ASSERT_EQ(kept_originals(file_system::real(), platform::data_dir()).list(lf).size(), 1u);
}

}  // namespace
}  // namespace quorvane
