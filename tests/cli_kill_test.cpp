// The command line killed (SIGKILL, as a power cut or the out-of-memory
// killer would) at every step of a rewrite: before each file operation in
// turn, for each rewriting command, in each backup mode. Whatever the
// moment, the folder's name holds the file as it was or the complete result
// of an undisturbed run, byte for byte; the next run that changes the store
// removes the half-written file, and check then finds nothing wrong with
// the folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mailbox/run/platform.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::run_cli;
using testing::run_program;
using testing::write_file;

constexpr int killed = 128 + 9;

struct kill_case {
  const char* label;
  std::vector<std::string> args;  // the command killed
  const char* damage;             // make-store --damage for the folder, or ""
  bool restore;                   // the command is restore 1 of a compaction's original
};

std::vector<std::string> partial_files(const std::string& dir) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.find(".quorvane-new") != std::string::npos || name.find("_restoring_") != std::string::npos)
      out.push_back(e.path().string());
  }
  return out;
}

struct kill_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string inbox = lf + "/Inbox";
  std::string pristine = env.path("pristine");

  std::vector<std::string> global(const std::string& mode) const {
    return {"--local-folders", lf, "--backup-mode", mode, "--folder", "Inbox", "--no-progress"};
  }

  void make_pristine(const char* damage) {
    std::string command = std::string("'") + QUORVANE_MAKE_STORE +
                          "' --size 120K --eol lf --deleted-ratio 0.2 --dup-ratio 0.2 --attach-ratio 0.4 "
                          "--odd-ratio 0 --seed 11 -q ";
    if (*damage != '\0') command += std::string("--damage ") + damage + " ";
    command += "'" + pristine + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // The store as it was before the command: the folder and, for restore,
  // the original a compaction kept beside it.
  void reset(const kill_case& c, const std::string& mode) {
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(platform::data_dir());
    std::filesystem::remove_all(platform::temp_dir());
    std::filesystem::create_directories(lf);
    std::filesystem::create_directories(platform::temp_dir());
    std::filesystem::copy_file(pristine, inbox);
    if (c.restore) {
      std::vector<std::string> args = global(mode == "none" ? "same" : mode);
      args.push_back("compact");
      ASSERT_EQ(run_cli(args).exit_code, 0);
    }
  }

  // Runs the command in the killing build; returns its exit code.
  int run_killing(const kill_case& c, const std::string& mode, long kill_before, long* calls = nullptr) {
    std::vector<std::string> args = global(mode);
    args.insert(args.end(), c.args.begin(), c.args.end());
    const std::string count_file = env.path("calls");
    ::setenv("QUORVANE_KILL_BEFORE", std::to_string(kill_before).c_str(), 1);
    ::setenv("QUORVANE_COUNT_TO", count_file.c_str(), 1);
    const auto r = run_program(QUORVANE_KILLING_CLI, args);
    ::unsetenv("QUORVANE_KILL_BEFORE");
    ::unsetenv("QUORVANE_COUNT_TO");
    if (calls != nullptr) *calls = std::atol(read_file(count_file).c_str());
    return r.exit_code;
  }
};

// The steps to kill at: every one of a short run; of a longer one the last
// forty (where the new file is forced to disk and renamed, the journal
// written and the copy deleted), every second one of the forty before them
// (where the original is kept and the new file created), and some twenty
// spread over the rest.
std::vector<long> kill_points(long steps) {
  std::set<long> points;
  const long spread = steps / 20 + 1;
  for (long k = 1; k <= steps; ++k)
    if (steps <= 80 || k > steps - 40 || (k > steps - 80 && k % 2 == 0) || k % spread == 0) points.insert(k);
  return {points.begin(), points.end()};
}

TEST_F(kill_fixture, KilledAtAnyStepTheFolderIsTheOldFileOrTheWholeResult) {
  const kill_case cases[] = {
      {"compact", {"compact"}, "", false},
      {"dedupe", {"dedupe"}, "", false},
      {"strip-attachments", {"strip-attachments", "--min-size", "1K"}, "", false},
      {"repair", {"repair"}, "nul-run", false},
      {"restore", {"restore", "1"}, "", true},
  };
  for (const kill_case& c : cases) {
    make_pristine(c.damage);
    for (const std::string mode : {"temp", "same", "none"}) {
      SCOPED_TRACE(std::string(c.label) + ", backup mode " + mode);
      reset(c, mode);
      const std::string before = read_file(inbox);
      long steps = 0;
      ASSERT_EQ(run_killing(c, mode, 0, &steps), 0);
      const std::string result = read_file(inbox);
      ASSERT_NE(result, before) << "the command changed nothing to interrupt";
      ASSERT_GT(steps, 10);
      std::printf("%s, backup mode %s: %ld file operations\n", c.label, mode.c_str(), steps);
      ASSERT_TRUE(partial_files(lf).empty());

      bool leftover_checked = false;
      for (const long k : kill_points(steps)) {
        SCOPED_TRACE("killed before file operation " + std::to_string(k) + " of " + std::to_string(steps));
        reset(c, mode);
        const int rc = run_killing(c, mode, k);
        ASSERT_EQ(rc, killed);
        const std::string now = read_file(inbox);
        ASSERT_TRUE(now == before || now == result) << "the folder holds " << now.size() << " bytes: neither the old "
                                                    << before.size() << " nor the new " << result.size();
        const bool had_partial = !partial_files(lf).empty();
        // check names the leftover (once a case: it reads the whole store).
        if (had_partial && !leftover_checked) {
          leftover_checked = true;
          std::vector<std::string> look = global(mode);
          look.push_back("check");
          const auto seen = run_cli(look);
          EXPECT_NE(seen.out.find("half-written by a rewrite that did not finish"), std::string::npos) << seen.out;
        }

        // The next run that changes the store tidies up.
        std::vector<std::string> next = global(mode);
        next.push_back("cleanup-mozmsgs");
        const auto tidy = run_cli(next);
        ASSERT_EQ(tidy.exit_code, 0) << tidy.out << tidy.err;
        EXPECT_TRUE(partial_files(lf).empty());
        if (had_partial) {
          EXPECT_NE(tidy.out.find("left half-written by a run that did not finish"), std::string::npos) << tidy.out;
        }
        EXPECT_EQ(read_file(inbox), now);

        std::vector<std::string> look = global(mode);
        look.push_back("check");
        const auto checked = run_cli(look);
        EXPECT_EQ(checked.out.find("quorvane-new"), std::string::npos) << checked.out;
        // A repair that did not happen leaves the damage it was to repair.
        if (now == result || *c.damage == '\0') {
          EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        }
      }
    }
  }
}

// Undelete writes a new folder beside the old one, which it only reads.
// Killed at any step, the new folder is there whole or not at all: never a
// file under a folder's name that holds part of the recovery.
TEST_F(kill_fixture, KilledUndeleteLeavesTheRecoveredFolderWholeOrAbsent) {
  const kill_case c{"undelete", {"undelete"}, "", false};
  make_pristine(c.damage);
  const std::string sbd = inbox + ".sbd";
  const auto recovered_folders = [&] {
    std::vector<std::string> out;
    if (!std::filesystem::exists(sbd)) return out;
    for (const auto& e : std::filesystem::directory_iterator(sbd)) {
      const std::string name = e.path().filename().string();
      if (name[0] != '.' && name.find("_recovered_") != std::string::npos) out.push_back(e.path().string());
    }
    return out;
  };
  reset(c, "same");
  const std::string before = read_file(inbox);
  long steps = 0;
  ASSERT_EQ(run_killing(c, "same", 0, &steps), 0);
  ASSERT_EQ(recovered_folders().size(), 1u);
  const std::string result = read_file(recovered_folders()[0]);
  ASSERT_FALSE(result.empty()) << "the store has no deleted messages to recover";
  ASSERT_GT(steps, 3);
  for (const long k : kill_points(steps)) {
    SCOPED_TRACE("killed before file operation " + std::to_string(k) + " of " + std::to_string(steps));
    reset(c, "same");
    ASSERT_EQ(run_killing(c, "same", k), killed);
    EXPECT_EQ(read_file(inbox), before);
    for (const std::string& f : recovered_folders()) {
      const std::string now = read_file(f);
      EXPECT_TRUE(now == result) << f << " holds " << now.size() << " bytes of the recovery's " << result.size();
    }
    std::vector<std::string> next = global("same");
    next.push_back("cleanup-mozmsgs");
    ASSERT_EQ(run_cli(next).exit_code, 0);
    EXPECT_TRUE(partial_files(lf).empty());
  }
}

}  // namespace
}  // namespace quorvane
