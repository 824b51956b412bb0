// Compaction: which lines survive, what the run reports, and what a
// cancel or a file changed behind our back leaves on disk.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "discovery/folder_tree.h"
#include "mailbox/io/line_reader.h"
#include "mailbox/ops/compact.h"
#include "mailbox/run/platform.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::write_file;

// One message: separator, optional status line, subject (and a second
// header without a status line: Thunderbird starts a message after another
// only where two header lines follow its "From " line), blank, body.
std::vector<std::string> message(const std::string& tag, const std::string& status, int body_lines = 1) {
  std::vector<std::string> out{"From - " + tag};
  if (!status.empty()) out.push_back("X-Mozilla-Status: " + status);
  out.push_back("Subject: " + tag);
  if (status.empty()) out.push_back("To: " + tag);
  out.push_back("");
  for (int i = 0; i < body_lines; ++i) out.push_back(tag + " body " + std::to_string(i));
  return out;
}

std::string mbox(const std::vector<std::vector<std::string>>& messages, const std::string& eol = "\n",
                 const std::string& preamble = "") {
  std::string out = preamble;
  for (const auto& m : messages) out += testing::lines(m, eol);
  return out;
}

// Cancels a few pumps after a given line was recorded, so the cancel lands
// in the middle of the copy rather than in the scan.
class cancel_after_line : public testing::recording_reporter {
 public:
  std::string trigger;
  int pumps_after = 3;

 protected:
  void line_recorded(const std::string& line) override {
    if (line.rfind(trigger, 0) == 0) armed_ = true;
  }
  void on_pump() override {
    testing::recording_reporter::on_pump();
    if (armed_ && --pumps_after <= 0) set_progress_state(PROGRESS_CANCELLED);
  }

 private:
  bool armed_ = false;
};

struct compact_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");

  void run(testing::recording_reporter& log, const std::string& folder = "", bool recursive = true,
           file_system& fs = file_system::real()) {
    run_context ctx(log, fs);
    ctx.journal_directory = platform::data_dir();
    ctx.temp_directory = env.path("tmp/");
    ctx.line_ends = line_ends;
    folder_tree tree = build_folder_tree(lf, log, fs);
    mbox_folder* f = find_folder(tree, folder);
    ASSERT_NE(f, nullptr);
    compact_folders(ctx, *f, recursive);
    errors = ctx.error_count;
  }
  int errors = -1;
  // CR LF output is what most of these tests compare with.
  line_end_mode line_ends = line_end_mode::crlf;
};

TEST_F(compact_fixture, KeepsLiveMessagesOnlyWithCrLf) {
  // LF in, CR LF out; text before the first separator goes; a message with
  // no status line is kept even between deleted ones; only lower-case hex
  // counts as deleted.
  const auto a = message("a", "0001"), b = message("b", "0009", 3), c = message("c", ""), d = message("d", "0008"),
             e = message("e", "000B"), f = message("f", "0001  ", 2);
  write_file(lf + "/Inbox", mbox({a, b, c, d, e, f}, "\n", "stray line\n\n"));
  testing::recording_reporter log;
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), mbox({a, c, e, f}, "\r\n"));
  EXPECT_TRUE(log.has_line("Compacting [Inbox]"));
  EXPECT_TRUE(log.has_line("Folder [Inbox] contains 4 messages"));
  EXPECT_EQ(log.label2.back(), "Sucessfully compacted 1 folders");
  EXPECT_NE(std::find(log.label2.begin(), log.label2.end(), "Compacted 4 messages in [Inbox]"), log.label2.end());
  EXPECT_NE(std::find(log.label2.begin(), log.label2.end(), "Compacting message 4/4"), log.label2.end());
  EXPECT_TRUE(log.has_line("Completed"));
  EXPECT_EQ(errors, 0);
  // The original waits in the temporary directory, and the run ends by saying so.
  const auto copies = testing::list_names(env.path("tmp"));
  ASSERT_EQ(copies.size(), 1u);
  const auto& lines = log.full_log();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"0 Errors!", "Original of [Inbox] kept as " + env.path("tmp/") + copies[0],
                                      "To put an original back: File > Kept originals..., or quorvane-cli originals "
                                      "and restore N"}));
  EXPECT_EQ(copies[0].rfind("Inbox_beforecompact_", 0), 0u);
  EXPECT_EQ(read_file(env.path("tmp/") + copies[0]), mbox({a, b, c, d, e, f}, "\n", "stray line\n\n"));
}

TEST_F(compact_fixture, LinesLongerThanTheReaderHoldsAreCopiedByteForByte) {
  // Every byte value but the line ends, so that a shifted or dropped piece
  // shows; the last line of the folder is long and has no line end.
  std::string huge;
  for (std::size_t i = 0; huge.size() < 3 * line_reader::default_max_line + 101; ++i) {
    const char c = static_cast<char>(i * 7 % 256);
    if (c != '\r' && c != '\n') huge += c;
  }
  auto a = message("a", "0001", 2), b = message("b", "0009"), c = message("c", "0001");
  a.insert(a.begin() + 4, huge);
  b.push_back(huge);
  c.push_back(huge);
  // A folder per line end: the kept originals of one second must not meet.
  for (const std::string name : {"Lf", "Crlf"}) {
    SCOPED_TRACE(name);
    const std::string eol = name == "Lf" ? "\n" : "\r\n";
    std::string text = mbox({a, b, c}, eol);
    text.resize(text.size() - eol.size());
    write_file(lf + "/" + name, text);
    testing::recording_reporter log;
    run(log, name);
    EXPECT_EQ(errors, 0);
    EXPECT_TRUE(read_file(lf + "/" + name) == mbox({a, c}, "\r\n"));
  }
}

TEST_F(compact_fixture, NothingToDropLeavesFileAlone) {
  const std::string text = mbox({message("a", "0001"), message("b", "")}, "\n", "preamble\n");
  write_file(lf + "/Inbox", text);
  write_file(lf + "/Inbox.msf", "index");
  testing::recording_reporter log;
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), text);
  EXPECT_EQ(read_file(lf + "/Inbox.msf"), "index");
  EXPECT_TRUE(log.has_line("Folder [Inbox] does not need compacting!"));
  EXPECT_TRUE(log.has_line("Nothing compacted"));
  EXPECT_EQ(testing::list_names(env.path("tmp")), std::vector<std::string>{});
}

TEST_F(compact_fixture, AllDroppedGivesEmptyFileAndCounts) {
  write_file(lf + "/Trash", mbox({message("a", "0009"), message("b", "000f")}));
  testing::recording_reporter log;
  run(log, "Trash");
  EXPECT_EQ(read_file(lf + "/Trash"), "");
  EXPECT_NE(std::find(log.label2.begin(), log.label2.end(), "Compacted 0 messages in [Trash]"), log.label2.end());
  EXPECT_TRUE(log.has_line("Sucessfully compacted 1 folders"));
}

TEST_F(compact_fixture, RecursionCountsCompactedFolders) {
  struct row {
    bool deleted_in_b;
    const char* summary;
  };
  for (const row& r : {row{true, "Sucessfully compacted 1 folders"}, row{false, "Nothing compacted"}}) {
    SCOPED_TRACE(r.summary);
    write_file(lf + "/Inbox", mbox({message("i", "0001")}));
    write_file(lf + "/Inbox.sbd/A", mbox({message("a", "0001")}));
    write_file(lf + "/Inbox.sbd/B", mbox({message("b1", "0001"), message("b2", r.deleted_in_b ? "0009" : "0001")}));
    write_file(lf + "/Inbox.sbd/B.sbd/C", mbox({message("c", "")}));
    testing::recording_reporter log;
    run(log, "Inbox");
    EXPECT_TRUE(log.has_line(r.summary));
    EXPECT_EQ(read_file(lf + "/Inbox.sbd/B"), r.deleted_in_b ? mbox({message("b1", "0001")}, "\r\n")
                                                             : mbox({message("b1", "0001"), message("b2", "0001")}));
    EXPECT_TRUE(log.has_line("Compacting [C]"));
    EXPECT_EQ(log.main_bar.back(), 100);
    std::filesystem::remove_all(env.path("tmp"));
    std::filesystem::create_directories(env.path("tmp"));
  }
}

TEST_F(compact_fixture, CancelDuringCopyRestoresFolderAndStops) {
  std::vector<std::vector<std::string>> many;
  for (int i = 0; i < 300; ++i) many.push_back(message("m" + std::to_string(i), i % 3 ? "0001" : "0009", 5));
  const std::string text = mbox(many);
  write_file(lf + "/Inbox", text);
  write_file(lf + "/Inbox.msf", "index");
  write_file(lf + "/Inbox.sbd/Sub", mbox({message("s", "0009"), message("t", "0001")}));
  cancel_after_line log;
  log.trigger = "Backing up ";
  log.pumps_after = 20;
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), text);
  EXPECT_EQ(read_file(lf + "/Inbox.msf"), "index");
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Sub"), mbox({message("s", "0009"), message("t", "0001")}));
  EXPECT_NE(log.text().find("Reverting "), std::string::npos);
  EXPECT_FALSE(log.has_line("Compacting [Sub]"));
  EXPECT_EQ(testing::list_names(env.path("tmp")), std::vector<std::string>{});
  const auto& l = log.full_log();
  ASSERT_GE(l.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
            (std::vector<std::string>{"Cancelled", "Nothing compacted", "0 Errors!"}));
}

TEST_F(compact_fixture, CancelAfterAFolderWasRewrittenCountsAndNamesIt) {
  // The cancel comes once Inbox's new file is in place: Inbox stays
  // compacted and the run says so; Sub is never started.
  const std::string sub = mbox({message("s", "0009"), message("t", "0001")});
  write_file(lf + "/Inbox", mbox({message("a", "0009"), message("b", "0001")}));
  write_file(lf + "/Inbox.msf", "index");
  write_file(lf + "/Inbox.sbd/Sub", sub);
  testing::recording_reporter log;
  log.cancel_on_line = "Deleting " + lf + "/Inbox.msf";
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), mbox({message("b", "0001")}, "\r\n"));
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Sub"), sub);
  EXPECT_NE(std::find(log.label2.begin(), log.label2.end(), "Compacted 1 messages in [Inbox]"), log.label2.end());
  const auto copies = testing::list_names(env.path("tmp"));
  ASSERT_EQ(copies.size(), 1u);
  const auto& l = log.full_log();
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 6, l.end() - 1),
            (std::vector<std::string>{"Cancelled", "Sucessfully compacted 1 folders",
                                      "Changed before the cancel took effect: [Inbox]", "0 Errors!",
                                      "Original of [Inbox] kept as " + env.path("tmp/") + copies[0]}));
}

TEST_F(compact_fixture, OnlyTheFirstStatusLineOfTheHeaderCounts) {
  // As Thunderbird reads it: a later status line, in the header or the
  // body, neither deletes nor brings back a message.
  std::vector<std::string> live = message("live", "0001"), gone = message("gone", "0009");
  live.insert(live.begin() + 2, "X-Mozilla-Status: 0009");
  gone.insert(gone.begin() + 2, "X-Mozilla-Status: 0001");
  live.push_back("X-Mozilla-Status: 0009");
  write_file(lf + "/Inbox", mbox({live, gone}));
  testing::recording_reporter log;
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), mbox({live}, "\r\n"));
}

TEST_F(compact_fixture, CancelDuringScanSkipsCompaction) {
  const std::string text = mbox({message("a", "0009", 50), message("b", "0001", 50)});
  write_file(lf + "/Inbox", text);
  testing::recording_reporter log;
  log.cancel_after_pumps = 10;
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), text);
  EXPECT_TRUE(log.label1.empty() || log.label1.back() != "Compacting [Inbox]...");
  EXPECT_FALSE(log.has_line("Compacting [Inbox]"));
  const auto& l = log.full_log();
  EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
            (std::vector<std::string>{"Cancelled", "Nothing compacted", "0 Errors!"}));
}

// Appends to a folder file when a given line is recorded: Thunderbird
// delivering mail while the run is under way.
class appending_reporter : public testing::recording_reporter {
 public:
  std::string trigger, file;

 protected:
  void line_recorded(const std::string& line) override {
    if (line == trigger) {
      std::string text = read_file(file);
      write_file(file, text + "From - new\nSubject: late\n\nhello\n");
    }
  }
};

TEST_F(compact_fixture, FolderChangedSinceScanIsNotRewritten) {
  const std::string inbox = mbox({message("a", "0009"), message("b", "0001")});
  write_file(lf + "/Inbox", inbox);
  write_file(lf + "/Inbox.sbd/Sub", mbox({message("s", "0009"), message("t", "0001")}));
  appending_reporter log;
  log.trigger = "Folder [Inbox] contains 1 messages";
  log.file = lf + "/Inbox";
  run(log, "Inbox");
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox + "From - new\nSubject: late\n\nhello\n");
  EXPECT_TRUE(log.has_line("ERROR: " + lf + "/Inbox has changed since it was scanned; it is left as it is"));
  // The run goes on with the next folder.
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Sub"), mbox({message("t", "0001")}, "\r\n"));
  EXPECT_TRUE(log.has_line("Sucessfully compacted 1 folders"));
  EXPECT_TRUE(log.has_line("1 Errors!"));
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace quorvane
