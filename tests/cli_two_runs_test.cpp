// Two quorvane-cli runs started at the same instant on one store (two
// terminals, a scheduled job): whatever the pair, the store ends as one of
// them after the other would leave it, byte for byte -- or as one alone,
// when the other was refused because the store was taken.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mailbox/run/store_lock.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

extern char** environ;

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Per file (its path with the time stamps of moved-aside names taken out),
// the sorted fingerprints of its messages; files whose names become equal
// are kept side by side.
using store_print = std::map<std::string, std::vector<std::vector<std::uint64_t>>>;

// Two independent 64-bit hashes of the whole message, folded: a message
// that changed by a single byte changes its fingerprint.
std::uint64_t fingerprint(const std::string& s, std::size_t from, std::size_t to) {
  std::uint64_t fnv = 1469598103934665603ull;
  for (std::size_t i = from; i < to; ++i) fnv = (fnv ^ static_cast<unsigned char>(s[i])) * 1099511628211ull;
  const std::uint64_t other = std::hash<std::string_view>{}(std::string_view(s).substr(from, to - from));
  return fnv ^ (other * 0x9e3779b97f4a7c15ull) ^ (to - from);
}

// The messages of one file: a message starts with "From " at the start of
// a line (the text before the first one counts as one more).
std::vector<std::uint64_t> message_prints(const std::string& text) {
  std::vector<std::uint64_t> out;
  std::size_t start = 0;
  for (std::size_t at = text.find("\nFrom ", 1); at != std::string::npos; at = text.find("\nFrom ", at + 1)) {
    out.push_back(fingerprint(text, start, at + 1));
    start = at + 1;
  }
  if (start < text.size()) out.push_back(fingerprint(text, start, text.size()));
  std::sort(out.begin(), out.end());
  return out;
}

// Every file under the store and the temporary directory: live folders,
// kept originals (beside the folders or in the temporary directory),
// indexes. The lock must have gone with the runs.
store_print print_of(const std::vector<std::pair<std::string, std::string>>& places) {
  static const std::regex stamp("_[0-9]{4}(_[0-9]{2}){5}");
  store_print out;
  for (const auto& [label, dir] : places) {
    if (!fs::exists(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      if (!e.is_regular_file()) continue;
      const std::string relative = fs::relative(e.path(), dir).string();
      const std::string key = label + "/" + std::regex_replace(relative, stamp, "_T");
      out[key].push_back(message_prints(read_file(e.path().string())));
    }
  }
  for (auto& [key, files] : out) std::sort(files.begin(), files.end());
  return out;
}

std::string describe(const store_print& p) {
  std::string text;
  for (const auto& [key, files] : p) {
    text += key + ":";
    for (const auto& f : files) text += " " + std::to_string(f.size());
    text += "\n";
  }
  return text;
}

struct two_runs_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string master = env.path("master");
  std::string tmp = env.path("tmp");
  std::string data = env.path("data");

  void SetUp() override {
    store_maker::options o;
    o.size = 12ull << 20;
    o.seed = 22;
    o.tree = true;
    o.deleted_ratio = 0.2;
    o.dup_ratio = 0.1;
    o.attach_ratio = 0.4;
    store_maker::make_store(o, master);
  }

  // The store as generated, no kept originals, no journal; made the same
  // way each time, so that the folders are listed in the same order.
  void reset(bool with_original) {
    for (const std::string& d : {lf, tmp, data}) {
      fs::remove_all(d);
      fs::create_directories(d);
    }
    fs::copy(master, lf, fs::copy_options::recursive);
    // Something for "restore 1" to put back: an original kept in the
    // temporary directory by an earlier run.
    // "restore 1" names the newest, and originals kept within one second
    // are ordered by name: with one original per run the pick is certain.
    if (with_original) {
      ASSERT_EQ(run({"--backup-mode", "temp", "--folder", "Inbox", "--no-recursive", "dedupe"}), 0);
    }
  }

  std::vector<std::string> with_store(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--local-folders", lf};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  int run(const std::vector<std::string>& args) {
    const auto r = testing::run_cli(with_store(args));
    EXPECT_TRUE(r.exit_code == 0) << r.err;
    return r.exit_code;
  }

  // Started without waiting; standard error goes to `err_file`.
  pid_t start(const std::vector<std::string>& args, const std::string& err_file) {
    std::vector<std::string> text{QUORVANE_CLI};
    const auto all = with_store(args);
    text.insert(text.end(), all.begin(), all.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

  static int wait_for(pid_t pid) {
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  store_print print() { return print_of({{"lf", lf}, {"tmp", tmp}}); }
};

TEST_F(two_runs_fixture, TwoRunsAtOnceEndAsOneAfterTheOther) {
  struct pair_case {
    const char* name;
    std::vector<std::string> a, b;
    bool needs_original;
  };
  const std::vector<std::string> compact{"compact"};
  const pair_case cases[] = {
      {"compact + compact", compact, compact, false},
      {"compact + dedupe", compact, {"dedupe"}, false},
      {"strip + compact", {"strip-attachments", "--min-size", "20K"}, compact, false},
      {"restore + compact", {"restore", "1"}, {"--folder", "Inbox", "--no-recursive", "compact"}, true},
  };
  const int rounds = 3;
  int waited = 0;
  for (const pair_case& c : cases) {
    for (const std::string mode : {"same", "none"}) {
      SCOPED_TRACE(std::string(c.name) + ", --backup-mode " + mode);
      std::vector<std::string> a{"--backup-mode", mode}, b{"--backup-mode", mode};
      a.insert(a.end(), c.a.begin(), c.a.end());
      b.insert(b.end(), c.b.begin(), c.b.end());

      // What the two leave one after the other, in either order, and
      // what each leaves alone (for a round where the other was refused).
      std::map<std::string, store_print> expected;
      auto outcome = [&](const std::string& name, const std::vector<std::vector<std::string>>& runs) {
        if (expected.count(name) != 0) return;
        reset(c.needs_original);
        for (const auto& r : runs) run(r);
        expected[name] = print();
      };
      outcome("a then b", {a, b});
      outcome("b then a", {b, a});

      for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        reset(c.needs_original);
        const std::string err_a = env.path("err_a"), err_b = env.path("err_b");
        const pid_t pa = start(a, err_a);
        const pid_t pb = start(b, err_b);
        const int rc_a = wait_for(pa), rc_b = wait_for(pb);
        const std::string text_a = read_file(err_a), text_b = read_file(err_b);
        // Each ran, or was told the store was taken and changed nothing.
        for (const auto& [rc, text] : {std::pair{rc_a, text_a}, std::pair{rc_b, text_b}}) {
          EXPECT_TRUE(rc == 0 || (rc == 3 && text.find("try again when it has ended") != std::string::npos))
              << "exit " << rc << ": " << text;
          if (text.find("quorvane-cli: waiting: another Quorvane run is ") != std::string::npos) ++waited;
        }
        EXPECT_FALSE(fs::exists(lf + "/" + store_lock::file_name));
        const store_print now = print();
        std::vector<std::string> allowed{"a then b", "b then a"};
        if (rc_a == 3) {
          outcome("b alone", {b});
          allowed = {"b alone"};
        } else if (rc_b == 3) {
          outcome("a alone", {a});
          allowed = {"a alone"};
        }
        bool matched = false;
        for (const auto& name : allowed) matched = matched || now == expected[name];
        EXPECT_TRUE(matched) << "the store after both runs:\n"
                             << describe(now) << "one after the other:\n"
                             << describe(expected[allowed.front()]) << "stderr a: " << text_a << "stderr b: " << text_b;
      }
    }
  }
  // Started together, one of the two found the store taken most of the time.
  std::printf("%d of %d runs waited for the other\n", waited, 2 * rounds * 8);
}

}  // namespace
}  // namespace quorvane
