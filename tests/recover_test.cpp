// Recovery of deleted messages into a new folder beside the original.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "discovery/folder_tree.h"
#include "mailbox/io/line_reader.h"
#include "mailbox/ops/recover.h"
#include "mailbox/rewrite/safe_rewrite.h"
#include "support/failing_file_system.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::write_file;

// Builds one message as lines without line ends: separator, status line with the given flags, a
// fixed second status line, headers from the tag, a blank line and a one-line body. Index 1 is
// always the status line, which tests overwrite to build the expected recovered copy.
std::vector<std::string> message(const std::string& tag, const std::string& status) {
  return {"From - " + tag,
          "X-Mozilla-Status: " + status,
          "X-Mozilla-Status2: 00000000",
          "Subject: " + tag,
          "From: " + tag + "@example.org",
          "Date: Tue, 5 Mar 2024 14:07:09 +0000",
          "",
          tag + " body"};
}

// Expected outputs pass "\r\n" here because the fixture asks the run for CR LF line ends.
std::string mbox(const std::vector<std::vector<std::string>>& messages, const std::string& eol = "\n") {
  std::string out;
  for (const auto& m : messages) out += testing::lines(m, eol);
  return out;
}

// Each test writes folders under lf. run() then builds the tree, finds the named folder and
// recovers it with a scripted chooser, a fixed clock and CR LF output. Results are read back from
// disk and from the recording log.
struct recover_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("lf");
  // Fixed time fed to ctx.clock, so the stamp in the recovered folder's name is known before the
  // run and recovered() can name the file.
  std::time_t when = 1614834367;
  std::string stamp = time_stamp(when);
  // Set from ctx.error_count() only at the end of run(); an ASSERT failure inside run() returns
  // before that and leaves -1.
  int errors = -1;
  std::vector<std::string> offered;  // folder paths of the offered rows
  // CR LF output is what most of these tests compare with.
  line_end_mode line_ends = line_end_mode::crlf;

  // Ticks the rows whose position (1-based) is in `picks`; empty = all.
  void run(testing::recording_reporter& log, const std::string& folder, std::vector<int> picks = {},
           bool cancel = false, file_system& fs = file_system::real()) {
    run_context ctx(log, fs);
    ctx.clock = [this] { return when; };
    ctx.line_ends = line_ends;
    testing::scripted_chooser chooser(log, [&](select_mode, std::vector<selection_row>& rows) {
      // Each offered row is recorded by its message's folder before ticking. Row i is ticked when
      // i+1 is in picks: {1, 3} ticks rows 0 and 2, and 7 with one row ticks nothing.
      for (std::size_t i = 0; i < rows.size(); ++i) {
        offered.push_back(folder_path(*rows[i].message->folder));
        rows[i].ticked = picks.empty() || std::count(picks.begin(), picks.end(), static_cast<int>(i + 1)) > 0;
      }
      // Returning false is what makes the run log Cancelled in the dialog-cancelled case.
      return !cancel;
    });
    ctx.choices = &chooser;
    // The tree is built through the same fs, so a failing_file_system also sees the scan's reads.
    folder_tree tree = build_folder_tree(lf, log, fs);
    mbox_folder* f = find_folder(tree, folder);
    ASSERT_NE(f, nullptr);
    recover_folders(ctx, *f, true);
    errors = ctx.error_count();
  }
  // For lf/Inbox this gives lf/Inbox.sbd/Inbox_recovered_<stamp>: the file's last path part,
  // inside its own .sbd directory.
  std::string recovered(const std::string& folder_file) const {
    return folder_file + ".sbd/" + file_name_part(folder_file) + "_recovered_" + stamp;
  }
};

TEST_F(recover_fixture, StatusRuleClearsOnlyTheDeletedFlag) {
  struct row {
    const char* status;
    const char* rebuilt;
  };
  // Each rebuilt value is the status with only the 8 bit of its fourth digit cleared: 9→1, b→3,
  // 8→0, f→7, d→5.
  const row table[] = {{"0009", "0001"}, {"000b", "0003"}, {"0008", "0000"}, {"000f", "0007"}, {"000d", "0005"}};
  for (const row& r : table) {
    SCOPED_TRACE(r.status);
    // Only the status line Thunderbird reads, the first of the header
    // block, is rebuilt (odd spacing goes); a second one in the header and
    // a body line that looks like one are the message's text and stay.
    const std::vector<std::string> m{"From - x",
                                     std::string("X-Mozilla-Status:   ") + r.status + "  ",
                                     "X-Mozilla-Status2: 00000000",
                                     std::string("X-Mozilla-Status: ") + r.status,
                                     "Subject: s",
                                     "",
                                     "X-Mozilla-Status: body text",
                                     "x-mozilla-status: lower case stays"};
    write_file(lf + "/Inbox", mbox({message("live", "0001"), m}));
    // Removes the previous row's recovered folder so rows do not see each other's output; only m
    // is deleted, so only m lands in the new file.
    std::filesystem::remove_all(lf + "/Inbox.sbd");
    testing::recording_reporter log;
    run(log, "Inbox");
    const std::string cleared = std::string("X-Mozilla-Status: ") + r.rebuilt;
    // The later status line in the header keeps r.status; only the first one is rebuilt.
    EXPECT_EQ(read_file(recovered(lf + "/Inbox")),
              mbox({{"From - x", cleared, "X-Mozilla-Status2: 00000000", std::string("X-Mozilla-Status: ") + r.status,
                     "Subject: s", "", "X-Mozilla-Status: body text", "x-mozilla-status: lower case stays"}},
                   "\r\n"));
  }
}

TEST_F(recover_fixture, BodyLinesThatLookLikeStatusLinesAreTheUsersText) {
  std::vector<std::string> m = message("a", "0009");
  // A body line that starts like a status line, and one with nothing after the colon, must come
  // out unchanged.
  m.push_back("X-Mozilla-Status: 1234 is what my client wrote");
  m.push_back("X-Mozilla-Status:");
  write_file(lf + "/Inbox", mbox({m}));
  testing::recording_reporter log;
  run(log, "Inbox");
  std::vector<std::string> expected = m;
  // Only index 1 changes, from 0009 to 0001.
  expected[1] = "X-Mozilla-Status: 0001";
  EXPECT_EQ(read_file(recovered(lf + "/Inbox")), mbox({expected}, "\r\n"));
}

// Cancels a few pumps after a line starting with `trigger` was recorded,
// so that the cancel lands inside the copy of a message.
class cancel_in_copy : public testing::recording_reporter {
 public:
  // Prefix of a recorded line that arms the countdown; rfind(trigger, 0) matches it only at the
  // line's start.
  std::string trigger;
  // Pumps to wait once armed: with 5, the fifth pump after the trigger line cancels.
  int pumps_after = 5;

 protected:
  void line_recorded(const std::string& line) override {
    testing::recording_reporter::line_recorded(line);
    if (line.rfind(trigger, 0) == 0) armed_ = true;
  }
  void on_pump() override {
    testing::recording_reporter::on_pump();
    // armed_ is tested first, so pumps before the trigger leave the count untouched; after it
    // reaches 0 further decrements go below zero and never cancel again.
    if (armed_ && --pumps_after == 0) set_progress_state(PROGRESS_CANCELLED);
  }

 private:
  bool armed_ = false;
};

TEST_F(recover_fixture, CancelRemovesTheUnfinishedRecoveredFolderAndSaysSo) {
  struct row {
    const char* label;
    bool sbd_before;  // the folder already had subfolders
  };
  for (const row& r : {row{"new .sbd", false}, row{"existing .sbd", true}}) {
    SCOPED_TRACE(r.label);
    std::filesystem::remove_all(lf);
    // The first message is recovered whole, the second is cut by the cancel.
    std::vector<std::string> big = message("big", "0009");
    // The 3000 extra lines give the second message enough length for the countdown to end inside
    // its copy.
    for (int i = 0; i < 3000; ++i) big.push_back("line " + std::to_string(i));
    const std::string text = mbox({message("small", "0009"), big});
    write_file(lf + "/Inbox", text);
    // With an existing .sbd, cleanup must delete only the unfinished file and keep the directory.
    // Without one, the .sbd the run made must go too.
    if (r.sbd_before) write_file(lf + "/Inbox.sbd/Sub", mbox({message("s", "0001")}));
    cancel_in_copy log;
    // Matches the listing line of the first picked message, in the same '1. From:' form checked in
    // PickedMessagesLandInNewFolderAndOriginalStays.
    log.trigger = "1. From:small@example.org";
    run(log, "Inbox");
    const std::string target = recovered(lf + "/Inbox");
    EXPECT_FALSE(testing::file_exists(target));
    EXPECT_EQ(testing::file_exists(lf + "/Inbox.sbd"), r.sbd_before);
    EXPECT_EQ(read_file(lf + "/Inbox"), text);
    const auto& l = log.full_log();
    ASSERT_GE(l.size(), 5u);
    // The last five lines name the deleted target and the source folder whose messages stay
    // marked; the cancel is not counted as an error.
    EXPECT_EQ(
        std::vector<std::string>(l.end() - 5, l.end()),
        (std::vector<std::string>{
            "Cancelled", "Deleted the unfinished " + target + "; its messages are still marked deleted in [Inbox]",
            "Cancelled", "No files were recovered", "0 Errors!"}));
    EXPECT_EQ(errors, 0);
  }
}

TEST_F(recover_fixture, PickedMessagesLandInNewFolderAndOriginalStays) {
  const std::string text = mbox(
      {message("a", "0009"), message("b", "0001"), message("c", "0008"), message("d", "000a"), message("e", "0001")});
  write_file(lf + "/Inbox", text);
  testing::recording_reporter log;
  // The offered rows are the deleted a, c and d, in that order, so picks {1, 3} recover a and d. b
  // and e have status 0001 and are not offered.
  run(log, "Inbox", {1, 3});
  EXPECT_EQ(read_file(lf + "/Inbox"), text);
  const std::string target = recovered(lf + "/Inbox");
  // Expected statuses after clearing the 8 bit: 0009 becomes 0001, 000a becomes 0002.
  auto a = message("a", "0001"), d = message("d", "0002");
  EXPECT_EQ(read_file(target), mbox({a, d}, "\r\n"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // nobody else may read recovered mail
  EXPECT_TRUE(log.has_line("Created subfolder : " + target));
  EXPECT_TRUE(log.has_line("[Inbox] contains 3 deleted messages"));
  EXPECT_TRUE(log.has_line("[Inbox] contains 2 deleted messages which are selected to be recovered"));
  EXPECT_TRUE(log.has_line("1. From:a@example.org, Date:Tue, 5 Mar 2024 14:07:09 +0000"));
  EXPECT_TRUE(log.has_line("Recovered 2 files"));
  EXPECT_EQ(log.full_log().back(), "0 Errors!");
  EXPECT_EQ(errors, 0);
}

TEST_F(recover_fixture, LinesLongerThanTheReaderHoldsAreRecoveredWhole) {
  // Passed over in a message that stays, copied in one that is recovered.
  std::string huge;
  // Grows a line past twice the reader's maximum from bytes i*13 mod 256, skipping CR and LF so it
  // stays a single line.
  for (std::size_t i = 0; huge.size() < 2 * line_reader::default_max_line + 3; ++i) {
    const char c = static_cast<char>(i * 13 % 256);
    if (c != '\r' && c != '\n') huge += c;
  }
  auto live = message("live", "0001"), gone = message("gone", "0009");
  live.push_back(huge);
  gone.insert(gone.begin() + 4, huge);
  gone.push_back(huge);
  write_file(lf + "/Inbox", mbox({live, gone}));
  testing::recording_reporter log;
  run(log, "Inbox");
  EXPECT_EQ(errors, 0);
  auto back = gone;
  back[1] = "X-Mozilla-Status: 0001";
  // EXPECT_TRUE on == reports only false on failure instead of printing both long texts.
  EXPECT_TRUE(read_file(recovered(lf + "/Inbox")) == mbox({back}, "\r\n"));
}

TEST_F(recover_fixture, RecursionGivesEachFolderItsOwnFile) {
  write_file(lf + "/Inbox", mbox({message("i", "0001")}));
  write_file(lf + "/Inbox.sbd/Work", mbox({message("w", "0009")}));
  write_file(lf + "/Inbox.sbd/Work.sbd/Old", mbox({message("o1", "0009"), message("o2", "0009")}));
  write_file(lf + "/Inbox.sbd/Work.sbd/Old.sbd/keep", "x");
  write_file(lf + "/Inbox.sbd/Lists", mbox({message("l", "0009")}));
  testing::recording_reporter log;
  // Rows are offered as Lists, Work, Old, Old (see the check below), so picks {2, 4} tick w and
  // o2. Lists is offered but left unticked, and Inbox has nothing deleted.
  run(log, "Inbox", {2, 4});
  EXPECT_EQ(offered, (std::vector<std::string>{"Local Folders/Inbox/Lists", "Local Folders/Inbox/Work",
                                               "Local Folders/Inbox/Work/Old", "Local Folders/Inbox/Work/Old"}));
  EXPECT_EQ(read_file(recovered(lf + "/Inbox.sbd/Work")), mbox({message("w", "0001")}, "\r\n"));
  EXPECT_EQ(read_file(recovered(lf + "/Inbox.sbd/Work.sbd/Old")), mbox({message("o2", "0001")}, "\r\n"));
  // Old.sbd already held keep; the recovered file is added beside it.
  EXPECT_EQ(testing::list_names(lf + "/Inbox.sbd/Work.sbd/Old.sbd"),
            (std::vector<std::string>{"Old_recovered_" + stamp, "keep"}));
  EXPECT_FALSE(testing::file_exists(lf + "/Inbox.sbd/Lists.sbd"));
  EXPECT_FALSE(testing::file_exists(lf + "/Inbox.sbd/Inbox_recovered_" + stamp));
  // The doubled space is part of the logged text and must be matched as is.
  EXPECT_TRUE(log.has_line("No messages that can be recovered  in Inbox"));
  EXPECT_TRUE(log.has_line("No messages in Lists selected to recover"));
  EXPECT_TRUE(log.has_line("Recovered 2 files"));
}

TEST_F(recover_fixture, DriverOutcomesWithoutRecovery) {
  struct row {
    const char* label;
    std::string inbox;
    std::vector<int> picks;
    bool cancel;
    std::vector<std::string> tail;
  };
  // Three runs that write nothing: no deleted message, the chooser returning false, and pick 7
  // when only one row exists. Each logs its reason, then Completed, and leaves no Inbox.sbd.
  const row table[] = {
      {"nothing deleted",
       mbox({message("a", "0001")}),
       {},
       false,
       {"No deleted messages that can be recovered", "Completed", "No files were recovered", "0 Errors!"}},
      {"dialog cancelled",
       mbox({message("a", "0009")}),
       {},
       true,
       {"Cancelled", "Completed", "No files were recovered", "0 Errors!"}},
      {"nothing ticked",
       mbox({message("a", "0009")}),
       {7},
       false,
       {"No messages selected", "Completed", "No files were recovered", "0 Errors!"}},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.label);
    write_file(lf + "/Inbox", r.inbox);
    testing::recording_reporter log;
    run(log, "Inbox", r.picks, r.cancel);
    const auto& l = log.full_log();
    ASSERT_GE(l.size(), r.tail.size());
    // Compares only the last tail.size() lines; the cast makes the count a signed iterator offset.
    EXPECT_EQ(std::vector<std::string>(l.end() - static_cast<long>(r.tail.size()), l.end()), r.tail);
    EXPECT_FALSE(testing::file_exists(lf + "/Inbox.sbd"));
    EXPECT_EQ(read_file(lf + "/Inbox"), r.inbox);
  }
}

TEST_F(recover_fixture, ExistingTargetIsNeverEmptied) {
  write_file(lf + "/Inbox", mbox({message("a", "0009")}));
  // The clock is fixed, so the run computes this same name and must refuse it rather than truncate
  // the earlier file.
  write_file(recovered(lf + "/Inbox"), "recovered earlier this second");
  testing::recording_reporter log;
  run(log, "Inbox");
  EXPECT_TRUE(log.has_line("ERROR: cannot create file " + recovered(lf + "/Inbox")));
  EXPECT_EQ(read_file(recovered(lf + "/Inbox")), "recovered earlier this second");
  // The refusal counts as exactly one error.
  EXPECT_EQ(errors, 1);
}

TEST_F(recover_fixture, FileErrorsAreReportedAndCounted) {
  struct row {
    const char* label;
    testing::fs_op op;
    std::string line;
  };
  // A failed second open reports the folder file, a failed make_dirs reports the .sbd; either way
  // one error is counted and no .sbd remains.
  const row table[] = {
      {"folder unreadable", testing::fs_op::open_read, "ERROR: cannot open " + lf + "/Inbox"},
      {"no .sbd", testing::fs_op::make_dirs, "ERROR while creating subfolder : " + lf + "/Inbox.sbd"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.label);
    write_file(lf + "/Inbox", mbox({message("a", "0009")}));
    testing::failing_file_system fs;
    // The scan reads the folder once; the recovery's own open is the second.
    fs.fail(r.op, EACCES, "/Inbox", r.op == testing::fs_op::open_read ? 1 : 0);
    testing::recording_reporter log;
    run(log, "Inbox", {}, false, fs);
    EXPECT_TRUE(log.has_line(r.line));
    EXPECT_TRUE(log.has_line("1 Errors!"));
    EXPECT_FALSE(testing::file_exists(lf + "/Inbox.sbd"));
  }
}

TEST_F(recover_fixture, WriteErrorStopsTheRun) {
  const std::string inbox = mbox({message("a", "0009"), message("b", "0009")});
  write_file(lf + "/Inbox", inbox);
  write_file(lf + "/Inbox.sbd/Sub", mbox({message("s", "0009")}));
  testing::failing_file_system fs;
  // Writes to paths containing _recovered_ fail with ENOSPC after 20, as failing_file_system
  // counts them, so Inbox's copy fails.
  fs.fail_writes_after(20, ENOSPC, "_recovered_");
  testing::recording_reporter log;
  run(log, "Inbox", {}, false, fs);
  // The copy goes to partial_file_of(target) first, so the error names that path rather than the
  // target.
  const std::string partial = partial_file_of(recovered(lf + "/Inbox"));
  EXPECT_TRUE(log.has_line("Cannot write " + describe_error(partial, ENOSPC)));
  // Nothing half-written is left, under the folder's name or the hidden one.
  EXPECT_FALSE(testing::file_exists(recovered(lf + "/Inbox")));
  EXPECT_FALSE(testing::file_exists(partial));
  // The error stops the run, so Sub, which also holds a deleted message, gets no recovered file.
  EXPECT_FALSE(testing::file_exists(recovered(lf + "/Inbox.sbd/Sub")));
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox);
  const auto& l = log.full_log();
  // The stop reason repeats the write error, then the summary shows one error.
  EXPECT_EQ(std::vector<std::string>(l.end() - 3, l.end()),
            (std::vector<std::string>{"Stopped on an error: Cannot write " + describe_error(partial, ENOSPC),
                                      "No files were recovered", "1 Errors!"}));
}

}  // namespace
}  // namespace quorvane
