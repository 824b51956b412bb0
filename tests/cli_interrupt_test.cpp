// quorvane-cli under attack from outside: signals in the middle of a
// rewrite, a standard output nobody reads, folder files that cannot be read
// or are symbolic links, and a profile name that names nothing.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/profile_fixture.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

extern char** environ;

namespace quorvane {
namespace {

using clock_type = std::chrono::steady_clock;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::write_file;

// Byte for byte, without holding either file in memory.
bool same_content(const std::string& a, const std::string& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb) return false;
  if (std::filesystem::file_size(a) != std::filesystem::file_size(b)) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (fa && fb) {
    fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
  }
  return fa.eof() && fb.eof();
}

// The names in `dir` that hold `part`.
std::vector<std::string> names_with(const std::string& dir, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& n : list_names(dir))
    if (n.find(part) != std::string::npos) out.push_back(n);
  return out;
}

// quorvane-cli started in the background; standard output goes to
// `out_fd` (-1: /dev/null).
pid_t start_cli(const std::vector<std::string>& args, int out_fd = -1) {
  std::vector<std::string> argv_text{QUORVANE_CLI};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status, or 1000 + the signal that killed it; -1 after a timeout.
int wait_cli(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(300)) {
  const auto until = clock_type::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    if (clock_type::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// A folder of a few hundred MB, compacted by the command line while
// signals arrive at several moments inside the copy.
struct interrupt_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string inbox = lf + "/Inbox";
  std::string master = env.path("master");      // the folder as it was
  std::string expected = env.path("expected");  // the folder compacted

  void SetUp() override {
    std::filesystem::create_directories(lf);
    std::filesystem::create_directories(env.path("tmp"));
    store_maker::options o;
    o.size = 256ull << 20;
    o.seed = 11;
    o.eol = store_maker::line_end::lf;  // a rewrite writes CR LF: every line changes
    o.deleted_ratio = 0.2;
    store_maker::make_store(o, master);
  }

  // The folder file at its own name as it was, under a new name each time.
  void reset() {
    std::filesystem::remove(inbox);
    ASSERT_EQ(link(master.c_str(), inbox.c_str()), 0);
  }
  std::vector<std::string> copies() {
    auto in_lf = names_with(lf, "_beforecompact_");
    auto in_tmp = names_with(env.path("tmp"), "_beforecompact_");
    in_lf.insert(in_lf.end(), in_tmp.begin(), in_tmp.end());
    return in_lf;
  }
  void remove_copies() {
    for (const auto& n : names_with(env.path("tmp"), "_beforecompact_")) std::filesystem::remove(env.path("tmp/" + n));
  }
  // Starts a compaction and waits until the original has been moved aside.
  pid_t start_compaction(const std::string& mode, int out_fd = -1, const std::string& debug = "1") {
    const pid_t pid =
        start_cli({"--local-folders", lf, "--backup-mode", mode, "--debuglevel", debug, "compact"}, out_fd);
    EXPECT_GT(pid, 0);
    while (copies().empty()) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        ADD_FAILURE() << "quorvane-cli ended before the rewrite began";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return pid;
  }
};

TEST_F(interrupt_fixture, SignalsInsideTheCopyLeaveTheOldOrTheWholeNewFolder) {
  // The outcome of an undisturbed run, and how long its copy takes.
  reset();
  const auto started = clock_type::now();
  pid_t pid = start_compaction("none");
  ASSERT_GT(pid, 0);
  const auto copying = clock_type::now();
  ASSERT_EQ(wait_cli(pid), 0);
  const auto copy_time = clock_type::now() - copying;
  ASSERT_FALSE(same_content(inbox, master));
  std::filesystem::rename(inbox, expected);
  EXPECT_TRUE(copies().empty());
  std::printf("scan and copy of %ju bytes: %.2f s, copy alone %.2f s\n",
              static_cast<std::uintmax_t>(std::filesystem::file_size(master)),
              std::chrono::duration<double>(clock_type::now() - started).count(),
              std::chrono::duration<double>(copy_time).count());

  struct trial {
    const char* mode;
    int signal_number;
    double at;           // share of the undisturbed copy time after the move aside
    bool twice = false;  // a second Ctrl-C right after the first, during the revert
  };
  std::vector<trial> trials;
  for (int s : {SIGINT, SIGTERM, SIGHUP})
    for (double at : {0.0, 0.3, 0.7}) trials.push_back({"none", s, at});
  trials.push_back({"temp", SIGINT, 0.0});
  trials.push_back({"temp", SIGTERM, 0.5});
  trials.push_back({"same", SIGHUP, 0.2});
  trials.push_back({"none", SIGINT, 0.1, true});

  int reverted = 0;
  for (const trial& t : trials) {
    SCOPED_TRACE(std::string(t.mode) + " signal " + std::to_string(t.signal_number) + " at " + std::to_string(t.at) +
                 (t.twice ? " twice" : ""));
    reset();
    pid = start_compaction(t.mode);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration_cast<clock_type::duration>(copy_time * t.at));
    kill(pid, t.signal_number);
    if (t.twice) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      kill(pid, SIGINT);
    }
    const int status = wait_cli(pid);

    const bool as_before = same_content(inbox, master);
    const bool rewritten = !as_before && same_content(inbox, expected);
    EXPECT_TRUE(as_before || rewritten) << "the folder file is neither the old nor the new one";
    // A signal that comes after the run has ended finds nothing to stop.
    if (!(rewritten && status == 0)) {
      EXPECT_EQ(status, 128 + t.signal_number);
    }
    if (as_before) ++reverted;
    const auto kept = copies();
    if (as_before || std::string(t.mode) == "none") {
      EXPECT_TRUE(kept.empty()) << kept.front();
    } else {
      ASSERT_EQ(kept.size(), 1u);
      const std::string dir = std::string(t.mode) == "temp" ? env.path("tmp") : lf;
      EXPECT_TRUE(same_content(dir + "/" + kept[0], master));
      std::filesystem::remove(dir + "/" + kept[0]);
    }
    remove_copies();
  }
  // The signals right after the move aside always come before the end.
  std::printf("%d of %zu interrupted runs put the folder back\n", reverted, trials.size());
  EXPECT_GE(reverted, 3);
}

TEST_F(interrupt_fixture, AClosedStandardOutputNeverStopsTheRewrite) {
  reset();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: every write fails
  const pid_t pid = start_compaction("none", fds[1], "3");
  close(fds[1]);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_cli(pid), 1);  // finished, but not a clean success
  EXPECT_TRUE(copies().empty());
  std::filesystem::rename(inbox, env.path("piped"));

  // The whole rewrite: the same as an undisturbed run.
  reset();
  const testing::cli_result r = run_cli({"--local-folders", lf, "--backup-mode", "none", "compact"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(same_content(inbox, env.path("piped")));
}

std::string message(const std::string& tag, const std::string& status) {
  return "From - " + tag + "\nX-Mozilla-Status: " + status + "\nFrom: " + tag +
         "@example.org\nDate: Tue, 5 Mar 2024 14:07:09 +0000\nSubject: about " + tag + "\n\n" + tag + " body\n";
}

struct bad_files_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string mail = message("a", "0001") + message("b", "0009");
  std::string compacted = message("a", "0001");  // line ends kept
  testing::cli_result cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", lf});
    return run_cli(args);
  }
};

// A pipe is no folder, as for Thunderbird: no run lists it or opens it
// (reading could block for ever), and it stays as it is.
TEST_F(bad_files_fixture, APipeInTheStoreIsNoFolder) {
  write_file(lf + "/Inbox", mail);
  ASSERT_EQ(mkfifo((lf + "/Pipe").c_str(), 0600), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"scan"}, std::vector<std::string>{"compact"}}) {
    SCOPED_TRACE(args[0]);
    const auto r = cli(args);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find(lf + "/Pipe"), std::string::npos) << r.out;
    struct stat st {};
    ASSERT_EQ(lstat((lf + "/Pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  // The folder beside it was compacted.
  EXPECT_EQ(read_file(lf + "/Inbox"), compacted);
}

TEST_F(bad_files_fixture, ALinkedFolderIsRewrittenAtItsTargetAndTheLinkStays) {
  const std::string disk = env.path("other-disk");
  for (const char* mode : {"same", "temp"}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(disk);
    std::filesystem::remove_all(env.path("tmp"));
    std::filesystem::create_directories(env.path("tmp"));
    write_file(disk + "/Inbox", mail);
    std::filesystem::create_directories(lf);
    std::filesystem::create_symlink(disk + "/Inbox", lf + "/Inbox");

    const auto r = cli({"--backup-mode", mode, "compact"});
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(lf + "/Inbox"));
    EXPECT_EQ(std::filesystem::read_symlink(lf + "/Inbox"), disk + "/Inbox");
    EXPECT_EQ(read_file(disk + "/Inbox"), compacted);
    EXPECT_EQ(list_names(lf), std::vector<std::string>{"Inbox"});
    // The kept original is a real copy of the mail, never the moved link.
    const std::string kept_dir = std::string(mode) == "same" ? disk : env.path("tmp");
    const auto kept = names_with(kept_dir, "Inbox_beforecompact_");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FALSE(std::filesystem::is_symlink(kept_dir + "/" + kept[0]));
    EXPECT_EQ(read_file(kept_dir + "/" + kept[0]), mail);

    // Putting the original back also goes through the link. The journal's
    // numbers go on from round to round: the one listed is this round's.
    const std::string listed = cli({"originals"}).out;
    const std::size_t row = listed.find('\n', listed.find("\n#") + 1) + 1;
    const std::size_t at = listed.find_first_not_of(' ', row);
    const std::string number = listed.substr(at, listed.find(' ', at) - at);
    const auto back = cli({"--backup-mode", mode, "restore", number});
    ASSERT_EQ(back.exit_code, 0) << back.out << back.err;
    EXPECT_TRUE(std::filesystem::is_symlink(lf + "/Inbox"));
    EXPECT_EQ(read_file(disk + "/Inbox"), mail);
    EXPECT_EQ(list_names(lf), std::vector<std::string>{"Inbox"});
    const auto replaced = names_with(kept_dir, "Inbox_beforerestore_");
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(read_file(kept_dir + "/" + replaced[0]), compacted);
  }
}

TEST_F(bad_files_fixture, ALinkToAnotherUsersFileIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  const std::string theirs = env.path("theirs/Inbox");
  write_file(theirs, mail);
  ASSERT_EQ(chown(theirs.c_str(), 4242, 4242), 0);
  std::filesystem::create_directories(lf);
  std::filesystem::create_symlink(theirs, lf + "/Inbox");
  const auto r = cli({"--backup-mode", "same", "compact"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("ERROR: " + lf + "/Inbox is a link to " + theirs +
                       ", which belongs to another user; it is left as it is"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(read_file(theirs), mail);
  EXPECT_TRUE(std::filesystem::is_symlink(lf + "/Inbox"));
  EXPECT_EQ(list_names(env.path("theirs")), std::vector<std::string>{"Inbox"});
}

TEST(CliUndelete, CtrlCLeavesNoHalfRecoveredFolder) {
  // One deleted message of 200 MB: Ctrl-C lands while it is being copied.
  testing::scoped_test_env env;
  const std::string lf = env.path("lf");
  std::filesystem::create_directories(lf);
  {
    std::ofstream f(lf + "/Inbox", std::ios::binary);
    f << "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0009\nSubject: big\n\n";
    const std::string block = [] {
      std::string b;
      while (b.size() < (1 << 20)) b += "a line of the body of a large deleted message, long enough\n";
      return b;
    }();
    for (int i = 0; i < 200; ++i) f << block;
  }
  const std::string out_path = env.path("out.txt");
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(out_fd, 0);
  const pid_t pid = start_cli({"--local-folders", lf, "--folder", "Inbox", "undelete"}, out_fd);
  ::close(out_fd);
  ASSERT_GT(pid, 0);
  // As soon as the recovered folder has begun to fill.
  bool seen = false;
  const auto until = clock_type::now() + std::chrono::seconds(120);
  while (!seen && clock_type::now() < until) {
    if (std::filesystem::exists(lf + "/Inbox.sbd"))
      for (const auto& n : names_with(lf + "/Inbox.sbd", "Inbox_recovered_")) {
        std::error_code ec;
        if (std::filesystem::file_size(lf + "/Inbox.sbd/" + n, ec) > 0) seen = true;
      }
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(seen);
  kill(pid, SIGINT);
  EXPECT_EQ(wait_cli(pid), 130);
  const std::string said = read_file(out_path);
  EXPECT_TRUE(names_with(lf, "Inbox.sbd").empty()) << said;
  EXPECT_NE(said.find("Deleted the unfinished " + lf + "/Inbox.sbd/Inbox_recovered_"), std::string::npos) << said;
  EXPECT_NE(said.find("\nNo files were recovered\n"), std::string::npos) << said;
}

TEST(CliProfile, AProfileNameThatNamesNoProfileIsAUsageError) {
  testing::scoped_test_env env;
  const std::string store =
      testing::write_thunderbird_home(std::getenv("HOME")) + "abcd1234.default-release/Mail/Local Folders/";
  const std::string before = read_file(store + "Inbox");
  const auto r = run_cli({"--profile", "nobody", "compact"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no profile \"nobody\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("profiles: \"default\", \"default-release\""), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Compacting"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(store + "Inbox"), before);
  EXPECT_TRUE(names_with(store, "_beforecompact_").empty());
}

}  // namespace
}  // namespace quorvane
