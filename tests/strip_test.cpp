// Attachment removal: which parts are offered, what replaces a cut part,
// that nothing else in the file changes, and what failures leave behind.

#include "mailbox/ops/strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "discovery/folder_tree.h"
#include "mailbox/ops/scan.h"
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

using text_lines = std::vector<std::string>;

// Builds the head of one mbox message: the separator line beginning "From ", a few fixed headers,
// the given Subject and Content-Type, and the blank line that closes the header block.
text_lines header(const std::string& subject, const std::string& content_type) {
  return {"From - Mon Jan 01 00:00:00 2024",
          "X-Mozilla-Status: 0001",
          "From: Ann <ann@example.org>",
          "Date: Mon, 1 Jan 2024 10:00:00 +0000",
          "Subject: " + subject,
          "Content-Type: " + content_type,
          ""};
}

// Three header lines and a blank line come first, then `content_lines` body lines made distinct by
// their index. With 0 body lines, element [0] is the Content-Type line naming the file, which is
// what cut() searches for.
text_lines attachment(const std::string& name, int content_lines) {
  text_lines l{"Content-Type: application/octet-stream; name=\"" + name + "\"", "Content-Transfer-Encoding: base64",
               "Content-Disposition: attachment; filename=\"" + name + "\"", ""};
  for (int i = 0; i < content_lines; ++i) l.push_back("QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=" + std::to_string(i));
  return l;
}

// Appends the groups in the order given; an empty list gives an empty result.
text_lines join(std::initializer_list<text_lines> parts) {
  text_lines out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A text part and two attachments.
text_lines mixed(const std::string& subject, const std::string& first, const std::string& second) {
  // The layout is delimiter, Hello text part, delimiter, `first` with 3 body lines, delimiter,
  // `second` with 2 body lines, then the closing --XYZ-- and a trailing blank line.
  return join({header(subject, "multipart/mixed; boundary=\"XYZ\""),
               {"--XYZ", "Content-Type: text/plain", "", "Hello", "--XYZ"},
               attachment(first, 3),
               {"--XYZ"},
               attachment(second, 2),
               {"--XYZ--", ""}});
}

// The body has a line beginning ">From", so every file built from this helper also holds a quoted
// From line that the comparisons expect to come through unchanged.
text_lines plain(const std::string& subject) {
  return join({header(subject, "text/plain"), {"Just text.", ">From here on, quoted", ""}});
}

// These five lines are what a cut attachment turns into: a text/plain header in quoted-printable,
// a blank line, the note naming the file, and a closing blank line.
text_lines replacement(const std::string& name) {
  return {"Content-Type: text/plain; charset=\"UTF-8\"", "Content-Transfer-Encoding: quoted-printable", "",
          "Attachment [" + name + "] removed by Thunderbird Quorvane", ""};
}

// Replaces the lines of the attachment `name` (from its Content-Type line
// to the line before the next boundary) with the note.
text_lines cut(const text_lines& text, const std::string& name) {
  // An unknown name throws instead of returning the text unchanged, so a typo in a test cannot
  // pass silently.
  const auto first = std::find(text.begin(), text.end(), attachment(name, 0)[0]);
  if (first == text.end()) throw std::runtime_error("no attachment " + name);
  // The cut ends at the next line that starts with --XYZ, which also catches the closing --XYZ--.
  // Example: for a.pdf in mixed(), 4 header lines plus 3 body lines go and 5 note lines come in,
  // so the message shrinks by 2 lines.
  const auto next = std::find_if(first, text.end(), [](const std::string& l) { return l.rfind("--XYZ", 0) == 0; });
  text_lines out(text.begin(), first);
  const auto note = replacement(name);
  out.insert(out.end(), note.begin(), note.end());
  out.insert(out.end(), next, text.end());
  return out;
}

// The tests expect a file the tool rewrote to end every line with CR LF, including messages it did
// not touch. A file left alone is compared with plain lines() instead.
std::string crlf(const text_lines& text) { return lines(text, "\r\n"); }

// Ticks the offered rows whose file name is listed.
scripted_chooser::script tick(std::vector<std::string> names) {
  // Every offered row is set, not only the listed ones: a row is ticked exactly when its part's
  // file name is in `names`, so an empty list unticks all rows. Returning true accepts the dialog;
  // the outcome table cancels it with a script that returns false.
  return [names](select_mode, std::vector<selection_row>& rows) {
    for (auto& r : rows) r.ticked = std::find(names.begin(), names.end(), r.part->filename) != names.end();
    return true;
  };
}

using strip_world = testing::store_world;

// Lets each test use the world's members (inbox(), answer, chooser, ctx, log, load()) directly.
struct strip_fixture : ::testing::Test, strip_world {};

// Of the three messages only the middle one is multipart. Ticking a.pdf must change just that
// part, and the whole file, plain messages included, must match cut() with CR LF line ends.
TEST_F(strip_fixture, one_ticked_attachment_becomes_the_note_and_nothing_else_changes) {
  const auto text = join({plain("before"), mixed("mixed", "a.pdf", "b.png"), plain("after")});
  write_file(inbox(), lines(text));
  answer = tick({"a.pdf"});
  remove_attachments(ctx, load(), false);

  ASSERT_EQ(chooser.calls, 1);
  EXPECT_EQ(chooser.last_mode, SELECT_ATTACHMENTS);
  // Only the middle message's two attachments are offered; the plain messages and the Hello part
  // give no rows.
  ASSERT_EQ(chooser.last_rows.size(), 2u);
  EXPECT_EQ(read_file(inbox()), crlf(cut(text, "a.pdf")));
  // done_count counts removed attachments, not messages; the two-cut test below expects 2 for a
  // single message.
  EXPECT_EQ(ctx.done_count, 1);
  EXPECT_TRUE(log.has_line("Removing attachments in [Inbox]..."));
  EXPECT_TRUE(log.has_line("1 attachments in [Inbox] selected for removal"));
  EXPECT_TRUE(log.has_line("Removed 1 attachments"));
  EXPECT_TRUE(log.has_line("0 Errors!"));

  // The result reads back as a text part, the note, and the kept attachment.
  mbox_folder& again = load();
  // Scanning the rewritten file again checks that the note parses as a part of its own and that
  // the message boundaries survived.
  scan_folders(ctx, again, false);
  ASSERT_EQ(again.messages.size(), 3u);
  const mbox_message& m = *again.messages[1];
  // With parts[0] as the top part, the others are Hello, the note and b.png. The note's type
  // carries a charset, hence the prefix check, and it has no file name, so b.png is the only
  // attachment left.
  ASSERT_EQ(m.parts.size(), 4u);
  EXPECT_EQ(m.parts[1]->content_type, "text/plain");
  EXPECT_EQ(m.parts[2]->content_type.rfind("text/plain", 0), 0u);
  EXPECT_EQ(m.parts[2]->filename, "");
  EXPECT_EQ(m.parts[3]->filename, "b.png");
  ASSERT_EQ(m.attachments.size(), 1u);
}

TEST_F(strip_fixture, two_ticked_attachments_in_one_message_are_both_replaced_in_place) {
  // Names as the scan decodes them: an encoded word and an equals sign.
  const auto text = mixed("mixed", "=?utf-8?B?w6l0w6kucGRm?=", "r=1.txt");
  write_file(inbox(), lines(text));
  // Rows carry the name as the scan decodes it, so the tick list uses the decoded form, while
  // cut() below must search the raw header, which still holds the encoded word.
  answer = tick({"\xc3\xa9t\xc3\xa9.pdf", "r=1.txt"});
  remove_attachments(ctx, load(), false);

  auto expected = cut(cut(text, "=?utf-8?B?w6l0w6kucGRm?="), "r=1.txt");
  // cut() can only find the part by its raw header text, so its note contains the encoded word.
  // The tool writes the decoded name, so that one expected line is swapped.
  std::replace(expected.begin(), expected.end(),
               std::string("Attachment [=?utf-8?B?w6l0w6kucGRm?=] removed by Thunderbird Quorvane"),
               std::string("Attachment [\xc3\xa9t\xc3\xa9.pdf] removed by Thunderbird Quorvane"));
  EXPECT_EQ(read_file(inbox()), crlf(expected));
  // Both cuts in one message are counted separately.
  EXPECT_EQ(ctx.done_count, 2);
  EXPECT_TRUE(log.has_line("Removed 2 attachments"));
}

TEST_F(strip_fixture, a_name_that_decodes_to_line_ends_stays_on_the_note_line) {
  // "pic.png" CR LF "From - Mon ..." CR LF "Subject: forged"
  const std::string crafted =
      "=?utf-8?B?cGljLnBuZw0KRnJvbSAtIE1vbiBKYW4gMDEgMDA6MDA6MDAgMjAyNA0KU3ViamVjdDogZm9yZ2Vk?=";
  write_file(inbox(), lines(join({plain("before"), mixed("mixed", crafted, "b.png"), plain("after")})));
  // The tick only matches if the offered row's name equals this string exactly. Each of the two
  // characters of every line break in the decoded name shows up here as a space.
  answer = tick({"pic.png  From - Mon Jan 01 00:00:00 2024  Subject: forged"});
  remove_attachments(ctx, load(), false);
  // A count of 1 proves the row matched the spaced name, so the cut really ran.
  ASSERT_EQ(ctx.done_count, 1);
  // The whole name sits between the brackets of one note line, with CR LF only at that line's two
  // ends.
  EXPECT_NE(read_file(inbox()).find("\r\nAttachment [pic.png  From - Mon Jan 01 00:00:00 2024  Subject: forged] "
                                    "removed by Thunderbird Quorvane\r\n"),
            std::string::npos);
  mbox_folder& again = load();
  scan_folders(ctx, again, false);
  // Still three messages: the text that followed the line breaks did not start a message of its
  // own.
  EXPECT_EQ(again.messages.size(), 3u);
}

TEST_F(strip_fixture, the_note_names_the_application_title_it_is_given) {
  write_file(inbox(), lines(mixed("mixed", "a.pdf", "b.png")));
  // Setting app_title before the run changes the words after "removed by" on the note line.
  ctx.app_title = "Quorvane Test Build";
  answer = tick({"b.png"});
  remove_attachments(ctx, load(), false);
  EXPECT_NE(read_file(inbox()).find("\r\nAttachment [b.png] removed by Quorvane Test Build\r\n"), std::string::npos);
}

TEST_F(strip_fixture, a_part_that_spans_no_line_gets_the_note_between_its_boundaries) {
  // The second delimiter follows the first directly: the part between them
  // has no line. It is never offered (it has no name), so it is picked here
  // by hand.
  const auto text = join({header("empty part", "multipart/mixed; boundary=\"XYZ\""),
                          {"--XYZ", "Content-Type: text/plain", "", "Hello", "--XYZ", "--XYZ"},
                          attachment("a.pdf", 1),
                          {"--XYZ--"}});
  write_file(inbox(), lines(text));
  mbox_folder& f = load();
  // The empty part can only be located after a scan. The chooser is bypassed by calling
  // remove_selected_attachments() directly, with the part and its message marked by hand.
  scan_folders(ctx, f, false);
  mbox_message& m = *f.messages[0];
  message_part* empty = nullptr;
  for (auto& p : m.parts)
    if (p->parent != nullptr && p->start_line > p->endline) empty = p.get();
  ASSERT_NE(empty, nullptr);
  empty->filename = "nothing.bin";
  empty->selected = true;
  m.selected = true;
  remove_selected_attachments(ctx, f);

  text_lines expected = text;
  const auto second = std::find(expected.begin(), expected.end(), "--XYZ") + 1;  // after "Hello"
  const auto at = std::find(second, expected.end(), "--XYZ");
  const auto note = replacement("nothing.bin");
  // The note goes after the first delimiter of the pair, so it lands between the two. Nothing is
  // removed, since the part had no lines.
  expected.insert(at + 1, note.begin(), note.end());
  EXPECT_EQ(read_file(inbox()), crlf(expected));
  EXPECT_EQ(ctx.done_count, 1);
}

TEST_F(strip_fixture, a_message_that_is_itself_one_attachment_is_never_cut) {
  const text_lines whole{"From - Mon Jan 01 00:00:00 2024",
                         "X-Mozilla-Status: 0001",
                         "From: Ann <ann@example.org>",
                         "Subject: a file",
                         "Content-Type: application/pdf; name=\"whole.pdf\"",
                         "Content-Disposition: attachment; filename=\"whole.pdf\"",
                         "",
                         "JVBERi0x"};
  const auto text = join({whole, mixed("mixed", "a.pdf", "b.png")});
  write_file(inbox(), lines(text));
  answer = tick({"whole.pdf", "a.pdf", "b.png"});
  remove_attachments(ctx, load(), false);
  // whole.pdf is ticked too, but it is never offered: only a.pdf and b.png appear as rows. So both
  // of those are cut, and the first message comes through unchanged apart from its line ends.
  ASSERT_EQ(chooser.last_rows.size(), 2u);
  for (const auto& r : chooser.last_rows) EXPECT_NE(r.part->filename, "whole.pdf");
  EXPECT_EQ(read_file(inbox()), crlf(cut(cut(text, "a.pdf"), "b.png")));

  // Even when its top part is marked by hand, the rewrite leaves it alone.
  write_file(inbox(), lines(whole));
  mbox_folder& f = load();
  scan_folders(ctx, f, false);
  // The scan does count the whole message as holding one attachment, which is what makes the
  // hand-marking below a test of the rewrite's own check.
  ASSERT_EQ(f.messages[0]->attachments.size(), 1u);
  f.messages[0]->selected = true;
  f.messages[0]->parts[0]->selected = true;
  remove_selected_attachments(ctx, f);
  EXPECT_TRUE(log.has_line("0 attachments in [Inbox] selected for removal"));
  // The file keeps its plain line ends: no rewrite took place.
  EXPECT_EQ(read_file(inbox()), lines(whole));
}

TEST_F(strip_fixture, only_folders_with_picked_attachments_are_rewritten) {
  const auto inbox_text = mixed("top", "a.pdf", "b.png");
  const auto sub_text = join({plain("p"), mixed("deep", "c.pdf", "d.png")});
  write_file(inbox(), lines(inbox_text));
  write_file(store() + "/Inbox.sbd/Sub", lines(sub_text));
  answer = tick({"d.png"});
  // true takes the run into subfolders, so Inbox.sbd/Sub is scanned as well.
  remove_attachments(ctx, load(), true);

  // One dialog offers the rows of both folders; row 2 must belong to Sub.
  ASSERT_EQ(chooser.last_rows.size(), 4u);
  EXPECT_EQ(folder_path(*chooser.last_rows[2].message->folder), "Local Folders/Inbox/Sub");
  EXPECT_EQ(read_file(inbox()), lines(inbox_text));
  EXPECT_EQ(read_file(store() + "/Inbox.sbd/Sub"), crlf(cut(sub_text, "d.png")));
  EXPECT_TRUE(log.has_line("0 attachments in [Inbox] selected for removal"));
  // Only the rewritten folder leaves a copy, and it is named after that folder with the
  // _beforedelatt_ marker; Inbox, with nothing picked, gets neither a rewrite nor a copy.
  ASSERT_EQ(backups().size(), 1u);
  EXPECT_EQ(backups()[0].rfind("Sub_beforedelatt_", 0), 0u) << backups()[0];
}

TEST(strip_outcomes, nothing_to_cut_declined_or_cancelled_changes_nothing) {
  struct row {
    const char* name;
    text_lines file;
    std::function<void(strip_world&)> setup;
    std::string outcome;
    int cancelled_lines;
  };
  // Each row runs in a fresh world. `outcome` is the log line expected just before the two summary
  // lines, and `cancelled_lines` is how many Cancelled lines the full log must hold for that path.
  const row table[] = {
      {"no attachments", plain("plain"), [](strip_world&) {}, "No attachments to delete", 0},
      {"none ticked", mixed("m", "a.pdf", "b.png"), [](strip_world& t) { t.answer = tick({}); },
       "No attachments selected", 0},
      {"dialog cancelled", mixed("m", "a.pdf", "b.png"),
       [](strip_world& t) { t.answer = [](select_mode, std::vector<selection_row>&) { return false; }; }, "Cancelled",
       1},
      {"cancel during the scan", mixed("m", "a.pdf", "b.png"),
       [](strip_world& t) { t.log.cancel_on_line = "Scanning [Inbox]..."; }, "Cancelled", 3},
      {"cancel during the rewrite", join({mixed("m", "a.pdf", "b.png"), mixed("n", "c.pdf", "d.png")}),
       [](strip_world& t) {
         // Ticks one attachment in each of the two messages, so the rewrite has two cuts to make.
         t.answer = tick({"a.pdf", "d.png"});
         // The second cut is under way: the first has been written already.
         t.log.cancel_on_line = "Removing attachment 2/2 (in total, over all messages)";
         t.log.set_debug_level(2);
       },
       "Cancelled", 2},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.name);
    strip_world t;
    write_file(t.inbox(), lines(r.file));
    r.setup(t);
    remove_attachments(t.ctx, t.load(), false);
    // On every path the file must read back exactly as written, no backup may remain and nothing
    // counts as done. This holds even when the first cut had already been written before the
    // cancel.
    EXPECT_EQ(read_file(t.inbox()), lines(r.file));
    EXPECT_TRUE(t.backups().empty());
    EXPECT_EQ(t.ctx.done_count, 0);
    const auto& full = t.log.full_log();
    ASSERT_GE(full.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(full.end() - 3, full.end()),
              (std::vector<std::string>{r.outcome, "No attachments were removed", "0 Errors!"}))
        << t.log.text();
    EXPECT_EQ(std::count(full.begin(), full.end(), "Cancelled"), r.cancelled_lines) << t.log.text();
  }
}

TEST(strip_failures, every_failure_is_reported_and_leaves_the_mail_in_place) {
  const auto text = join({mixed("m", "a.pdf", "b.png"), plain("p")});
  struct row {
    const char* name;
    std::function<void(failing_file_system&)> arm;
    std::string prefix;  // the failure's own log line starts with this
  };
  // Each row fails one operation on one file, chosen by a fragment of its path: the original Inbox
  // for the hard link, the _beforedelatt copy for open and read, and the .Inbox.quorvane-new file
  // for create, write and the rename into place. The write rule lets 300 bytes through first, so
  // that failure comes partway through the copy.
  const row table[] = {
      {"original cannot be kept", [](failing_file_system& fs) { fs.fail(fs_op::link, EACCES, "/Inbox"); },
       "Cannot move/rename ["},
      {"copy cannot be opened", [](failing_file_system& fs) { fs.fail(fs_op::open_read, EIO, "_beforedelatt"); },
       "ERROR: cannot open "},
      {"new file cannot be created",
       [](failing_file_system& fs) { fs.fail(fs_op::create_new, ENOSPC, "lf/.Inbox.quorvane-new"); },
       "ERROR: cannot create file "},
      {"write error while copying",
       [](failing_file_system& fs) { fs.fail_writes_after(300, ENOSPC, "lf/.Inbox.quorvane-new"); }, "Cannot write "},
      {"new file cannot take the folder's name",
       [](failing_file_system& fs) { fs.fail(fs_op::rename, EACCES, ".Inbox.quorvane-new"); }, "Cannot copy "},
      {"read error while copying", [](failing_file_system& fs) { fs.fail(fs_op::read, EIO, "_beforedelatt"); },
       "Cannot read "},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.name);
    strip_world t;
    write_file(t.inbox(), lines(text));
    t.answer = tick({"a.pdf"});
    r.arm(t.fs);  // none of the armed failures touches what the scan does
    remove_attachments(t.ctx, t.load(), false);
    // Exactly one error is counted and the folder file is unchanged, whichever step failed.
    EXPECT_EQ(t.ctx.error_count, 1);
    EXPECT_EQ(t.ctx.done_count, 0);
    EXPECT_EQ(read_file(t.inbox()), lines(text));
    EXPECT_TRUE(t.log.has_line("No attachments were removed"));
    EXPECT_TRUE(t.log.has_line("1 Errors!"));
    const auto& full = t.log.full_log();
    EXPECT_TRUE(std::any_of(full.begin(), full.end(), [&](const std::string& l) { return l.rfind(r.prefix, 0) == 0; }))
        << t.log.text();
    // A read or write error in the copy ends the run with its reason.
    const bool io_error = r.prefix == "Cannot write " || r.prefix == "Cannot read " || r.prefix == "Cannot copy ";
    // The open, create and link failures must not produce a Stopped line; the three copy-stage
    // prefixes must also appear after "Stopped on an error: ".
    EXPECT_EQ(std::any_of(full.begin(), full.end(),
                          [&](const std::string& l) { return l.rfind("Stopped on an error: " + r.prefix, 0) == 0; }),
              io_error)
        << t.log.text();
  }
}

}  // namespace
}  // namespace quorvane
