// The scanner: messages cut at separator lines, header values, the MIME
// part walk with its line ranges and attachment names, and what a scan
// does with files it cannot read or is told to stop reading.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "mailbox/model/scanner.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::lines;
using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Owns a temporary directory, a recording reporter at the given debug level, and a run context
// built from that reporter and a file system. log is declared before ctx, so the reporter exists
// when the context takes it. Level 2 adds the per-message and per-part debug lines that some tests
// compare.
class scan_fixture {
 public:
  explicit scan_fixture(int debug_level = 1, file_system& fs = file_system::real()) : log(debug_level), ctx(log, fs) {}

  // Each call writes the content to Inbox and builds a fresh folder record, dropping the previous
  // one, so a returned reference stays valid only until the next call.
  mbox_folder& scan(const std::string& content) {
    write_file(env.path("Inbox"), content);
    folder = std::make_unique<mbox_folder>(nullptr, "Inbox", env.path("Inbox"));
    scan_folder(ctx, *folder);
    return *folder;
  }

  scoped_test_env env;
  recording_reporter log;
  run_context ctx;
  std::unique_ptr<mbox_folder> folder;
};

std::vector<std::pair<line_no, line_no>> ranges(const mbox_folder& f) {
  std::vector<std::pair<line_no, line_no>> out;
  for (const auto& m : f.messages) {
    EXPECT_EQ(m->linecount, m->endline - m->start_line + 1);
    out.emplace_back(m->start_line, m->endline);
  }
  return out;
}

// "type lines a-b cont c-d [filename]" per part, in parts order.
std::vector<std::string> describe_parts(const mbox_message& m) {
  std::vector<std::string> out;
  // Line numbers are cast to long long to match %lld whatever integer type line_no is.
  for (const auto& p : m.parts)
    out.push_back(strf("%s lines %lld-%lld cont %lld-%lld [%s]", p->content_type.c_str(),
                       static_cast<long long>(p->start_line), static_cast<long long>(p->endline),
                       static_cast<long long>(p->contentstart), static_cast<long long>(p->contentend),
                       p->filename.c_str()));
  return out;
}

const std::vector<std::string> worked_example = {
    "From - Mon Jan 01 00:00:00 2024",
    "X-Mozilla-Status: 0001",
    "From: Ann",
    "Subject: Hi",
    "Content-Type: multipart/mixed;",
    "\tboundary=XYZ",
    "",
    "--XYZ",
    "Content-Type: text/plain",
    "",
    "Hello",
    "--XYZ",
    "Content-Type: application/pdf; name=r.pdf",
    "Content-Disposition: attachment; filename=r.pdf",
    "",
    "JVBERi0x",
    "--XYZ--",
    "",
};

TEST(Scanner, WorkedExampleGivesTheRecordsAndTheDebugLog) {
  // Both line-end styles must give identical records and log lines.
  for (const std::string eol : {"\n", "\r\n"}) {
    SCOPED_TRACE("line end " + std::to_string(eol.size()));
    scan_fixture s(2);
    const mbox_folder& f = s.scan(lines(worked_example, eol));
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.linecount, 18);
    const mbox_message& m = *f.messages[0];
    EXPECT_EQ(m.start_line, 1);
    EXPECT_EQ(m.endline, 18);
    EXPECT_EQ(m.linecount, 18);
    // Message size counts every line's text plus two bytes of line end, whatever the file holds:
    // 258 bytes of text plus 18 × 2 gives 294 for LF and CR LF alike.
    EXPECT_EQ(m.size, 294);
    EXPECT_EQ(m.status, "0001");
    EXPECT_EQ(m.from, "Ann");
    EXPECT_EQ(m.subject, "Hi");
    EXPECT_EQ(describe_parts(m), (std::vector<std::string>{
                                     "multipart/mixed;boundary=xyz lines 1-18 cont 9-16 []",
                                     "text/plain lines 9-11 cont 11-11 []",
                                     "application/pdf; name=r.pdf lines 13-16 cont 16-16 [r.pdf]",
                                 }));
    EXPECT_EQ(m.parts[0]->size, 245);
    EXPECT_EQ(m.parts[1]->size, 29);
    EXPECT_EQ(m.parts[2]->size, 96);
    EXPECT_EQ(m.parts[1]->parent, m.parts[0].get());
    EXPECT_EQ(m.parts[0]->linecount, 18);
    // Only the PDF part is listed as an attachment, and the list points at the part record itself.
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0], m.parts[2].get());

    // One incomplete-headers warning is logged per part, three here, before the debug summary of
    // the message.
    EXPECT_EQ(s.log.full_log(), (std::vector<std::string>{
                                    "Warning: message headers incomplete!",
                                    "Warning: message headers incomplete!",
                                    "Warning: message headers incomplete!",
                                    "Message: lines 1-18, 294 bytes",
                                    "  Part 1. multipart/mixed;boundary=xyz, lines 1-18, cont:9-16",
                                    "  Part 2. text/plain, lines 9-11, cont:11-11",
                                    "  Part 3. application/pdf; name=r.pdf, lines 13-16, cont:16-16",
                                    "1 attachments",
                                    "  Attachment [r.pdf], lines 16-16, 96 bytes",
                                    "[Inbox] contains 1 messages + 0 deleted messages. Number of attachments: 1",
                                }));
  }
}

TEST(Scanner, PartLinesBecomeFileLinesAndStay64Bit) {
  scoped_test_env env;
  recording_reporter log(2);
  run_context ctx(log);
  // parse_message is fed a hand-built message_text, so the message can claim start lines that no
  // file of this size could reach.
  mbox_folder folder(nullptr, "Big", "");
  mbox_message m(&folder);
  const line_no start = 3'000'000'001LL;  // beyond 2^31
  m.start_line = start;
  m.endline = start + 17;
  std::string block;
  message_text text;
  for (const auto& l : worked_example) {
    // add records each line at the byte offset it will have in block, before the line is appended.
    text.add(block.size(), l);
    block += l + "\r\n";
  }
  // The pointer is taken only after the loop, since appending to block may reallocate and move its
  // data.
  text.text = block.data();
  parse_message(ctx.log, m, text);
  EXPECT_EQ(m.parts[2]->contentstart, start + 15);
  EXPECT_EQ(m.parts[2]->start_line, start + 12);
  EXPECT_TRUE(
      log.has_line("  Part 3. application/pdf; name=r.pdf, lines 3000000013-3000000016, cont:3000000016-3000000016"));
  EXPECT_TRUE(log.has_line("Message: lines 3000000001-3000000018, 294 bytes"));
}

// Message boundaries as Thunderbird draws them: a "From " line starts a
// message when it is the file's first line, or when it stands outside a
// header block and the next two lines look like header fields. Every case
// is read with LF, CR LF and mixed line ends.
TEST(Scanner, SeparatorLinesCutMessages) {
  // messages lists the expected first and last line of each message; linecount is the folder's
  // total line count.
  struct separator_case {
    const char* name;
    std::string content;
    std::vector<std::pair<line_no, line_no>> messages;
    line_no linecount;
  };
  // At the end of the file a From line still separates even with fewer than two lines after it. A
  // line holding lone CR characters stays a single line, so that case's folder has five lines. A
  // From line inside a header block is read as a header.
  const std::vector<separator_case> cases = {
      {"lines before the first separator belong to no message",
       lines({"junk", "more", "From a", "X: 1", "Y: 2", "", "x", "From b", "A: 1", "B: 2", "", "y"}),
       {{3, 7}, {8, 12}},
       12},
      {"ten lines, separators on 1 and 6",
       lines({"From a", "S: 1", "", "4", "5", "From b", "A: 1", "B: 2", "9", "10"}),
       {{1, 5}, {6, 10}},
       10},
      {"only an exact From and space at the first column",
       lines({"From a", "", ">From x", "from x", "FROM x", "From:x", "From", " From x", "From\tx", "From b", "A: 1",
              "B: 2"}),
       {{1, 9}, {10, 12}},
       12},
      {"the file's first line needs nothing after it", lines({"From a", "just text"}), {{1, 2}}, 2},
      {"a body From line with no header after it",
       lines({"From a", "Subject: s", "", "From here on", "text", "more"}),
       {{1, 6}},
       6},
      {"a body From line with one header-like line after it",
       lines({"From a", "Subject: s", "", "From the desk of the editor", "Note: read this", "it is prose"}),
       {{1, 6}},
       6},
      {"a body From line with two header lines after it",
       lines({"From a", "Subject: s", "", "From b", "X: 1", "Y: 2", "", "body"}),
       {{1, 3}, {4, 8}},
       8},
      {"a From line in the first message's body",
       lines({"From a", "S: 1", "", "From what I can see", "x", "From b", "S: 2", "T: 3", "", "y"}),
       {{1, 5}, {6, 10}},
       10},
      {"a From line in the last message's body",
       lines({"From a", "S: 1", "", "a", "From b", "S: 2", "T: 3", "", "From me", "bye"}),
       {{1, 4}, {5, 10}},
       10},
      {"folded lines belong to the header before them",
       lines({"From a", "S: s", "", "From b", "Subject: long", " folded", "\tmore", "To: c", "", "x"}),
       {{1, 3}, {4, 10}},
       10},
      {"a folded line right after the From line is no header",
       lines({"From a", "S: s", "", "From b", " folded", "To: c", "Cc: d"}),
       {{1, 7}},
       7},
      {"an empty line right after the From line is no header",
       lines({"From a", "S: s", "", "From b", "", "X: 1", "Y: 2"}),
       {{1, 7}},
       7},
      {"a From line inside a header block is a header line",
       lines({"From a", "From b", "X: 1", "Y: 2", "", "From c", "Z: 3"}),
       {{1, 5}, {6, 7}},
       7},
      {"bare From separators",
       lines({"From ", "X-Mozilla-Status: 0001", "Subject: a", "", "a", "From ", "X-Mozilla-Status: 0001", "Subject: b",
              "", "b"}),
       {{1, 5}, {6, 10}},
       10},
      {"a field name is printable ASCII other than a colon, and may be empty",
       lines({"From a", "S: s", "", "From b", ":x", "Y-Z_1!~: 2"}),
       {{1, 3}, {4, 6}},
       6},
      {"a space in the name is no header",
       lines({"From a", "S: s", "", "From b", "Not a: header", "Y: 2"}),
       {{1, 6}},
       6},
      {"two From lines in a row, the second separates",
       lines({"From a", "S: s", "", "From x", "From b", "X: 1", "Y: 2"}),
       {{1, 4}, {5, 7}},
       7},
      {"at the end of the file a waiting From line separates",
       lines({"From a", "S: s", "", "x", "From b", "X: 1"}),
       {{1, 4}, {5, 6}},
       6},
      {"a From line as the last line separates", lines({"From a", "S: s", "", "x", "From b"}), {{1, 4}, {5, 5}}, 5},
      {"a last line without a line end has nothing against it",
       "From a\nS: s\n\nFrom b\nX: 1\nname-only",
       {{1, 3}, {4, 6}},
       6},
      {"a From line before the first message that fails stays outside",
       lines({"junk", "From x", "not a header", "From a", "X: 1", "Y: 2"}),
       {{4, 6}},
       6},
      {"a lone CR starts no line, so no message",
       lines({"From a", "S: s", "",
              "Hi.\rFrom evil@attacker Mon Jan  1 00:00:00 2024\rFrom: boss@company.example\r"
              "Subject: Please wire the money\r\rPay now.",
              "bye"}),
       {{1, 5}},
       5},
      {"last line without a line end", "From a\nx\nlast", {{1, 3}}, 3},
      {"empty file", "", {}, 0},
      {"no separator at all", lines({"a", "b"}), {}, 2},
  };
  // LF as written; CR LF; and CR LF on every other line.
  const auto with_ends = [](const std::string& lf, int kind) {
    std::string out;
    int n = 0;
    for (const char c : lf) {
      // kind 1 adds a CR before every LF. kind 2 adds one only before the first, third, fifth LF
      // and so on, since n advances only in that mode. CR bytes already in the content are copied
      // as they are.
      if (c == '\n' && (kind == 1 || (kind == 2 && n++ % 2 == 0))) out += '\r';
      out += c;
    }
    return out;
  };
  // Every case runs once per line-end style with its own fixture, and the expected ranges are the
  // same for all three.
  for (const auto& c : cases) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::string(c.name) + (kind == 0 ? " (LF)" : kind == 1 ? " (CR LF)" : " (mixed)"));
      scan_fixture s;
      const mbox_folder& f = s.scan(with_ends(c.content, kind));
      EXPECT_EQ(ranges(f), c.messages);
      EXPECT_EQ(f.linecount, c.linecount);
    }
  }
}

TEST(Scanner, HeaderFields) {
  struct header_case {
    const char* name;
    std::vector<std::string> header;
    std::string from, date, subject, message_id, status;
    // How many short-status warnings the case must log.
    int warnings;
  };
  // Subject and the other named fields take the last line, but the status takes the first, and a
  // later status line is never read, so a short later status logs nothing. A first status under
  // four characters leaves the status empty and logs one warning. Encoded words are decoded in
  // From and Subject, but the Message-ID keeps its raw text.
  const std::vector<header_case> cases = {
      {"the last of two lines wins", {"Subject: one", "Subject: two"}, "", "", "two", "", "", 0},
      {"lines after the first empty line are body",
       {"Subject: a", "", "Subject: b", "Message-ID: <b>"},
       "",
       "",
       "a",
       "",
       "",
       0},
      {"names match without regard to case",
       {"message-id: <x@y>", "SUBJECT:hi", "from:  Ann", "DATE: Mon"},
       "Ann",
       "Mon",
       "hi",
       "<x@y>",
       "",
       0},
      {"Message-Id as many mailers write it", {"Message-Id: <id@host>"}, "", "", "", "<id@host>", "", 0},
      {"a folded Message-ID gives the id", {"Message-ID:", " <id@x>"}, "", "", "", "<id@x>", "", 0},
      {"folded lines are unfolded with one space",
       {"Subject: part one", "\tpart two  ", "  part three", "To: x"},
       "",
       "",
       "part one part two part three",
       "",
       "",
       0},
      {"encoded words decoded in From and Subject only",
       {"From: =?utf-8?B?SsO8cmdlbg==?= <j@x>", "Subject: =?iso-8859-1?Q?Gr=FC=DFe?=", "Message-ID: =?utf-8?B?eA==?="},
       "J\xc3\xbcrgen <j@x>",
       "",
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       "=?utf-8?B?eA==?=",
       "",
       0},
      {"date kept as written after the blanks", {"Date:   Mon, 1 Jan 2024 "}, "", "Mon, 1 Jan 2024 ", "", "", "", 0},
      {"status is trimmed", {"X-Mozilla-Status:   0009  "}, "", "", "", "", "0009", 0},
      // As Thunderbird reads it: the first status line counts, later ones not at all.
      {"the first of two status lines counts",
       {"X-Mozilla-Status: 0001", "X-Mozilla-Status: 0009"},
       "",
       "",
       "",
       "",
       "0001",
       0},
      {"a later short status is not read",
       {"X-Mozilla-Status: 0001", "X-Mozilla-Status: 01"},
       "",
       "",
       "",
       "",
       "0001",
       0},
      {"a short first status leaves it empty",
       {"X-Mozilla-Status: 01", "X-Mozilla-Status: 0009"},
       "",
       "",
       "",
       "",
       "",
       1},
      {"a short status alone leaves it empty", {"X-Mozilla-Status: 01"}, "", "", "", "", "", 1},
      {"the status name is exact", {"x-mozilla-status: 0009", "X-Mozilla-Status2: 00800000"}, "", "", "", "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case becomes one message: a separator line, the header lines, an empty line and a body
    // line.
    std::vector<std::string> text{"From - Mon Jan 01 00:00:00 2024"};
    text.insert(text.end(), c.header.begin(), c.header.end());
    text.push_back("");
    text.push_back("body");
    scan_fixture s;
    const mbox_folder& f = s.scan(lines(text));
    ASSERT_EQ(f.messages.size(), 1u);
    const mbox_message& m = *f.messages[0];
    EXPECT_EQ(m.from, c.from);
    EXPECT_EQ(m.date, c.date);
    EXPECT_EQ(m.subject, c.subject);
    EXPECT_EQ(m.message_id, c.message_id);
    EXPECT_EQ(m.status, c.status);
    int warnings = 0;
    for (const auto& l : s.log.full_log())
      warnings += l == "WARNING: found \"X-Mozilla-Status\" with less than 4 charakters";
    EXPECT_EQ(warnings, c.warnings);
  }
}

TEST(Scanner, NestedMultipartWithBoundaryAsWritten) {
  scan_fixture s;
  // The boundary is quoted and mixed-case in the header. Parts are cut on its exact case, while
  // the recorded type is lower-cased.
  const mbox_folder& f = s.scan(lines({
      "From x",                                                    // 1
      "Content-Type: multipart/mixed; boundary=\"OuTeR\"; x=y",    // 2
      "",                                                          // 3
      "preamble",                                                  // 4
      "--OuTeR",                                                   // 5
      "Content-Type: multipart/alternative; boundary=inner; x=y",  // 6
      "",                                                          // 7
      "--inner",                                                   // 8
      "Content-Type: text/plain",                                  // 9
      "",                                                          // 10
      "plain",                                                     // 11
      "--inner",                                                   // 12
      "Content-Type: text/html",                                   // 13
      "",                                                          // 14
      "<p>html</p>",                                               // 15
      "--inner--",                                                 // 16
      "",                                                          // 17
      "--OuTeR",                                                   // 18
      "Content-Type: application/octet-stream; name=\"a.bin\"",    // 19
      "Content-Disposition: attachment;",                          // 20
      " filename=\"a.bin\"",                                       // 21
      "",                                                          // 22
      "AAAA",                                                      // 23
      "",                                                          // 24
      "--OuTeR--",                                                 // 25
  }));
  ASSERT_EQ(f.messages.size(), 1u);
  const mbox_message& m = *f.messages[0];
  EXPECT_EQ(describe_parts(m), (std::vector<std::string>{
                                   "multipart/mixed; boundary=\"outer\"; x=y lines 1-25 cont 6-24 []",
                                   "multipart/alternative; boundary=inner; x=y lines 6-17 cont 9-15 []",
                                   "text/plain lines 9-11 cont 11-11 []",
                                   "text/html lines 13-15 cont 15-15 []",
                                   "application/octet-stream; name=\"a.bin\" lines 19-24 cont 23-23 [a.bin]",
                               }));
  // Parents follow the nesting: the text part's parent is the inner multipart, the attachment's is
  // the outer one.
  EXPECT_EQ(m.parts[2]->parent, m.parts[1].get());
  EXPECT_EQ(m.parts[4]->parent, m.parts[0].get());
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0], m.parts[4].get());
  // every line of the part but the joined line 21
  EXPECT_EQ(m.parts[4]->size, 52 + 32 + 4);
}

TEST(Scanner, ZeroLinePartAndTypeOnTheLastLine) {
  scan_fixture s;
  const mbox_folder& f = s.scan(lines({
      "From x",
      "",
      "From x",  // a second message, so that part numbers are shifted
      "MIME-Version: 1.0",
      "Content-Type: multipart/mixed; boundary=b1",
      "",
      "--b1",
      "--b1",
      "Content-Type: text/plain",
      "--b1--",
  }));
  ASSERT_EQ(f.messages.size(), 2u);
  const mbox_message& m = *f.messages[1];
  EXPECT_EQ(describe_parts(m), (std::vector<std::string>{
                                   "multipart/mixed; boundary=b1 lines 3-10 cont 8-9 []",
                                   " lines 8-7 cont 1-1 []",  // unset (-1) values are shifted too
                                   "text/plain lines 9-9 cont 11-9 []",
                               }));
  EXPECT_EQ(m.parts[1]->linecount, 0);
}

TEST(Scanner, AttachmentNames) {
  struct name_case {
    std::vector<std::string> header;
    std::string filename;  // of the top part
  };
  // With disposition attachment but no filename, or an empty one, the name is "attachment"; inline
  // gives no name. Only the first Content-Disposition line decides. RFC 2231 sections are joined
  // in order and percent-decoded, and an encoded word inside a quoted filename is decoded too.
  const std::vector<name_case> cases = {
      {{"Content-Disposition: attachment; filename=\"a b.pdf\""}, "a b.pdf"},
      {{"Content-Disposition: attachment; filename=r.pdf; size=5"}, "r.pdf"},
      {{"Content-Disposition: ATTACHMENT; FILENAME=up.txt"}, "up.txt"},
      {{"Content-Disposition: attachment"}, "attachment"},
      {{"Content-Disposition: attachment; filename="}, "attachment"},
      {{"Content-Disposition: inline; filename=x.txt"}, ""},
      {{"Content-Disposition: attachment; filename*=UTF-8''a.txt"}, "a.txt"},
      // RFC 2231 sections on folded lines, as Thunderbird writes long names
      {{"Content-Disposition: attachment;", " filename*0*=UTF-8''Bericht%20M%C3%A4rz%20mit%20einem%20langen%20Na;",
        " filename*1*=men.pdf"},
       "Bericht M\xc3\xa4rz mit einem langen Namen.pdf"},
      {{"Content-Disposition: attachment;", "\tfilename*0=\"Bericht\";", "\tfilename*1=\".pdf\""}, "Bericht.pdf"},
      // the parameter of that exact name
      {{"Content-Disposition: attachment; x-filename=no.txt; filename=yes.txt"}, "yes.txt"},
      {{"Content-Disposition: attachment;", "\tfilename=\"=?utf-8?B?w6RiYy5wZGY=?=\""},
       "\xc3\xa4"
       "bc.pdf"},
      {{"Content-Disposition: inline", "Content-Disposition: attachment; filename=second.txt"}, ""},
      // a multipart part is never an attachment, whichever line comes first
      {{"Content-Type: multipart/mixed; boundary=zz", "Content-Disposition: attachment; filename=m.zip"}, ""},
      {{"Content-Disposition: attachment; filename=m.zip", "Content-Type: multipart/mixed; boundary=zz"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header[0]);
    std::vector<std::string> text{"From x"};
    text.insert(text.end(), c.header.begin(), c.header.end());
    // The body holds the zz boundary, so the multipart cases get parts while the others treat it
    // as plain content.
    text.insert(text.end(), {"", "data", "--zz", "Content-Type: text/plain", "", "x", "--zz--"});
    scan_fixture s;
    const mbox_message& m = *s.scan(lines(text)).messages.at(0);
    EXPECT_EQ(m.parts.at(0)->filename, c.filename);
    // The top part is listed as the sole attachment exactly when it gets a filename.
    EXPECT_EQ(m.attachments.size() == 1 && m.attachments[0] == m.parts[0].get(), !c.filename.empty());
  }
}

TEST(Scanner, OnlyAPartsOwnHeaderBlockNamesItsTypeAndAttachment) {
  // A forwarded message: its part has no disposition of its own, and the
  // attachment inside it must not lend it its name.
  const std::vector<std::string> forwarded = {
      "From - Mon Jan 01 00:00:00 2024",
      "Content-Type: multipart/mixed; boundary=\"OUT\"",
      "",
      "--OUT",
      "Content-Type: text/plain",
      "",
      "See below.",
      "--OUT",
      "Content-Type: message/rfc822",
      "",
      "From: Bob",
      "Subject: pixel",
      "Content-Type: image/png; name=\"whitePixel.png\"",
      "Content-Disposition: attachment; filename=\"whitePixel.png\"",
      "",
      "iVBORw0KGgo=",
      "--OUT",
      "Content-Type: message/rfc822",
      "Content-Disposition: attachment; filename=\"fwd.eml\"",
      "",
      "Subject: kept",
      "",
      "text",
      "--OUT--",
  };
  scan_fixture s;
  const mbox_message& m = *s.scan(lines(forwarded)).messages.at(0);
  EXPECT_EQ(describe_parts(m), (std::vector<std::string>{
                                   "multipart/mixed; boundary=\"out\" lines 1-24 cont 5-23 []",
                                   "text/plain lines 5-7 cont 7-7 []",
                                   "message/rfc822 lines 9-16 cont 11-16 []",
                                   "message/rfc822 lines 18-23 cont 21-23 [fwd.eml]",
                               }));
  ASSERT_EQ(m.attachments.size(), 1u);
  EXPECT_EQ(m.attachments[0]->filename, "fwd.eml");
  // Lines after the header block still count in the part's size.
  std::int64_t forwarded_size = 0;
  // i - 1 turns the 1-based line number into a vector index; sizes are text lengths without line
  // ends.
  for (int i = 9; i <= 16; ++i) forwarded_size += static_cast<std::int64_t>(forwarded[i - 1].size());
  EXPECT_EQ(m.parts[2]->size, forwarded_size);

  // A message whose body merely mentions a Content-Type line.
  const std::vector<std::string> body_only = {"From x", "Subject: y", "", "Content-Type: text/html", "hi"};
  scan_fixture t;
  EXPECT_EQ(describe_parts(*t.scan(lines(body_only)).messages.at(0)),
            (std::vector<std::string>{" lines 1-5 cont -1--1 []"}));
}

TEST(Scanner, BoundariesThatMatchNothing) {
  // The boundary here is empty, has no value or is missing, so the "--" and "----" lines split
  // nothing. The last header has no colon, so it is no field, and the type reads "undefined" with
  // its content lines unchecked.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Content-Type: multipart/mixed; boundary=\"\"", "multipart/mixed; boundary=\"\""},
      {"Content-Type: multipart/mixed; boundary", "multipart/mixed; boundary"},
      {"Content-Type: multipart/mixed", "multipart/mixed"},
      {"Content-Type multipart/mixed", "undefined"},
  };
  for (const auto& [header, type] : cases) {
    SCOPED_TRACE(header);
    scan_fixture s;
    const mbox_message& m =
        *s.scan(lines({"From x", header, "", "--", "Content-Type: text/plain", "", "x", "----"})).messages.at(0);
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0]->content_type, type);
    if (type != "undefined") {
      EXPECT_EQ(m.parts[0]->contentstart, -1);
    }
  }
}

TEST(Scanner, BoundaryFoundAnywhereInALineAndOnlyWhenWhole) {
  const std::string b = "AbCdEfGh_1234567890";
  for (std::size_t pad = 0; pad <= 70; ++pad) {  // every position in a 64-byte round
    SCOPED_TRACE("pad " + std::to_string(pad));
    const std::string lead(pad, 'x');
    scan_fixture s;
    // The boundary is matched anywhere in a line, after any leading bytes, not only at its start.
    const mbox_message& m = *s.scan(lines({
                                        "From x",
                                        "Content-Type: multipart/mixed; boundary=\"" + b + "\"",
                                        "",
                                        lead + "--" + b,
                                        "Content-Type: text/plain",
                                        "",
                                        "--AbCdEfGh_1234X67890 " + lead,  // first and last byte agree
                                        lead + "--abcdefgh_1234567890",   // the match is case-sensitive
                                        "AbCdEfGh_123456789",             // one byte short
                                        lead + "--" + b + "--",
                                    }))
                                 .messages.at(0);
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0]->contentstart, 5);
    EXPECT_EQ(m.parts[0]->contentend, 9);
    EXPECT_EQ(m.parts[1]->start_line, 5);
    EXPECT_EQ(m.parts[1]->endline, 9);
  }
}

TEST(Scanner, MessageLargerThanManyReadBlocks) {
  std::vector<std::string> text = {"From a",
                                   "Subject: big",
                                   "Content-Type: multipart/mixed; boundary=\"=b\"",
                                   "",
                                   "--=b",
                                   "Content-Type: application/zip",
                                   "Content-Disposition: attachment; filename=z.zip",
                                   ""};
  const std::string data(76, 'Q');
  // Data lines are 76 bytes, 78 with CR LF, so 60000 of them pass 4.6 MB and cross many reads.
  for (int i = 0; i < 60000; ++i) text.push_back(data);  // about 4.6 MB
  text.insert(text.end(), {"--=b--", "From b", "Subject: after"});
  scan_fixture s;
  const mbox_folder& f = s.scan(lines(text, "\r\n"));
  ASSERT_EQ(f.messages.size(), 2u);
  const mbox_message& big = *f.messages[0];
  // Header and part lines fill 1 to 8, the data 9 to 60008, and the closing boundary 60009. "From
  // b" on 60010 starts the second message even with one line after it, since the file ends there.
  EXPECT_EQ(big.endline, 60009);
  ASSERT_EQ(big.attachments.size(), 1u);
  EXPECT_EQ(big.attachments[0]->contentstart, 9);
  EXPECT_EQ(big.attachments[0]->contentend, 60008);
  // The size adds the 29-byte Content-Type line, the 47-byte Content-Disposition line, the empty
  // line and 60000 × 76 bytes of data, with no line ends.
  EXPECT_EQ(big.attachments[0]->size, 29 + 47 + 60000LL * 76);
  EXPECT_EQ(f.messages[1]->subject, "after");
}

TEST(Scanner, LinesTooLongToHoldCountWholeAndHideNothingAfterThem) {
  // Longer than the reader holds of a line: before the first message, as a
  // header, as a body line, and as an attachment's one line of content.
  const std::string huge(3 * line_reader::default_max_line + 17, 'x');
  const std::vector<std::string> text = {huge,
                                         "From a",
                                         "X-Long: " + huge,
                                         "Subject: first",
                                         "X-Mozilla-Status: 0001",
                                         "",
                                         huge,
                                         "From b",
                                         "X-Mozilla-Status: 0009",
                                         "From: Bob",
                                         "Subject: second",
                                         "Message-ID: <m@b>",
                                         "",
                                         "body",
                                         "From c",
                                         "Subject: third",
                                         "Content-Type: multipart/mixed; boundary=\"=_z\"",
                                         "",
                                         "--=_z",
                                         "Content-Type: application/octet-stream",
                                         "Content-Disposition: attachment; filename=big.bin",
                                         "",
                                         huge,
                                         "--=_z--",
                                         ""};
  scan_fixture s;
  write_file(s.env.path("Inbox"), lines(text, "\r\n"));
  mbox_folder f(nullptr, "Inbox", s.env.path("Inbox"));
  // Only the start of each long line is held: the buffer keeps the size it
  // had for a folder of short lines.
  scan_buffers buffers(file_system::real());
  write_file(s.env.path("Small"), "From a\r\nSubject: small\r\n\r\nbody\r\n");
  mbox_folder small(nullptr, "Small", s.env.path("Small"));
  scan_folder(s.ctx, small, buffers);
  const std::size_t capacity = buffers.reader.capacity();
  scan_folder(s.ctx, f, buffers);
  EXPECT_EQ(buffers.reader.capacity(), capacity);

  EXPECT_EQ(f.linecount, static_cast<line_no>(text.size()));
  ASSERT_EQ(f.messages.size(), 3u);
  EXPECT_EQ(ranges(f), (std::vector<std::pair<line_no, line_no>>{{2, 7}, {8, 14}, {15, 25}}));
  const mbox_message& a = *f.messages[0];
  EXPECT_EQ(a.subject, "first");
  EXPECT_EQ(a.status, "0001");
  std::int64_t a_size = 0;
  for (int i = 1; i <= 6; ++i) a_size += static_cast<std::int64_t>(text[static_cast<std::size_t>(i)].size()) + 2;
  EXPECT_EQ(a.size, a_size);
  const mbox_message& b = *f.messages[1];
  // b starts right after a long body line and its fields are still read; its status 0009 makes it
  // the folder's one deleted message.
  EXPECT_EQ(b.status, "0009");
  EXPECT_EQ(b.from, "Bob");
  EXPECT_EQ(b.subject, "second");
  EXPECT_EQ(b.message_id, "<m@b>");
  EXPECT_EQ(f.deleted.size(), 1u);
  const mbox_message& c = *f.messages[2];
  EXPECT_EQ(c.subject, "third");
  ASSERT_EQ(c.attachments.size(), 1u);
  const message_part& big = *c.attachments[0];
  EXPECT_EQ(big.filename, "big.bin");
  EXPECT_EQ(big.start_line, 20);
  EXPECT_EQ(big.endline, 23);
  EXPECT_EQ(big.contentstart, 23);
  EXPECT_EQ(big.contentend, 23);
  // 38 and 49 are the lengths of the part's Content-Type and Content-Disposition lines, and the
  // long content line counts in full.
  EXPECT_EQ(big.size, 38 + 49 + static_cast<std::int64_t>(huge.size()));
}

// Hands out at most `most` bytes per read, so that lines end, and "From "
// lines start, on every side of where the data read so far ends.
class short_reads_fs : public file_system {
 public:
  explicit short_reads_fs(std::size_t most) : most_(most) {}
  ssize_t read(int fd, void* buffer, size_t count) override {
    // Each read asks for the smaller of the request and most_, so content arrives in slices no
    // longer than most_.
    return file_system::read(fd, buffer, count < most_ ? count : most_);
  }

 private:
  std::size_t most_;
};

// Everything the records say of a folder, one line per message.
std::vector<std::string> describe_folder(const mbox_folder& f) {
  std::vector<std::string> out;
  for (const auto& m : f.messages) {
    std::string d =
        strf("%lld-%lld %lld lines %lld bytes [%s] [%s] [%s] [%s] [%s]", static_cast<long long>(m->start_line),
             static_cast<long long>(m->endline), static_cast<long long>(m->linecount), static_cast<long long>(m->size),
             m->from.c_str(), m->status.c_str(), m->date.c_str(), m->subject.c_str(), m->message_id.c_str());
    for (const std::string& p : describe_parts(*m)) d += " | " + p;
    // Part sizes follow the part descriptions, in parts order.
    for (const auto& p : m->parts) d += strf(" %lld", static_cast<long long>(p->size));
    out.push_back(d);
  }
  out.push_back(strf("%lld lines, %zu deleted", static_cast<long long>(f.linecount), f.deleted.size()));
  return out;
}

// Body lines are taken in runs from the data read so far: wherever a read
// ends, before a "From " line, inside a line end or in a line's text, the
// records and the log come out as when each line is read on its own.
TEST(Scanner, RecordsDoNotDependOnWhereReadsEnd) {
  std::vector<std::string> text;
  const auto add = [&text](std::initializer_list<std::string> l) { text.insert(text.end(), l); };
  // Six messages, each with two body lines starting with "From " that must not separate. The first
  // is followed by plain text, the second by one header-like line and then an empty one. Messages
  // 1 and 4 get status 0009.
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    add({"From - Mon Jan 01 00:00:0" + n + " 2024",
         "X-Mozilla-Status: 000" + std::string(i % 3 == 1 ? "9" : "1"),
         "From: Sender " + n,
         "Subject: message " + n,
         "Content-Type: multipart/mixed; boundary=\"=b" + n + "\"",
         "",
         "--=b" + n,
         "Content-Type: text/plain",
         "",
         "From what I can see, " + n,
         "this is body text",
         "From the desk",
         "Note: of the editor",
         "",
         "--=b" + n,
         "Content-Type: application/pdf",
         "Content-Disposition: attachment; filename=r" + n + ".pdf",
         "",
         "JVBERi0x\rlone CR",
         "cGFnZQ==",
         "--=b" + n + "--",
         ""});
  }
  // CR LF on some lines, LF on the others; the last line has no end.
  std::string content;
  for (std::size_t i = 0; i < text.size(); ++i) content += text[i] + (i % 3 == 0 ? "\r\n" : "\n");
  content += "From the last line, without an end";

  // Debug level 2, so the per-part debug lines are compared too.
  scan_fixture whole(2);
  const std::vector<std::string> expected = describe_folder(whole.scan(content));
  ASSERT_EQ(whole.folder->messages.size(), 7u);  // the last line separates too
  // Very small reads and reads around 64 bytes place read ends before, inside and after line ends
  // and "From " lines.
  for (const std::size_t most : {1u, 2u, 5u, 63u, 64u, 65u, 100u}) {
    SCOPED_TRACE("reads of at most " + std::to_string(most) + " bytes");
    short_reads_fs fs(most);
    scan_fixture s(2, fs);
    EXPECT_EQ(describe_folder(s.scan(content)), expected);
    EXPECT_EQ(s.log.full_log(), whole.log.full_log());
  }
}

// Fails opens or reads on request and counts open descriptors.
class faulty_fs : public file_system {
 public:
  bool fail_open = false;
  int good_reads = -1;  // reads before the failing one; -1 = never fail
  int open_files = 0;
  int open_read(const std::string& path) override {
    // The failure comes before the real file system is touched, with errno set for the error text
    // the scanner logs.
    if (fail_open) {
      errno = EACCES;
      return -1;
    }
    const int fd = file_system::open_read(path);
    if (fd >= 0) ++open_files;
    return fd;
  }
  ssize_t read(int fd, void* buffer, size_t count) override {
    // good_reads counts down only while positive, so -1 never reaches 0 and never fails.
    if (good_reads == 0) {
      errno = EIO;
      return -1;
    }
    if (good_reads > 0) --good_reads;
    // Reads are also capped at 16 bytes, so even a small file takes several reads and a failure
    // can land mid-file.
    return file_system::read(fd, buffer, count < 16 ? count : 16);
  }
  bool close(int fd) override {
    // open_files rises only on successful opens and falls on every close, so 0 after a scan means
    // each opened descriptor was closed.
    --open_files;
    return file_system::close(fd);
  }
};

TEST(Scanner, FilesThatCannotBeReadAreErrorsOrRaise) {
  // The text is 42 bytes before line ends. The first message's status 0009 marks it deleted, and
  // "From b" separates because two header fields follow it.
  const std::string box = lines({"From a", "X-Mozilla-Status: 0009", "", "From b", "X: 1", "Y: 2"});
  faulty_fs fs;
  scan_fixture s(1, fs);
  mbox_folder& f = s.scan(box);
  ASSERT_EQ(f.messages.size(), 2u);
  // A full scan records the file's size and a nonzero modification time.
  EXPECT_TRUE(f.scanned);
  EXPECT_EQ(f.scanned_size, box.size());
  EXPECT_NE(f.scanned_mtime_ns, 0);
  // The log length is kept so that later checks see only the lines added afterwards.
  const std::size_t logged = s.log.full_log().size();

  // cannot be opened: an error naming the file and the reason, counted,
  // and no records left for an operation to act on
  fs.fail_open = true;
  scan_folder(s.ctx, f);
  EXPECT_TRUE(f.messages.empty());
  EXPECT_TRUE(f.deleted.empty());
  EXPECT_FALSE(f.scanned);
  EXPECT_EQ(s.ctx.error_count(), 1);
  EXPECT_EQ(
      std::vector<std::string>(s.log.full_log().begin() + static_cast<std::ptrdiff_t>(logged), s.log.full_log().end()),
      std::vector<std::string>{"ERROR: cannot read " + s.env.path("Inbox") + ": Permission denied"});
  EXPECT_EQ(testing::read_file(s.env.path("Inbox")), box);
  fs.fail_open = false;

  // a FIFO at a folder's name is never opened (that would wait for a writer)
  const std::string pipe = s.env.path("Pipe");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  mbox_folder fifo(nullptr, "Pipe", pipe);
  scan_folder(s.ctx, fifo);
  // The FIFO counts as a second error.
  EXPECT_EQ(s.ctx.error_count(), 2);
  EXPECT_EQ(s.log.full_log().back(), "ERROR: cannot read " + pipe + ": not a regular file");

  // read error: raised after the file was closed, and the records are not
  // taken for a scan of the whole file
  fs.good_reads = 2;
  // With 16-byte reads, two good reads deliver 32 bytes, fewer than the box holds, so the third
  // read fails mid-file and io_error leaves scan_folder.
  EXPECT_THROW(scan_folder(s.ctx, f), io_error);
  EXPECT_EQ(fs.open_files, 0);
  EXPECT_FALSE(f.scanned);

  // a record without a file is never scanned, even when one appears later
  mbox_folder late(nullptr, "Late", s.env.path("Late"));
  write_file(s.env.path("Late"), box);
  scan_folder(s.ctx, late);
  EXPECT_TRUE(late.messages.empty());
  EXPECT_FALSE(late.scanned);

  // a rescan replaces the records rather than adding to them
  fs.good_reads = -1;
  scan_folder(s.ctx, f);
  EXPECT_EQ(f.messages.size(), 2u);
  // The counts match the first scan rather than doubling, and the 0009 message is again the one
  // deleted record.
  EXPECT_EQ(f.deleted.size(), 1u);
  EXPECT_TRUE(f.scanned);
}

TEST(Scanner, CancelClosesTheMessageWithTheLinesReadSoFar) {
  scan_fixture s;
  s.log.cancel_after_pumps = 4;  // one pump per line until a message is closed
  const mbox_folder& f = s.scan(lines({"From a", "Subject: s", "", "body 1", "body 2", "From b", "x"}));
  EXPECT_EQ(f.linecount, 4);
  EXPECT_EQ(ranges(f), (std::vector<std::pair<line_no, line_no>>{{1, 4}}));
  EXPECT_EQ(f.messages[0]->subject, "s");
  EXPECT_FALSE(f.scanned);
  // One part gives one warning, and at debug level 1 no per-message debug lines appear.
  EXPECT_EQ(s.log.full_log(), (std::vector<std::string>{
                                  "Warning: message headers incomplete!",
                                  "Canceled",
                                  "[Inbox] contains 1 messages + 0 deleted messages. Number of attachments: 0",
                              }));
}

}  // namespace
}  // namespace quorvane
