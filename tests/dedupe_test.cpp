// Duplicate removal: which messages form groups, which copy is proposed,
// how the deleted flag is written, and what every failure leaves behind.

#include "mailbox/ops/dedupe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "discovery/folder_tree.h"
#include "mailbox/io/line_reader.h"
#include "mailbox/ops/scan.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/store_world.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::failing_file_system;
using testing::fs_op;
using testing::lines;
using testing::read_file;
using testing::recording_reporter;
using testing::scoped_test_env;
using testing::scripted_chooser;
using testing::write_file;

// A message of exactly `total` lines, separator included. An empty id or
// status leaves that header out.
std::vector<std::string> message(const std::string& id, const std::string& status, int total,
                                 const std::string& subject = "Hi") {
  std::vector<std::string> l{"From - Mon Jan 01 00:00:00 2024"};
  if (!status.empty()) l.push_back("X-Mozilla-Status: " + status);
  l.push_back("From: Ann <ann@example.org>");
  l.push_back("Date: Mon, 1 Jan 2024 10:00:00 +0000");
  l.push_back("Subject: " + subject);
  if (!id.empty()) l.push_back("Message-ID: " + id);
  l.push_back("");
  while (static_cast<int>(l.size()) < total) l.push_back("body " + std::to_string(l.size()));
  return l;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string crlf(const std::vector<std::string>& text) { return lines(text, "\r\n"); }

// One store in a temporary directory, a recording log and a chooser that
// takes the proposal unless a test gives another answer.
using dedupe_world = testing::store_world;

// The fixtures tell copies apart by subject and size, which makes them
// other content under one Message-ID; with these options they are proposed
// as true copies are, and the tests are about how the copies are marked.
const dedupe_options every_copy = [] {
  dedupe_options o;
  o.include_different = true;
  return o;
}();

struct dedupe_fixture : ::testing::Test, dedupe_world {};

TEST(compare_duplicates, orders_by_id_bytes_descending_then_by_size_descending) {
  struct row {
    std::string id_a;
    line_no lines_a;
    std::string id_b;
    line_no lines_b;
    int sign;
  };
  const row table[] = {
      {"<b@x>", 10, "<a@x>", 50, -1},                                   // greater id first, whatever the size
      {"<a@x>", 50, "<b@x>", 10, 1},   {"<a@x>", 10, "<a@x>y", 10, 1},  // a prefix is smaller and comes later
      {"<a@x>", 52, "<a@x>", 40, -1},                                   // same id: more lines first
      {"<a@x>", 40, "<a@x>", 52, 1},   {"<a@x>", 52, "<a@x>", 52, 0},
      {"<\xe9@x>", 1, "<z@x>", 1, -1},  // bytes compare unsigned: 0xE9 > 'z'
      {"<A@x>", 1, "<a@x>", 1, 1},      // exact case: 'A' < 'a'
      {"", 1, "<a@x>", 1, 1},
  };
  mbox_folder folder(nullptr, "F", "/nonexistent");
  for (const auto& r : table) {
    mbox_message a(&folder), b(&folder);
    a.message_id = r.id_a;
    a.linecount = r.lines_a;
    b.message_id = r.id_b;
    b.linecount = r.lines_b;
    const int got = compare_duplicates(a, b);
    EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.id_a << "/" << r.lines_a << " vs " << r.id_b << "/" << r.lines_b;
  }
}

TEST_F(dedupe_fixture, only_markable_copies_with_an_equal_id_become_candidates) {
  write_file(inbox(), lines(join({
                          message("<g@x>", "0001", 40, "g40"),
                          message("<g@x>", "0001", 52, "g52a"),
                          message("<Case@x>", "0001", 10, "upper"),  // differs only in case
                          message("<case@x>", "0001", 10, "lower"),
                          message("", "0001", 10, "noid1"),  // no Message-ID at all
                          message("", "0001", 10, "noid2"),
                          message("<g@x>", "0001", 52, "g52b"),
                          message("<d@x>", "0009", 20, "deleted"),  // already deleted
                          message("<d@x>", "0001", 20, "live"),
                          message("<s@x>", "", 20, "nostatus"),  // no status line to mark
                          message("<s@x>", "0001", 20, "status"),
                          message("<u@x>", "000A", 20, "upperhex"),  // the flag digit cannot take 8
                          message("<u@x>", "0001", 20, "lowerhex"),
                      })));
  mbox_folder& f = load();
  scan_folders(ctx, f, false);
  std::vector<std::string> subjects;
  for (const mbox_message* m : duplicate_candidates(f, false)) subjects.push_back(m->subject);
  // Equal copies keep their file order, so the proposal is the same every run.
  EXPECT_EQ(subjects, (std::vector<std::string>{"g52a", "g52b", "g40"}));
}

TEST_F(dedupe_fixture, three_copies_keep_the_first_largest_and_mark_the_others) {
  const auto text = join({message("<m@x>", "0001", 40, "small"), message("<m@x>", "0001", 52, "big1"),
                          message("<other@x>", "0001", 8, "other"), message("<m@x>", "0001", 52, "big2")});
  write_file(inbox(), lines(text));
  write_file(inbox() + ".msf", "index");
  mbox_folder& f = load();
  remove_duplicates(ctx, f, false, every_copy);

  ASSERT_EQ(chooser.calls, 1);
  EXPECT_EQ(chooser.last_mode, SELECT_KEEP);
  ASSERT_EQ(chooser.last_rows.size(), 3u);
  EXPECT_EQ(chooser.last_rows[0].message->subject, "big1");
  EXPECT_TRUE(chooser.last_rows[0].ticked);
  EXPECT_FALSE(chooser.last_rows[1].ticked);
  EXPECT_FALSE(chooser.last_rows[2].ticked);

  EXPECT_EQ(ctx.done_count, 2);
  EXPECT_EQ(ctx.error_count(), 0);
  EXPECT_TRUE(log.has_line("Prompting user to select duplicate messages to delete"));
  EXPECT_TRUE(log.has_line("Removing 2 selected messages..."));
  // The progress line says which copies go: those not ticked to keep, which
  // "selected" would get wrong in the window.
  EXPECT_NE(std::find(log.label1.begin(), log.label1.end(), "Removing 2 copies not kept..."), log.label1.end());
  EXPECT_EQ(std::find(log.label1.begin(), log.label1.end(), "Removing 2 selected messages..."), log.label1.end());
  EXPECT_TRUE(log.has_line("Removed 2 duplicate messages"));
  EXPECT_TRUE(log.has_line("0 Errors!"));
  EXPECT_FALSE(testing::file_exists(inbox() + ".msf"));  // Thunderbird must re-read the file

  // A fresh scan sees exactly the two smaller-or-later copies deleted.
  mbox_folder& again = load();
  scan_folders(ctx, again, false);
  std::vector<std::string> deleted;
  for (const mbox_message* m : again.deleted) deleted.push_back(m->subject);
  EXPECT_EQ(deleted, (std::vector<std::string>{"small", "big2"}));
}

TEST_F(dedupe_fixture, the_status_rule_changes_one_digit_and_nothing_else) {
  // Each marked copy is the smaller one of its pair. Body and preamble
  // lines that look like status lines, and X-Mozilla-Status2, stay as they are.
  auto m1 = message("<1@x>", "0001", 9);
  auto m3 = message("<3@x>", "0003", 9);
  auto m0 = message("<0@x>", "0000", 9);
  m1.insert(m1.begin() + 2, "X-Mozilla-Status2: 00000000");
  m3.push_back("X-Mozilla-Status: 0003");  // a second status line, in the body
  const std::vector<std::string> preamble{"X-Mozilla-Status: 0001", "not a message"};
  const auto keep1 = message("<1@x>", "0001", 12), keep3 = message("<3@x>", "0003", 12),
             keep0 = message("<0@x>", "0000", 12);
  const auto before = join({preamble, m1, keep1, m3, keep3, m0, keep0});
  // Mixed line ends: in CR LF mode the rewrite writes CR LF throughout; when
  // line ends are kept, the changed line keeps its own too.
  const auto end_of = [](std::size_t i) { return i % 2 == 0 ? "\r\n" : "\n"; };
  std::string raw;
  for (std::size_t i = 0; i < before.size(); ++i) raw += before[i] + end_of(i);
  for (const line_end_mode mode : {line_end_mode::crlf, line_end_mode::keep}) {
    SCOPED_TRACE(mode == line_end_mode::keep ? "keep" : "crlf");
    write_file(inbox(), raw);
    ctx.line_ends = mode;
    // The first run's original would take the second's name in the same second.
    for (const std::string& name : backups()) std::remove((env.path("tmp") + "/" + name).c_str());

    remove_duplicates(ctx, load(), false, every_copy);

    auto expected = before;
    auto set = [&](std::size_t at, const std::string& line) {
      ASSERT_EQ(expected[at].rfind("X-Mozilla-Status: ", 0), 0u) << expected[at];
      expected[at] = line;
    };
    const std::size_t start1 = preamble.size();
    const std::size_t start3 = start1 + m1.size() + keep1.size();
    const std::size_t start0 = start3 + m3.size() + keep3.size();
    set(start1 + 1, "X-Mozilla-Status: 0009");
    set(start3 + 1, "X-Mozilla-Status: 000b");
    set(start0 + 1, "X-Mozilla-Status: 0008");
    std::string kept;
    for (std::size_t i = 0; i < expected.size(); ++i) kept += expected[i] + end_of(i);
    EXPECT_EQ(read_file(inbox()), mode == line_end_mode::crlf ? crlf(expected) : kept);
    EXPECT_EQ(ctx.done_count, 3);
    EXPECT_TRUE(log.has_line("Removed 3 duplicate messages"));
  }
}

TEST_F(dedupe_fixture, a_message_with_two_status_lines_is_marked_once_in_the_line_thunderbird_reads) {
  // Thunderbird reads the first status line of the header block; the scan
  // and the mark must both use it, or the copy stays live for ever.
  auto twice = message("<d@x>", "0001", 9, "twice");
  twice.insert(twice.begin() + 3, "X-Mozilla-Status: 0001");
  const auto text = join({message("<d@x>", "0001", 20, "big"), twice});
  write_file(inbox(), lines(text));

  remove_duplicates(ctx, load(), false, every_copy);
  EXPECT_TRUE(log.has_line("Removed 1 duplicate messages"));
  auto expected = text;
  expected[20 + 1] = "X-Mozilla-Status: 0009";
  EXPECT_EQ(read_file(inbox()), crlf(expected));

  mbox_folder& again = load();
  scan_folders(ctx, again, false);
  ASSERT_EQ(again.deleted.size(), 1u);
  EXPECT_EQ(again.deleted[0]->subject, "twice");

  remove_duplicates(ctx, load(), false, every_copy);
  EXPECT_TRUE(log.has_line("No duplicate messages found!"));
  EXPECT_EQ(chooser.calls, 1);
  EXPECT_EQ(read_file(inbox()), crlf(expected));
}

TEST_F(dedupe_fixture, a_cancel_after_the_rewrite_counts_the_marks_that_reached_the_file) {
  const auto text = join({message("<c@x>", "0001", 20, "big"), message("<c@x>", "0001", 9, "small")});
  write_file(inbox(), lines(text));
  write_file(inbox() + ".msf", "index");
  log.cancel_on_line = "Deleting " + inbox() + ".msf";
  remove_duplicates(ctx, load(), false, every_copy);
  auto expected = text;
  expected[20 + 1] = "X-Mozilla-Status: 0009";
  EXPECT_EQ(read_file(inbox()), crlf(expected));
  EXPECT_EQ(ctx.done_count, 1);
  const auto& l = log.full_log();
  ASSERT_GE(l.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 5, l.end() - 2),
            (std::vector<std::string>{"Removed 1 duplicate messages", "Changed before the cancel took effect: [Inbox]",
                                      "0 Errors!"}))
      << log.text();
}

TEST_F(dedupe_fixture, a_line_longer_than_the_reader_holds_before_the_status_line_stays_whole) {
  std::string huge;
  for (std::size_t i = 0; huge.size() < 2 * line_reader::default_max_line + 3; ++i) {
    const char c = static_cast<char>(i * 11 % 256);
    if (c != '\r' && c != '\n') huge += c;
  }
  auto marked = message("<m@x>", "0001", 9), kept = message("<m@x>", "0001", 12);
  marked.insert(marked.begin() + 1, "X-Long: " + huge);
  kept.insert(kept.begin() + 1, "X-Long: " + huge);
  write_file(inbox(), lines(join({marked, kept})));

  remove_duplicates(ctx, load(), false, every_copy);

  EXPECT_EQ(ctx.error_count(), 0);
  marked[2] = "X-Mozilla-Status: 0009";
  EXPECT_TRUE(read_file(inbox()) == crlf(join({marked, kept})));
}

TEST_F(dedupe_fixture, a_group_across_folder_and_subfolder_is_marked_in_each_file) {
  // Group p: the larger copy is in Inbox, so Sub's copy is marked; group q
  // the other way round.
  const auto inbox_text = join({message("<p@x>", "0001", 30, "p-big"), message("<q@x>", "0001", 10, "q-small")});
  const auto sub_text = join({message("<q@x>", "0001", 30, "q-big"), message("<p@x>", "0001", 10, "p-small")});
  write_file(inbox(), lines(inbox_text));
  write_file(store() + "/Inbox.sbd/Sub", lines(sub_text));

  // Without recursion the copies in Sub are not seen.
  remove_duplicates(ctx, load(), false, every_copy);
  EXPECT_TRUE(log.has_line("No duplicate messages found!"));
  EXPECT_EQ(chooser.calls, 0);
  EXPECT_EQ(read_file(inbox()), lines(inbox_text));

  remove_duplicates(ctx, load(), true, every_copy);
  ASSERT_EQ(chooser.calls, 1);
  // Greater ids come first: group q, its largest copy in Sub, is the first row.
  EXPECT_EQ(folder_path(*chooser.last_rows[0].message->folder), "Local Folders/Inbox/Sub");
  auto inbox_expected = inbox_text;
  inbox_expected[30 + 1] = "X-Mozilla-Status: 0009";  // q-small
  auto sub_expected = sub_text;
  sub_expected[30 + 1] = "X-Mozilla-Status: 0009";  // p-small
  EXPECT_EQ(read_file(inbox()), crlf(inbox_expected));
  EXPECT_EQ(read_file(store() + "/Inbox.sbd/Sub"), crlf(sub_expected));
  EXPECT_EQ(ctx.done_count, 2);
  EXPECT_EQ(backups().size(), 2u);  // one moved-aside copy per rewritten file
}

TEST_F(dedupe_fixture, the_users_choice_decides_and_untouched_folders_are_not_rewritten) {
  const auto inbox_text = join({message("<p@x>", "0001", 30, "keep-me"), message("<p@x>", "0001", 10, "small")});
  const auto sub_text = message("<p@x>", "0001", 10, "sub");
  write_file(inbox(), lines(inbox_text));
  write_file(store() + "/Inbox.sbd/Sub", lines(sub_text));
  // Keep the smallest copy in Inbox instead of the proposal: the other two go.
  answer = [](select_mode, std::vector<selection_row>& rows) {
    for (auto& r : rows) r.ticked = r.message->subject == "small";
    return true;
  };
  remove_duplicates(ctx, load(), true, every_copy);
  EXPECT_EQ(ctx.done_count, 2);
  EXPECT_TRUE(log.has_line("1 messages selected to keep. 2 messages will be removed"));

  // Keeping everything in Sub only: Inbox has nothing chosen and keeps its file.
  log.set_progress_state(PROGRESS_RUNNING);
  write_file(inbox(), lines(inbox_text));
  write_file(store() + "/Inbox.sbd/Sub", lines(sub_text));
  for (const auto& b : backups()) ::unlink(env.path("tmp/" + b).c_str());
  answer = [](select_mode, std::vector<selection_row>& rows) {
    for (auto& r : rows) r.ticked = r.message->folder->name == "Inbox";
    return true;
  };
  remove_duplicates(ctx, load(), true, every_copy);
  EXPECT_TRUE(log.has_line("No messages selected in [Inbox]"));
  EXPECT_EQ(read_file(inbox()), lines(inbox_text));  // not even CR LF: never rewritten
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(backups()[0].rfind("Sub_beforedeldup_", 0), 0u) << backups()[0];
  EXPECT_TRUE(log.has_line("Removed 1 duplicate messages"));
}

TEST(dedupe_outcomes, declining_or_cancelling_changes_nothing) {
  const auto text = join({message("<m@x>", "0001", 20), message("<m@x>", "0001", 10)});
  struct row {
    const char* name;
    std::function<void(dedupe_world&)> setup;
    std::string outcome;  // the driver's line before the totals
    int cancelled_lines;  // the scan's, the driver's and the rewrite's "Cancelled"
    int chooser_calls;
  };
  const row table[] = {
      {"all kept",
       [](dedupe_world& t) {
         t.answer = [](select_mode, std::vector<selection_row>& rows) {
           for (auto& r : rows) r.ticked = true;
           return true;
         };
       },
       "No messages selected for removal", 0, 1},
      {"dialog cancelled",
       [](dedupe_world& t) { t.answer = [](select_mode, std::vector<selection_row>&) { return false; }; }, "Cancelled",
       1, 1},
      {"cancel during the scan", [](dedupe_world& t) { t.log.cancel_on_line = "Scanning [Inbox]..."; }, "Cancelled", 3,
       0},
      {"cancel during the rewrite",
       [](dedupe_world& t) {
         // Right after the status line was written: the mark is in the new
         // file, which is then thrown away, so it must not be counted.
         t.log.set_debug_level(3);
         t.log.cancel_on_line = "Status line changed to : X-Mozilla-Status: 0009";
       },
       "Cancelled", 2, 1},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.name);
    dedupe_world t;
    write_file(t.inbox(), lines(text));
    r.setup(t);
    remove_duplicates(t.ctx, t.load(), false, every_copy);
    EXPECT_EQ(read_file(t.inbox()), lines(text));
    EXPECT_TRUE(t.backups().empty());
    EXPECT_EQ(t.chooser.calls, r.chooser_calls);
    EXPECT_EQ(t.ctx.done_count, 0);
    const auto& full = t.log.full_log();
    ASSERT_GE(full.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(full.end() - 3, full.end()),
              (std::vector<std::string>{r.outcome, "No messages removed!", "0 Errors!"}))
        << t.log.text();
    EXPECT_EQ(std::count(full.begin(), full.end(), "Cancelled"), r.cancelled_lines) << t.log.text();
  }
}

// A file layer whose "move" leaves the original in place, as a failed
// rename that still reported success would.
TEST(dedupe_failures, every_failure_is_reported_and_leaves_the_mail_in_place) {
  const auto text = join({message("<m@x>", "0001", 300), message("<m@x>", "0001", 250)});
  struct row {
    const char* name;
    std::function<void(failing_file_system&)> arm;
    std::string line;    // the failure's own log line, "" for a prefix check below
    std::string prefix;  // a log line starting with this
    bool folder_intact;  // the folder's path still holds the old content
  };
  const row table[] = {
      {"original cannot be kept", [](failing_file_system& fs) { fs.fail(fs_op::link, EACCES, "/Inbox"); },
       "Could not create backup file", "Cannot move/rename [", true},
      {"copy cannot be opened", [](failing_file_system& fs) { fs.fail(fs_op::open_read, EIO, "_beforedeldup"); }, "",
       "ERROR: cannot open ", true},
      {"new file cannot be created",
       [](failing_file_system& fs) { fs.fail(fs_op::create_new, ENOSPC, "lf/.Inbox.quorvane-new"); }, "",
       "ERROR: cannot create file ", true},
      {"write error while copying",
       [](failing_file_system& fs) { fs.fail_writes_after(1000, ENOSPC, "lf/.Inbox.quorvane-new"); }, "",
       "Cannot write ", true},
      {"read error while copying", [](failing_file_system& fs) { fs.fail(fs_op::read, EIO, "_beforedeldup"); }, "",
       "Cannot read ", true},
      {"new file cannot take the folder's name",
       [](failing_file_system& fs) { fs.fail(fs_op::rename, EACCES, ".Inbox.quorvane-new"); }, "", "Cannot copy ",
       true},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.name);
    scoped_test_env env;
    recording_reporter log;
    failing_file_system fs;
    run_context ctx(log, fs);
    ctx.journal_directory = platform::data_dir();
    ctx.temp_directory = env.path("tmp") + "/";
    ctx.line_ends = line_end_mode::crlf;
    scripted_chooser chooser(log, nullptr);
    ctx.choices = &chooser;
    const std::string inbox = env.path("lf/Inbox");
    write_file(inbox, lines(text));
    folder_tree tree = build_folder_tree(env.path("lf"), log, fs);
    mbox_folder& f = *find_folder(tree, "Inbox");
    r.arm(fs);  // none of the armed failures touches what the scan does
    remove_duplicates(ctx, f, false, every_copy);

    EXPECT_EQ(ctx.error_count(), 1);
    EXPECT_EQ(ctx.done_count, 0);
    EXPECT_TRUE(log.has_line("No messages removed!"));
    EXPECT_TRUE(log.has_line("1 Errors!"));
    if (!r.line.empty()) {
      EXPECT_TRUE(log.has_line(r.line)) << log.text();
    }
    bool found = false;
    for (const auto& l : log.full_log())
      if (l.rfind(r.prefix, 0) == 0) found = true;
    EXPECT_TRUE(found) << log.text();
    // A read or write error in the copy ends the run with its reason.
    const bool io_error = r.prefix == "Cannot write " || r.prefix == "Cannot read " || r.prefix == "Cannot copy ";
    bool stopped_line = false;
    for (const auto& l : log.full_log())
      if (l.rfind("Stopped on an error: " + r.prefix, 0) == 0) stopped_line = true;
    EXPECT_EQ(stopped_line, io_error) << log.text();
    if (r.folder_intact) {
      EXPECT_EQ(read_file(inbox), lines(text));
    }
  }
}

TEST_F(dedupe_fixture, a_folder_changed_since_its_scan_is_not_rewritten) {
  const auto text = join({message("<m@x>", "0001", 20), message("<m@x>", "0001", 10)});
  write_file(inbox(), lines(text));
  const std::string arrived = lines(message("<new@x>", "0001", 5));
  answer = [&](select_mode, std::vector<selection_row>&) {
    // Thunderbird delivers a message while the choice is being made.
    write_file(inbox(), lines(text) + arrived);
    return true;
  };
  remove_duplicates(ctx, load(), false, every_copy);
  EXPECT_EQ(read_file(inbox()), lines(text) + arrived);
  EXPECT_EQ(ctx.error_count(), 1);
  EXPECT_TRUE(log.has_line("No messages removed!"));
}

}  // namespace
}  // namespace quorvane
