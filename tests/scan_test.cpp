// The scan driver: per-folder statistics, totals, the main progress bar,
// cancellation between and inside folders, and agreement with the
// generator's manifest on a realistic store.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "mailbox/ops/scan.h"
#include "support/test_support.h"
#include "tools/make_store/store_maker.h"

namespace quorvane {
namespace {

using testing::lines;
using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Builds one mbox message of 11 + 4 × attachments lines. It has a separator, a status line, a From
// line and a Date of "d-" plus the sender, then a multipart/mixed body with boundary b. The body
// holds one text/plain part and `attachments` parts named f0, f1 and so on, closed by "--b--". The
// sender doubles as the Date value, which is how the expected "Deleted: Date:d-b, From:b" lines
// identify messages.
std::string message(const std::string& from, const std::string& status, int attachments) {
  std::vector<std::string> text = {"From - Mon Jan 01 00:00:00 2024",
                                   "X-Mozilla-Status: " + status,
                                   "From: " + from,
                                   "Date: d-" + from,
                                   "Content-Type: multipart/mixed; boundary=\"b\"",
                                   "",
                                   "--b",
                                   "Content-Type: text/plain",
                                   "",
                                   "hi"};
  for (int i = 0; i < attachments; ++i)
    text.insert(text.end(), {"--b", "Content-Disposition: attachment; filename=f" + std::to_string(i), "", "AAAA"});
  text.push_back("--b--");
  return lines(text);
}

// A root with folders A, A/B, A/B/C, D, each with two live messages.
class small_tree {
 public:
  // The root record gets no file of its own. Each other folder gets a file under the .sbd
  // directory of its parent, so the tree on disk mirrors A, A/B, A/B/C and D. Tests index folders
  // in the order added: 0 root, 1 A, 2 B, 3 C, 4 D.
  small_tree() {
    root = add(nullptr, "Local Folders", env.dir());
    mbox_folder* a = add(root, "A", env.path("A"));
    mbox_folder* b = add(a, "B", env.path("A.sbd/B"));
    add(b, "C", env.path("A.sbd/B.sbd/C"));
    add(root, "D", env.path("D"));
  }
  mbox_folder* add(mbox_folder* parent, const std::string& name, const std::string& path) {
    // Every non-root folder holds two live messages with status 0001, the second with one
    // attachment. So each folder reports 2 messages and 1 attachment, and the whole tree holds 8
    // messages.
    if (parent != nullptr) write_file(path, message(name + "1", "0001", 0) + message(name + "2", "0001", 1));
    // Records are held by unique_ptr, so the raw pointers returned here and passed on as parents
    // stay valid when the vector reallocates.
    folders.push_back(std::make_unique<mbox_folder>(parent, name, path));
    add_to_ancestors(parent, folders.back().get());
    return folders.back().get();
  }
  // env is declared first, so it is built before, and destroyed after, the folder records that
  // name paths inside its directory.
  scoped_test_env env;
  std::vector<std::unique_ptr<mbox_folder>> folders;
  mbox_folder* root = nullptr;
};

TEST(ScanFolders, StatisticsOfOneFolder) {
  scoped_test_env env;
  // Statuses 0009 and 0008 make messages b and d deleted; the others use 0001 and stay live.
  write_file(env.path("Inbox"), message("a", "0001", 1) + message("b", "0009", 1) + message("c", "0001", 2) +
                                    message("d", "0008", 0) + message("e", "0001", 0));
  mbox_folder inbox(nullptr, "Inbox", env.path("Inbox"));
  recording_reporter log;
  run_context ctx(log);
  scan_folders(ctx, inbox, true);
  // Every part also logs the incomplete-headers warning; left out here.
  std::vector<std::string> logged;
  for (const auto& l : log.full_log())
    if (l != "Warning: message headers incomplete!") logged.push_back(l);
  // Only live messages count toward attachments: a has 1, c has 2 and e has 0, giving 3, while b's
  // attachment is left out. The closing total still counts all 5 messages.
  EXPECT_EQ(logged, (std::vector<std::string>{
                        "Scanning [Inbox]...",
                        "Deleted: Date:d-b, From:b",
                        "Deleted: Date:d-d, From:d",
                        "[Inbox] contains 3 messages + 2 deleted messages. Number of attachments: 3",
                        "Completed",
                        "Scanned 1 folders, 5 messages",
                    }));
  // deleted holds pointers into messages in file order, so b and d are the second and fourth
  // records.
  ASSERT_EQ(inbox.deleted.size(), 2u);
  EXPECT_EQ(inbox.deleted[0], inbox.messages[1].get());
  EXPECT_EQ(inbox.deleted[1], inbox.messages[3].get());
  // The scanning and completion lines go to the first label and the run total to the second; the
  // statistics and deleted lines appear only in the full log.
  EXPECT_EQ(log.label1, (std::vector<std::string>{"Scanning [Inbox]...", "Completed"}));
  EXPECT_EQ(log.label2, (std::vector<std::string>{"Scanned 1 folders, 5 messages"}));
}

TEST(ScanFolders, RootWithoutRecursionScansNothing) {
  small_tree t;
  recording_reporter log;
  run_context ctx(log);
  // Without recursion only the root record is scanned. It has no file, so the run ends with one
  // folder and no messages, no statistics line, no main bar movement and no records in A.
  scan_folders(ctx, *t.root, false);
  EXPECT_EQ(log.full_log(),
            (std::vector<std::string>{"Scanning [Local Folders]...", "Completed", "Scanned 1 folders, 0 messages"}));
  EXPECT_TRUE(log.main_bar.empty());
  EXPECT_TRUE(t.folders[1]->messages.empty());
}

TEST(ScanFolders, RecursionMovesTheMainBarAndCountsEveryFolder) {
  small_tree t;
  recording_reporter log;
  run_context ctx(log);
  scan_folders(ctx, *t.root, true);
  // The four subfolders below the root each move the main bar by a quarter, 100 / 4 = 25; the root
  // counts as the fifth folder in the total but moves no bar.
  EXPECT_EQ(log.main_bar, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_TRUE(log.has_line("Scanned 5 folders, 8 messages"));
  EXPECT_TRUE(log.has_line("[C] contains 2 messages + 0 deleted messages. Number of attachments: 1"));
  EXPECT_EQ(log.full_log().back(), "Scanned 5 folders, 8 messages");
}

// Cancels when a given line has been recorded for the n-th time.
class cancel_on_nth_line : public recording_reporter {
 public:
  // n is how many matching lines are let through; the cancel fires on the n-th.
  cancel_on_nth_line(std::string line, int n) : line_(std::move(line)), left_(n) {}

 protected:
  void line_recorded(const std::string& line) override {
    // The decrement runs only for matching lines, because && stops at a mismatch. Once left_
    // passes zero it goes negative, so the cancel is set just once.
    if (line == line_ && --left_ == 0) set_progress_state(PROGRESS_CANCELLED);
  }

 private:
  std::string line_;
  int left_;
};

TEST(ScanFolders, CancelInsideTheSecondDescendantStopsTheWalk) {
  small_tree t;
  // A logs one warning per part: 2 + 3. The sixth comes from B's first message.
  const std::string warning = "Warning: message headers incomplete!";
  cancel_on_nth_line log(warning, 6);
  run_context ctx(log);
  // After the cancel in B, B still reports what it read and the main bar still reaches 50 for it,
  // while C is never opened.
  scan_folders(ctx, *t.root, true);
  const std::vector<std::string> expected = {
      "Scanning [Local Folders]...",
      warning,
      warning,
      warning,
      warning,
      warning,
      "[A] contains 2 messages + 0 deleted messages. Number of attachments: 1",
      warning,
      warning,  // B's first message, closed at the second's separator line
      warning,  // the second, closed with the lines read to decide on its separator
      "Canceled",
      "[B] contains 2 messages + 0 deleted messages. Number of attachments: 0",
      "Cancelled",
      "Scanned 2 folders, 2 messages",
  };
  EXPECT_EQ(log.full_log(), expected);
  EXPECT_EQ(log.main_bar, (std::vector<int>{25, 50}));
  // B's second message is closed early with the 3 lines read when the cancel was seen, and B is
  // not marked scanned.
  EXPECT_EQ(t.folders[2]->messages.back()->linecount, 3);
  EXPECT_FALSE(t.folders[2]->scanned);
  EXPECT_TRUE(t.folders[3]->messages.empty());  // C was never started
}

TEST(ScanFolders, CancelInTheFirstFolderStartsNoSubfolder) {
  small_tree t;
  // Cancels at the first part warning, inside A's first message, before any subfolder starts.
  cancel_on_nth_line log("Warning: message headers incomplete!", 1);
  run_context ctx(log);
  mbox_folder& a = *t.folders[1];  // A, with B and C below it
  scan_folders(ctx, a, true);
  // No subfolder was reached, so the main bar never moved and B holds no records.
  EXPECT_TRUE(log.main_bar.empty());
  EXPECT_TRUE(t.folders[2]->messages.empty());
  EXPECT_FALSE(log.has_line("[B] contains 0 messages + 0 deleted messages. Number of attachments: 0"));
  const auto& l = log.full_log();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[l.size() - 2], "Cancelled");
  // The closing total counts only what was recorded of A before the cancel, so the expected count
  // is read back from A's records.
  EXPECT_EQ(l.back(), strf("Scanned 1 folders, %d messages", static_cast<int>(a.messages.size())));
}

// The scan agrees, message by message, with what the generator says it
// wrote, for each kind of line end: odd messages, text before the first
// separator and a last line without a line end included.
TEST(ScanFolders, AgreesWithTheGeneratorManifest) {
  // (A file with CR alone is one line to Thunderbird, and so to the scan.)
  for (const char* eol : {"lf", "crlf"}) {
    SCOPED_TRACE(eol);
    // Each line-end style runs in its own temporary directory.
    scoped_test_env env;
    const std::string box = env.path("Inbox");
    const std::string manifest_file = env.path("manifest.tsv");
    // Paths are wrapped in single quotes for the shell. The generator writes the store and a
    // manifest giving each message's line range, deleted flag, message id and attachments.
    const std::string cmd = std::string("'") + QUORVANE_MAKE_STORE + "' -q --size 4M --seed 7 --odd-ratio 0.1 --eol " +
                            eol + " --manifest '" + manifest_file + "' '" + box + "'";
    // A nonzero exit status from the generator stops this pass before any comparison.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Opened in binary mode so no line-end translation touches the manifest.
    std::ifstream in(manifest_file, std::ios::binary);
    const store_maker::manifest m = store_maker::read_manifest(in);
    ASSERT_EQ(m.folders.size(), 1u);
    const store_maker::folder_entry& want = m.folders[0];
    // The fixture holds what the comparison is for.
    EXPECT_GT(want.preamble_lines, 0);
    EXPECT_FALSE(want.final_line_end);
    EXPECT_GT(m.deleted(), 0u);
    EXPECT_TRUE(std::any_of(want.messages.begin(), want.messages.end(), [](const auto& e) { return !e.odd.empty(); }));
    EXPECT_TRUE(
        std::any_of(want.messages.begin(), want.messages.end(), [](const auto& e) { return e.kind == "nested"; }));

    mbox_folder inbox(nullptr, "Inbox", box);
    recording_reporter log;
    run_context ctx(log);
    scan_folders(ctx, inbox, false);
    // The folder's line count includes the preamble lines before the first separator.
    EXPECT_EQ(inbox.linecount, want.lines);
    ASSERT_EQ(inbox.messages.size(), want.messages.size());
    long live_attachments = 0;
    // Records are compared by position, so the scan must produce messages in the manifest's order.
    for (std::size_t i = 0; i < want.messages.size(); ++i) {
      const store_maker::message_entry& w = want.messages[i];
      const mbox_message& got = *inbox.messages[i];
      SCOPED_TRACE(::testing::Message() << "message " << w.index << " (" << w.kind << " " << w.odd << ")");
      EXPECT_EQ(got.start_line, w.start);
      EXPECT_EQ(got.endline, w.end);
      EXPECT_EQ(is_deleted(got), w.deleted);
      EXPECT_EQ(got.message_id, w.message_id);
      ASSERT_EQ(got.attachments.size(), w.attachments.size());
      for (std::size_t k = 0; k < w.attachments.size(); ++k) {
        EXPECT_EQ(got.attachments[k]->filename, w.attachments[k].name);
        EXPECT_EQ(got.attachments[k]->contentstart, w.attachments[k].content_start);
        EXPECT_EQ(got.attachments[k]->contentend, w.attachments[k].content_end);
      }
      // Only attachments of live messages enter the statistics line, as in the single-folder test.
      if (!w.deleted) live_attachments += static_cast<long>(w.attachments.size());
    }
    // The statistics line reports live messages (total minus deleted) and deleted ones separately,
    // while the closing total counts both.
    const long messages = static_cast<long>(m.messages()), deleted = static_cast<long>(m.deleted());
    EXPECT_TRUE(log.has_line(strf("[Inbox] contains %ld messages + %ld deleted messages. Number of attachments: %ld",
                                  messages - deleted, deleted, live_attachments)))
        << log.text();
    EXPECT_TRUE(log.has_line(strf("Scanned 1 folders, %ld messages", messages)));
  }
}

}  // namespace
}  // namespace quorvane
