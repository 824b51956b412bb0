// The split command killed (SIGKILL, as a power cut or the out-of-memory
// killer would) before each file operation in turn, in each backup mode.
// Whatever the moment, once the next run that changes the store has
// started, the folder and the folders beside it hold the folder's messages
// exactly once each, byte for byte: as they were, or as an undisturbed
// split leaves them; and a split run then completes as it would have.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mailbox/run/platform.h"
#include "support/mbox_messages.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::list_names;
using testing::mbox_messages;
using testing::read_file;
using testing::run_cli;
using testing::run_program;

constexpr int killed = 128 + 9;

bool is_leftover(const std::string& name) { return name.find(".quorvane-new") != std::string::npos; }

struct split_kill_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  std::string inbox = lf + "/Inbox";
  std::string pristine = env.path("pristine");

  std::vector<std::string> command(const std::string& mode, const std::string& verb) const {
    std::vector<std::string> args{"--local-folders", lf,      "--backup-mode", mode,
                                  "--folder",        "Inbox", "--no-progress", verb};
    if (verb == "split") args.insert(args.end(), {"--max-size", "40K"});
    return args;
  }

  void reset() {
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(platform::data_dir());
    std::filesystem::remove_all(platform::temp_dir());
    std::filesystem::create_directories(lf);
    std::filesystem::create_directories(platform::temp_dir());
    std::filesystem::copy_file(pristine, inbox);
  }

  int run_killing(const std::string& mode, long kill_before, long* calls = nullptr) {
    const std::string count_file = env.path("calls");
    ::setenv("QUORVANE_KILL_BEFORE", std::to_string(kill_before).c_str(), 1);
    ::setenv("QUORVANE_COUNT_TO", count_file.c_str(), 1);
    const auto r = run_program(QUORVANE_KILLING_CLI, command(mode, "split"));
    ::unsetenv("QUORVANE_KILL_BEFORE");
    ::unsetenv("QUORVANE_COUNT_TO");
    if (calls != nullptr) *calls = std::atol(read_file(count_file).c_str());
    return r.exit_code;
  }

  // The folder files beside the store's top ("Inbox", "Inbox 2", ...) in
  // the order of their numbers, with their text.
  std::map<int, std::string> folder_files() {
    std::map<int, std::string> out;
    for (const std::string& name : list_names(lf)) {
      if (name == "Inbox")
        out[1] = read_file(lf + "/" + name);
      else if (name.rfind("Inbox ", 0) == 0 && name.find('.') == std::string::npos)
        out[std::stoi(name.substr(6))] = read_file(lf + "/" + name);
    }
    return out;
  }

  static std::vector<std::string> messages_of(const std::map<int, std::string>& files) {
    std::vector<std::string> out;
    for (const auto& [n, text] : files) {
      const std::vector<std::string> in_file = mbox_messages(text);
      out.insert(out.end(), in_file.begin(), in_file.end());
    }
    return out;
  }
};

TEST_F(split_kill_fixture, KilledAtAnyStepEveryMessageIsOnceInPlaceAfterTheNextRun) {
  const std::string make = std::string("'") + QUORVANE_MAKE_STORE +
                           "' --size 120K --eol lf --deleted-ratio 0.2 --attach-ratio 0.2 --odd-ratio 0 --seed 13 "
                           "-q '" +
                           pristine + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::vector<std::string> messages = mbox_messages(read_file(pristine));

  for (const std::string mode : {"temp", "same", "none"}) {
    SCOPED_TRACE("backup mode " + mode);
    reset();
    const std::map<int, std::string> before = folder_files();
    long steps = 0;
    ASSERT_EQ(run_killing(mode, 0, &steps), 0);
    const std::map<int, std::string> result = folder_files();
    ASSERT_GE(result.size(), 3u) << "the split made no folders to interrupt";
    ASSERT_EQ(messages_of(result), messages);
    std::printf("split, backup mode %s: %ld file operations\n", mode.c_str(), steps);

    // Every step where the new folders are written, renamed in and
    // recorded and the folder rewritten (the last hundred); every third one
    // of the scan and the keeping of the original before them.
    for (long k = 1; k <= steps; ++k) {
      if (k <= steps - 100 && k % 3 != 0) continue;
      SCOPED_TRACE("killed before file operation " + std::to_string(k) + " of " + std::to_string(steps));
      reset();
      ASSERT_EQ(run_killing(mode, k), killed);
      // Killed, the folder's own name holds a whole file at every instant.
      const std::string now = read_file(inbox);
      ASSERT_TRUE(now == before.at(1) || now == result.at(1)) << now.size() << " bytes";

      // The next run that changes the store finishes or takes back the split.
      const auto tidy = run_cli(command(mode, "cleanup-mozmsgs"));
      ASSERT_EQ(tidy.exit_code, 0) << tidy.out << tidy.err;
      for (const std::string& name : list_names(lf)) EXPECT_FALSE(is_leftover(name)) << name;
      const std::map<int, std::string> after = folder_files();
      EXPECT_TRUE(after == before || after == result) << tidy.out;
      EXPECT_EQ(messages_of(after), messages) << tidy.out;

      if (after != before) continue;
      // Taken back, nothing is left in the way: a split now ends as an
      // undisturbed one.
      const auto again = run_cli(command(mode, "split"));
      ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
      EXPECT_EQ(folder_files(), result) << again.out;
    }
  }
}

}  // namespace
}  // namespace quorvane
