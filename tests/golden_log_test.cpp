// The whole log of every store command, at debug levels 1 and 3, pinned
// byte for byte in the files under tests/golden/. Restructuring the engine,
// the command line or the window must leave these files unchanged; a change
// to a log line is deliberate and shows up in review as a change here.
//
// Each run works on the same generated store in a fresh temporary directory
// with the clock stopped (golden_fixed_clock_cli) and TZ=UTC, LC_ALL=C.
// Paths in the log become <STORE> (the Local Folders directory) and <TMP>
// (the test's temporary directory). After a deliberate change, regenerate
// the files and review the difference:
//   QUORVANE_UPDATE_GOLDEN=1 ctest -R golden_log
// (or run build/tests/golden_log_test with that variable set).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::read_file;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

struct golden_world {
  testing::scoped_test_env env;
  std::string store = env.path("lf");

  golden_world() {
    // Small, and with a bit of everything the commands act on: deleted
    // messages, duplicates, attachments, subfolders, search-data folders.
    int status = 0;
    shell(sh_quote(QUORVANE_MAKE_STORE) + " --tree --quiet --size 40K --seed 3 --deleted-ratio 0.3" +
              " --dup-ratio 0.2 --attach-ratio 0.3 " + sh_quote(store),
          &status);
    if (status != 0) throw std::runtime_error("make-store failed");
    write_file(store + "/Inbox.mozmsgs/a.mozeml", "x");
    write_file(store + "/Inbox.sbd/Work.mozmsgs/b.mozeml", "x");
  }

  // {STORE} and {TMP} in an argument stand for the two directories.
  std::string expand(std::string arg) const {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{STORE}", store}, {"{TMP}", env.dir()}})
      for (auto at = arg.find(key); at != std::string::npos; at = arg.find(key, at + value.size()))
        arg.replace(at, key.size(), value);
    return arg;
  }

  // Standard output, then standard error and the exit status when there is
  // anything to say, with the directories replaced by placeholders.
  std::string run(const std::vector<std::string>& args) const {
    std::string command = "cd " + sh_quote(env.dir()) + " && TZ=UTC LC_ALL=C " + sh_quote(QUORVANE_FIXED_CLOCK_CLI) +
                          " --local-folders " + sh_quote(store);
    for (const auto& a : args) command += " " + sh_quote(expand(a));
    const std::string err_file = env.path("stderr.txt");
    command += " 2>" + sh_quote(err_file) + " </dev/null";
    int status = 0;
    std::string out = shell(command, &status);
    const std::string err = read_file(err_file);
    if (!err.empty()) out += "--- standard error ---\n" + err;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) out += "--- exit status " + std::to_string(code) + " ---\n";
    return placeholders(out);
  }

  std::string placeholders(std::string text) const {
    for (const auto& [path, name] : {std::pair<std::string, std::string>{store, "<STORE>"}, {env.dir(), "<TMP>"}})
      for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
  }
};

struct golden_case {
  std::string name;
  std::vector<std::string> args;
  // Runs before the logged run, e.g. to make the original restore puts back.
  std::function<void(const golden_world&)> before;
};

const std::vector<golden_case> cases = {
    {"scan", {"scan"}, {}},
    {"space", {"space"}, {}},
    {"compact", {"compact"}, {}},
    {"undelete", {"undelete", "--pick", "2"}, {}},
    {"dedupe", {"dedupe"}, {}},
    {"strip", {"strip-attachments", "--min-size", "1K"}, {}},
    {"strip_save", {"strip-attachments", "--min-size", "1K", "--save-to", "{TMP}/saved"}, {}},
    {"backup",
     {"backup", "--to", "{TMP}/backups"},
     [](const golden_world& w) { std::filesystem::create_directories(w.env.path("backups")); }},
    {"cleanup_msf", {"cleanup-msf"}, {}},
    {"cleanup_mozmsgs", {"cleanup-mozmsgs"}, {}},
    {"restore",
     {"restore", "1"},  // One folder only: its kept original is the newest, with no tie in
     // time to settle.
     [](const golden_world& w) {
       w.run({"--folder", "Inbox/Work/Projects", "compact"});
     }},
};

// Failures name the run, not the bytes of its parameters.
void PrintTo(const golden_case& c, std::ostream* os) { *os << c.name; }

class golden_log : public ::testing::TestWithParam<std::pair<golden_case, int>> {};

TEST_P(golden_log, MatchesCheckedInLog) {
  const auto& [c, level] = GetParam();
  golden_world world;
  if (c.before) c.before(world);
  std::vector<std::string> args = {"--debuglevel", std::to_string(level)};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const std::string log = world.run(args);
  const std::string golden = std::string(QUORVANE_GOLDEN_DIR) + "/" + c.name + ".d" + std::to_string(level) + ".log";
  if (const char* update = std::getenv("QUORVANE_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
    std::ofstream(golden, std::ios::binary) << log;
    return;
  }
  ASSERT_TRUE(file_exists(golden)) << golden << " is missing; QUORVANE_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(log, read_file(golden)) << "the log of " << c.name << " at debug level " << level << " changed";
}

std::vector<std::pair<golden_case, int>> all_runs() {
  std::vector<std::pair<golden_case, int>> out;
  for (const auto& c : cases)
    for (int level : {1, 3}) out.emplace_back(c, level);
  return out;
}

INSTANTIATE_TEST_SUITE_P(runs, golden_log, ::testing::ValuesIn(all_runs()), [](const auto& info) {
  return info.param.first.name + "_d" + std::to_string(info.param.second);
});

}  // namespace
}  // namespace quorvane
