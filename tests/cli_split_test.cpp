// The split command of quorvane-cli: a folder file larger than the limit is
// cut between messages into the folder and new folders beside it, every
// message kept byte for byte (its status lines too) and once, none of the
// files over the limit but for a message larger than it on its own;
// restore takes the whole split back.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "mailbox/run/platform.h"
#include "support/mbox_messages.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::list_names;
using testing::mbox_messages;
using testing::read_file;
using testing::run_cli;
using testing::write_file;

// A message of about `lines` x 40 bytes.
std::string message(const std::string& tag, int lines, const std::string& status = "0001") {
  std::string m = "From - Tue Mar  5 14:07:09 2024\nX-Mozilla-Status: " + status +
                  "\nX-Mozilla-Status2: 00010000\nX-Mozilla-Keys: $label1\nFrom: " + tag +
                  "@example.org\nDate: Tue, 5 Mar 2024 14:07:09 +0000\nTo: you@example.org\nMessage-ID: <" + tag +
                  "@example.org>\nSubject: about " + tag + "\n\n";
  for (int k = 0; k < lines; ++k) m += tag + " body line, padded out to forty bytes\n";
  return m + "\n";
}

struct split_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");

  testing::cli_result cli(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", lf, "--no-progress"});
    return run_cli(args);
  }
  // The folder files named "<base>" or "<base> N" in `dir`, in the order of N.
  std::vector<std::string> pieces(const std::string& dir, const std::string& base) {
    std::map<int, std::string> found;
    for (const std::string& name : list_names(dir)) {
      if (name == base)
        found[1] = name;
      else if (name.rfind(base + " ", 0) == 0 && name.find('.') == std::string::npos)
        found[std::stoi(name.substr(base.size() + 1))] = name;
    }
    std::vector<std::string> out;
    for (const auto& [n, name] : found) out.push_back(name);
    return out;
  }
};

// Generated folders of either line end, in each backup mode: the messages of
// the pieces, read in name order, are the folder's messages in file order,
// each whole; no piece is over the limit unless it holds one message larger
// than it; restore puts the folder back byte for byte and the new folders go.
TEST_F(split_fixture, EveryMessageLandsOnceWholeAndNoPieceIsOverTheLimit) {
  const struct {
    const char* eol;
    const char* size;
    int seed;
    const char* limit;
    std::uint64_t limit_bytes;
    const char* mode;
  } rows[] = {
      {"lf", "200K", 3, "40K", 40 << 10, "temp"},
      {"crlf", "200K", 5, "64K", 64 << 10, "same"},
      {"lf", "120K", 7, "0.05M", 52428, "none"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.eol) + " " + r.limit + " " + r.mode);
    // A store of its own each time, and a journal that numbers from 1.
    std::filesystem::remove_all(lf);
    std::filesystem::remove_all(platform::data_dir());
    std::filesystem::create_directories(lf);
    const std::string inbox = lf + "/Inbox";
    const std::string command = std::string("'") + QUORVANE_MAKE_STORE + "' --size " + r.size + " --eol " + r.eol +
                                " --seed " + std::to_string(r.seed) + " --attach-ratio 0.3 --odd-ratio 0 -q '" + inbox +
                                "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string before = read_file(inbox);
    const std::vector<std::string> messages = mbox_messages(before);

    const auto run = cli({"--backup-mode", r.mode, "--folder", "Inbox", "split", "--max-size", r.limit});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    const std::vector<std::string> names = pieces(lf, "Inbox");
    ASSERT_GE(names.size(), 3u) << run.out;
    std::vector<std::string> after;
    for (const std::string& name : names) {
      const std::string text = read_file(lf + "/" + name);
      const std::vector<std::string> in_piece = mbox_messages(text);
      ASSERT_FALSE(in_piece.empty()) << name;
      if (in_piece.size() > 1) {
        EXPECT_LE(text.size(), r.limit_bytes) << name;
      }
      after.insert(after.end(), in_piece.begin(), in_piece.end());
    }
    EXPECT_EQ(after, messages);
    EXPECT_FALSE(std::filesystem::exists(lf + "/.Inbox 2.quorvane-new"));

    if (std::string(r.mode) == "none") continue;
    const auto undo = cli({"restore", "1"});
    ASSERT_EQ(undo.exit_code, 0) << undo.out << undo.err;
    EXPECT_EQ(read_file(inbox), before);
    EXPECT_EQ(pieces(lf, "Inbox"), std::vector<std::string>{"Inbox"}) << undo.out;
  }
}

// Where the messages go, in small folders written here: the first ones keep
// the folder's name, a message larger than the limit has a file to itself,
// names already taken by a folder, an index or a subfolder directory are
// passed over, and a folder at or under the limit is left as it is.
TEST_F(split_fixture, CutsBetweenMessagesInFileOrderIntoFreeNames) {
  const struct {
    const char* label;
    std::vector<std::pair<std::string, int>> messages;         // tag, body lines (40 bytes each)
    std::vector<std::string> present;                          // files there before
    std::map<std::string, std::vector<std::string>> expected;  // file: its messages' tags
    const char* log;
  } rows[] = {
      {"in order",
       {{"a", 50}, {"b", 50}, {"c", 50}, {"d", 50}, {"e", 50}},
       {},
       {{"Inbox", {"a", "b"}}, {"Inbox 2", {"c", "d"}}, {"Inbox 3", {"e"}}},
       "Splitting [Inbox] into [Inbox] (2), [Inbox 2] (2), [Inbox 3] (1)"},
      {"one message over the limit",
       {{"a", 40}, {"big", 200}, {"c", 40}, {"d", 40}},
       {},
       {{"Inbox", {"a"}}, {"Inbox 2", {"big"}}, {"Inbox 3", {"c", "d"}}},
       "is larger than 5,120 bytes: it is in [Inbox 2] on its own"},
      {"names taken",
       {{"a", 70}, {"b", 70}, {"c", 70}},
       {"Inbox 2", "Inbox 3.msf", "Inbox 4.sbd/Sub"},
       {{"Inbox", {"a"}}, {"Inbox 2", {"other"}}, {"Inbox 5", {"b"}}, {"Inbox 6", {"c"}}},
       "Splitting [Inbox] into [Inbox] (1), [Inbox 5] (1), [Inbox 6] (1)"},
      {"under the limit",
       {{"a", 30}, {"b", 30}},
       {},
       {{"Inbox", {"a", "b"}}},
       "Folder [Inbox] is not over 5,120 bytes"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    std::filesystem::remove_all(lf);
    std::string text;
    for (const auto& [tag, lines] : r.messages) text += message(tag, lines);
    write_file(lf + "/Inbox", text);
    for (const std::string& p : r.present) write_file(lf + "/" + p, message("other", 1));
    const auto run = cli({"--folder", "Inbox", "split", "--max-size", "5K"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(r.log), std::string::npos) << run.out;
    for (const auto& [file, tags] : r.expected) {
      std::string want;
      for (const std::string& tag : tags)
        for (const auto& [t, lines] : r.messages)
          if (t == tag) want += message(t, lines);
      if (tags == std::vector<std::string>{"other"}) want = message("other", 1);
      EXPECT_EQ(read_file(lf + "/" + file), want) << file;
    }
    std::vector<std::string> names = pieces(lf, "Inbox");
    EXPECT_EQ(names.size(), r.expected.size());
  }
}

// --dry-run names each piece and changes nothing; with the folder below
// it, the run splits both and leaves the small one.
TEST_F(split_fixture, DryRunListsAndTheRunReachesTheFoldersBelow) {
  std::string big, small = message("s", 5);
  for (const char* tag : {"a", "b", "c"}) big += message(tag, 70);
  write_file(lf + "/Inbox", big);
  write_file(lf + "/Inbox.sbd/Work", big);
  write_file(lf + "/Inbox.sbd/Small", small);

  const auto dry = cli({"--folder", "Inbox", "split", "--max-size", "5K", "--dry-run"});
  ASSERT_EQ(dry.exit_code, 0) << dry.err;
  EXPECT_NE(dry.out.find("[Local Folders/Inbox] " + lf + "/Inbox: "), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("would be cut into 3 folders"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("  Inbox 3\tmessages 3-3\tat most "), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("[Local Folders/Inbox/Work] "), std::string::npos) << dry.out;
  EXPECT_EQ(pieces(lf, "Inbox"), std::vector<std::string>{"Inbox"});
  EXPECT_EQ(read_file(lf + "/Inbox"), big);

  const auto run = cli({"--folder", "Inbox", "split", "--max-size", "5K"});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(pieces(lf, "Inbox").size(), 3u);
  EXPECT_EQ(pieces(lf + "/Inbox.sbd", "Work"), (std::vector<std::string>{"Work", "Work 2", "Work 3"}));
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Small"), small);
  EXPECT_NE(run.out.find("Split 2 folders"), std::string::npos) << run.out;
}

TEST_F(split_fixture, RefusesALimitItCannotRead) {
  write_file(lf + "/Inbox", message("a", 1));
  for (const char* bad : {"", "3.5", "lots", "1K"}) {
    SCOPED_TRACE(bad);
    const auto run = cli({"split", "--max-size", bad});
    EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
    EXPECT_NE(run.err.find("--max-size"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace quorvane
