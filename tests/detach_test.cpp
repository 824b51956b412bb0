// Detaching attachments: safe names, decoding checked against Python's
// email package, Thunderbird's detached-part form read back, and what a
// failed save leaves in the message.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "mailbox/io/line_reader.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/model/part_decoder.h"
#include "mailbox/model/saved_names.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/strip.h"
#include "support/store_world.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::file_exists;
using testing::fs_op;
using testing::lines;
using testing::list_names;
using testing::read_file;
using testing::sh_quote;
using testing::shell;
using testing::write_file;

// Each case traces one rule: only the last path component is kept, with either slash as a
// separator. Control bytes, reserved characters and bytes that are not UTF-8 become '_'. Trailing
// blanks and dots go, and a name left empty or '..' becomes 'attachment'. The stem is cut so the
// whole name fits in 200 bytes and the extension survives: 300 a's plus '.pdf' keep 196 a's.
TEST(saved_names, a_name_from_a_message_becomes_one_safe_file_name) {
  const std::string long_stem(300, 'a');
  std::string accents;
  // 150 two-byte é sequences make 300 bytes, so a cut at an even offset always ends between
  // characters.
  for (int i = 0; i < 150; ++i) accents += "\xc3\xa9";
  const struct {
    std::string given, wanted;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"dir/sub/a.txt", "a.txt"},
      {"C:\\Users\\x\\b.doc", "b.doc"},
      {"ctl\x01\x1f\x7f.txt", "ctl___.txt"},
      {"a<b>c:d\"e|f?g*.txt", "a_b_c_d_e_f_g_.txt"},
      {"\xff\xfe.bin", "__.bin"},
      {"\xc3\xa9t\xc3\xa9.pdf", "\xc3\xa9t\xc3\xa9.pdf"},
      {"  spaced.txt. . ", "spaced.txt"},
      {"", "attachment"},
      {"..", "attachment"},
      {"dir/", "attachment"},
      {long_stem + ".pdf", std::string(196, 'a') + ".pdf"},
      {accents + ".pdf", accents.substr(0, 196) + ".pdf"},
      {accents + "x.pdf", accents.substr(0, 196) + ".pdf"},  // 196 splits no sequence either way
      {std::string(250, 'b'), std::string(200, 'b')},
  };
  for (const auto& c : cases) {
    const std::string safe = safe_file_name(c.given);
    EXPECT_EQ(safe, c.wanted) << c.given;
    // This bound is checked for every case, not only the long ones.
    EXPECT_LE(safe.size(), max_saved_name);
  }
  // A multi-byte character is never cut in half.
  const std::string odd = safe_file_name("x" + accents + ".pdf");
  // With a leading 'x', keeping 196 stem bytes would end inside an é, since 1 + 195 leaves an odd
  // count of accent bytes. The stem therefore keeps 194 accent bytes, 195 bytes in all.
  EXPECT_EQ(odd, "x" + accents.substr(0, 194) + ".pdf");
}

TEST(saved_names, numbering_and_urls) {
  // Index 0 leaves the name alone. Any other index goes before the extension, or at the end when
  // there is none.
  EXPECT_EQ(numbered_file_name("a.pdf", 0), "a.pdf");
  EXPECT_EQ(numbered_file_name("a.pdf", 2), "a (2).pdf");
  EXPECT_EQ(numbered_file_name("noext", 1), "noext (1)");
  // The marker ' (12)' takes 5 bytes, so the stem drops from 196 to 191 a's and the name stays at
  // 200 bytes.
  const std::string numbered = numbered_file_name(std::string(196, 'a') + ".pdf", 12);
  EXPECT_EQ(numbered, std::string(191, 'a') + " (12).pdf");
  // The blank, each byte of é, and '#', '?', '%' are escaped, since in a URL they would read as a
  // fragment, a query or an escape. '/' and parentheses stay.
  EXPECT_EQ(file_url("/tmp/a b/\xc3\xa9#?%.txt"), "file:///tmp/a%20b/%C3%A9%23%3F%25.txt");
  EXPECT_EQ(file_url("/x/name (1).pdf"), "file:///x/name%20(1).pdf");
}

// --- Fixtures ---------------------------------------------------------------

std::string base64(const std::string& data);

// What the decoder makes of a content, given line by line, and whether it
// says the content decoded cleanly.
struct decoded {
  // Every chunk the decoder hands to its sink, in the order given.
  std::string bytes;
  // Set from clean() only after finish().
  bool clean = false;
  // The decoder's reason when the content is not clean; tests compare it word for word.
  std::string problem;
};

// Feeds content to a part_decoder one line at a time. Every line but the last carries "\r\n"; the
// last carries none, since its ending belongs to the boundary. finish() runs before clean() and
// problem() are read, so data still pending at the end is judged. The sink appends every chunk and
// always returns true.
decoded decode(const std::string& encoding, const std::string& content) {
  decoded d;
  part_decoder decoder(encoding, [&](std::string_view b) {
    d.bytes.append(b);
    return true;
  });
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = content.find('\n', start);
    // Content without '\n' is one line with an empty ending. A trailing '\n' yields a final empty
    // line, as in "YWI=\n".
    decoder.line(std::string_view(content).substr(start, end == std::string::npos ? std::string::npos : end - start),
                 end == std::string::npos ? "" : "\r\n");
    if (end == std::string::npos) break;
    start = end + 1;
  }
  decoder.finish();
  d.clean = decoder.clean();
  d.problem = decoder.problem();
  return d;
}

// Bytes written as "\x.." pairs, for the expected output of the decoders.
std::string from_hex(std::string_view hex) {
  std::string out;
  // Two hex digits make each byte; the loop bound ignores a lone last digit.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Lines joined by "\n", the last without one: it is the boundary's.
std::string joined(const std::vector<std::string>& l) {
  std::string out = lines(l);
  // pop_back drops the newline lines() puts after the last line, so the content ends where the
  // boundary line begins.
  out.pop_back();
  return out;
}

// Contents as they come from real mail, damaged the ways transport damages
// them, with the bytes Python's email package (get_payload(decode=True))
// makes of them, computed once and written down here.
struct real_content {
  const char* name;
  const char* encoding;
  // Lines joined by '\n', as joined() makes them, fed to decode() or written as a part body.
  std::string content;
  // Expected output, compared byte for byte.
  std::string python_bytes;
};

// Each entry is damaged content that still decodes: the tests require it to be clean and equal to
// python_bytes.
std::vector<real_content> real_contents() {
  return {
      // A uuencoded zip whose lines ended in blanks (zero bits), which a
      // mail relay took off.
      {"uuencode lines without their trailing blanks", "x-uuencode",
       joined({"begin 644 spam.zip", "M 0@/%ATD*S(Y0$=.55QC:G%X?X:-E)NBJ;\"WOL7,T]KAZ._V @D0",
               "M#A4<(RHQ.#]&351;8FEP=WZ%C).:H:BOMKW$R]+9X.?N]0$(#Q8=",
               "M&R(I,#<^14Q36F%H;W9]A(N2F:\"GKK6\\P\\K1V-_F[?3[!PX5'\",J", ",4$L%!@", "`", "end"}),
       from_hex("01080f161d242b323940474e555c636a71787f868d949ba2a9b0b7bec5ccd3dae1e8eff602091000000000000"
                "00e151c232a31383f464d545b626970777e858c939aa1a8afb6bdc4cbd2d9e0e7eef501080f161d0000000000001b"
                "222930373e454c535a61686f767d848b9299a0a7aeb5bcc3cad1d8dfe6edf4fb070e151c232a00000000000050"
                "4b05060000000000000000")},
      // A URL's "=" starts no escape; a soft line break after "100%".
      {"quoted-printable with a stray =", "quoted-printable",
       joined({"Open https://example.org/?a=b&id=7", "now, or =3D this: 100%=", "sure =ZZ a=", "=E2=82=AC"}),
       "Open https://example.org/?a=b&id=7\r\nnow, or = this: 100%sure =ZZ a\xe2\x82\xac"},
      // Two base64 lines ending in a blank and a tab.
      {"base64 lines ending in blanks", "base64",
       joined({"AAMGCQwPEhUYGx4hJCcqLTAzNjk8P0JFSEtOUVRX ", "Wl1gY2ZpbG9ydXh7foGEh4qNkJOWmZyfoqWo\t",
               "q66xtLe6vcDDxsnMz9LV2Nve4eTn6u3w8/b5/P8="}),
       from_hex("000306090c0f1215181b1e2124272a2d303336393c3f4245484b4e5154575a5d606366696c6f7275787b7e8184878a"
                "8d909396999c9fa2a5a8abaeb1b4b7babdc0c3c6c9cccfd2d5d8dbdee1e4e7eaedf0f3f6f9fcff")},
  };
}

// What no decoder can turn back into the file, each with its reason.
struct undecodable_content {
  const char* name;
  const char* encoding;
  std::string content;
  // The exact text problem() must return; the command-line test also builds its error line from
  // it.
  std::string problem;
};

// Each entry must leave the decoder unclean: a base64 group cut short, data after '=' padding,
// uuencode with no begin or no end line, and a non-data line inside a uuencode body.
std::vector<undecodable_content> undecodable_contents() {
  return {
      {"base64 cut off", "base64", "YWJjZGVm\nYWJjZG",
       "base64 data that ends inside a group of four characters (cut short?)"},
      {"base64 data after the padding", "base64", "YQ==\nYWJj",
       "base64 data after the padding on line 2 of its content"},
      {"uuencode without begin", "x-uuencode", "#86)C\n`\nend", "uuencoded data without a \"begin\" line"},
      {"uuencode cut off before end", "x-uuencode", "begin 644 x.bin\n#86)C",
       "uuencoded data without its \"end\" line (cut short?)"},
      {"uuencode with text among its lines, end there", "x-uuencode", "begin 644 x.bin\n#86)C\nnot data\n`\nend",
       "a character that is not uuencoded data on line 3 of its content"},
  };
}

// Three passes: the real contents, simpler forms of each encoding, then the undecodable set, whose
// reasons must match exactly.
TEST(part_decoder, decodes_what_mail_programs_decode_and_refuses_only_the_undecodable) {
  for (const real_content& c : real_contents()) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.encoding, c.content);
    // The problem text is printed only to explain a failure.
    EXPECT_TRUE(d.clean) << d.problem;
    // Compared inside EXPECT_TRUE, so a mismatch does not print the binary bytes.
    EXPECT_TRUE(d.bytes == c.python_bytes);
  }
  const struct {
    const char* name;
    const char* encoding;
    std::string content;
    std::string bytes;
  } more[] = {
      {"base64", "base64", base64("hello world"), "hello world"},
      {"base64, one pad, empty line after", "base64", "YWI=\n", "ab"},
      {"empty base64", "base64", "", ""},
      {"padding a transport repeated", "base64", "YQ===\n", "a"},
      {"quoted-printable", "quoted-printable", "Caf=C3=A9 au =\nlait=20\n=3d", "Caf\xc3\xa9 au lait \r\n="},
      {"a soft line break padded with blanks", "quoted-printable", "a=  \t\nb", "ab"},
      {"an = before a line end that is no escape", "quoted-printable", "x=4\ny", "x=4\r\ny"},
      {"uuencode", "x-uuencode", "begin 644 x.bin\n#86)C\n`\nend", "abc"},
      {"uuencode without the empty line before end", "x-uuencode", "begin 644 x.bin\n#86)C\nend", "abc"},
      {"uuencode with a check character", "x-uuencode", "begin 644 x.bin\n#86)CX\nend", "abc"},
      {"uuencode line of zeros left empty", "x-uuencode", "begin 644 x.bin\n#\n\nend", std::string(3, '\0')},
      {"7bit passes as it is", "7bit", "anything = goes ~~", "anything = goes ~~"},
  };
  // Cases to note: 'YQ===' shows surplus padding is taken. '=20' before a hard break keeps the
  // blank, and the break becomes CRLF. 'x=4' with no second hex digit stays literal. A uuencode
  // line may carry one check character past its length. A line emptied of its blanks still yields
  // the three zero bytes its '#' length gives.
  for (const auto& c : more) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.encoding, c.content);
    EXPECT_TRUE(d.clean) << d.problem;
    EXPECT_TRUE(d.bytes == c.bytes) << d.bytes;
  }
  for (const undecodable_content& c : undecodable_contents()) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.encoding, c.content);
    EXPECT_FALSE(d.clean);
    // Both the verdict and the exact wording are checked.
    EXPECT_EQ(d.problem, c.problem);
  }
}

// Base64 in 76-character lines joined by '\n', the last line without one, ready as a body for
// message(). Three bytes make four digits. A tail of one byte gives two digits and '=='; a tail of
// two bytes gives three digits and '='. For 'hello world', 11 bytes, three full groups give 12
// digits and 'ld' gives 'bGQ=', 16 in all.
std::string base64(const std::string& data) {
  static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out, line;
  std::size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(data[i]) << 16 | static_cast<unsigned char>(data[i + 1]) << 8 |
                       static_cast<unsigned char>(data[i + 2]);
    for (int s = 18; s >= 0; s -= 6) line += digits[(v >> s) & 63];
    // A line is flushed after 19 groups, that is 57 input bytes.
    if (line.size() >= 76) {
      out += line + "\n";
      line.clear();
    }
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    // The bits of an absent second byte stay zero, so the third digit is exact when it is written.
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    line += digits[(v >> 18) & 63];
    line += digits[(v >> 12) & 63];
    line += i + 1 < data.size() ? digits[(v >> 6) & 63] : '=';
    line += '=';
  }
  if (!line.empty()) out += line + "\n";
  // Drops the newline after the last line.
  out.pop_back();
  return out;
}

// 768 bytes, each value from 0 to 255 three times, so the base64 body runs to 14 lines and every
// byte value must survive the round trip.
std::string every_byte() {
  std::string s;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

struct part_spec {
  std::string name_header;  // as written in the header, encoded word or not
  std::string encoding;
  std::string content;  // as written in the message
};

// Builds one mbox message as lines: a 'From ' separator, headers with a fixed Date, a text/plain
// part, then one part per spec. Each spec's name goes in both the folded Content-Type and the
// Content-Disposition, followed by the closing boundary. The final empty line gives the closing
// boundary its line ending once the lines are joined.
std::vector<std::string> message(const std::string& subject, const std::vector<part_spec>& parts) {
  std::vector<std::string> l{"From - Tue Nov 15 08:12:31 1994",
                             "X-Mozilla-Status: 0001",
                             "From: Ann <ann@example.org>",
                             "Date: Tue, 15 Nov 1994 08:12:31 -0500",
                             "Subject: " + subject,
                             "MIME-Version: 1.0",
                             "Content-Type: multipart/mixed; boundary=\"XYZ\"",
                             "",
                             "--XYZ",
                             "Content-Type: text/plain; charset=utf-8",
                             "",
                             "The text of " + subject + ".",
                             ""};
  for (const auto& p : parts) {
    l.push_back("--XYZ");
    l.push_back("Content-Type: application/octet-stream;");
    l.push_back(" name=\"" + p.name_header + "\"");
    l.push_back("Content-Transfer-Encoding: " + p.encoding);
    l.push_back("Content-Disposition: attachment; filename=\"" + p.name_header + "\"");
    l.push_back("");
    std::size_t start = 0;
    // The <= bound lets empty content still add one empty body line. Content ending in '\n'
    // likewise gets a trailing empty line: "abc\n" gives "abc" and "".
    while (start <= p.content.size()) {
      const std::size_t end = p.content.find('\n', start);
      l.push_back(p.content.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  l.push_back("--XYZ--");
  l.push_back("");
  return l;
}

// Message lines joined with CRLF. Tests concatenate two such results to make a two-message Inbox.
std::string crlf(const std::vector<std::string>& l) { return lines(l, "\r\n"); }

// Writes, for every attachment of every message in an mbox, what Python's
// email package decodes into <out>/<n> (n from 0 in document order), and
// the X-Mozilla-External-Attachment-URL of each part that has one, turned
// back into a path, one a line, into <out>/urls.
const char* const python_oracle = R"(
import mailbox, os, sys, urllib.parse
box, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
n = 0
urls = []
for msg in mailbox.mbox(box, create=False):
    for part in msg.walk():
        url = part.get('X-Mozilla-External-Attachment-URL')
        if url:
            assert url.startswith('file://'), url
            urls.append(urllib.parse.unquote(url[len('file://'):]))
        elif part.get_content_disposition() == 'attachment':
            with open(os.path.join(out, str(n)), 'wb') as f:
                f.write(part.get_payload(decode=True))
            n += 1
with open(os.path.join(out, 'urls'), 'w') as f:
    f.write(''.join(u + '\n' for u in urls))
)";

// Each test gets a store with an Inbox and saves under target(). By default every attachment
// offered for selection is ticked; tests replace answer to pick fewer.
struct detach_fixture : ::testing::Test, testing::store_world {
  std::string target() const { return env.path("saved"); }
  // Saved files go under the target by account and folder, so every file saved from Inbox should
  // land directly in this directory.
  std::string folder_dir() const { return target() + "/Local Folders/Inbox"; }

  detach_fixture() {
    ctx.save_attachments_to = target();
    answer = [](select_mode, std::vector<selection_row>& rows) {
      for (auto& r : rows) r.ticked = true;
      return true;
    };
  }

  // Runs the oracle over an mbox; returns its output directory.
  std::string oracle(const std::string& mbox, const std::string& name) {
    // The status must be 0, so a Python failure shows its output rather than leaving empty
    // expectations.
    write_file(env.path("oracle.py"), python_oracle);
    const std::string out = env.path(name);
    int status = -1;
    const std::string said = shell(
        "python3 " + sh_quote(env.path("oracle.py")) + " " + sh_quote(mbox) + " " + sh_quote(out) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << said;
    return out;
  }

  // The folder copy set aside by the run. The result is empty unless exactly one backup exists, so
  // a missing or extra copy shows up as a failed oracle run.
  std::string original() {
    const auto copies = backups();
    if (copies.size() != 1) return std::string();
    return env.path("tmp/" + copies[0]);
  }
};

// Splits on '\n' without a trailing empty element: 'a\nb\n' gives {a, b}, and '' gives nothing.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Seven attachments across two messages exercise the name rules and encodings at once. The oracle
// run on the set-aside original gives the expected bytes; the run on the rewritten Inbox gives the
// saved paths. The two are paired by document order.
TEST_F(detach_fixture, saved_bytes_are_what_python_decodes_and_the_names_are_safe) {
  const std::string qp =
      "Caf=C3=A9 au lait =3D 2 =E2=82=AC, a long line that goes on and on and o=\n"
      "n, broken softly.\nSecond line.=20\nTabs\tstay.";
  const std::string uu = "begin 644 x.bin\n82&5L;&\\L('5U96YC;V1E9\"!W;W)L9\"$*\n`\nend";
  // Names to watch: two path escapes, a quoted backslash, an encoded word, an uppercase encoding
  // name, a control byte, and same.txt once in each message.
  const std::vector<part_spec> first{
      {"../../escape.bin", "base64", base64(every_byte())},
      {"a/b.txt", "quoted-printable", qp},
      {"c\\\\d.txt", "7bit", "plain\nlines here"},  // a quoted backslash: c\d.txt
      {"=?UTF-8?B?w6l0w6kgcsOpc3Vtw6kucGRm?=", "BASE64", base64("%PDF-1.4 not really")},
      {"same.txt", "8bit", "first \xc3\xa9"},
      {"ctl\x01name.txt", "x-uuencode", uu},
  };
  const std::vector<part_spec> second{{"same.txt", "binary", "second"}};
  write_file(inbox(), crlf(message("one", first)) + crlf(message("two", second)));

  remove_attachments(ctx, load(), false);
  EXPECT_EQ(ctx.error_count, 0) << log.text();
  // Done and saved both count 7: every attachment was detached and each was written once.
  EXPECT_EQ(ctx.done_count, 7);
  EXPECT_EQ(ctx.saved_count, 7);

  const std::string expected = oracle(original(), "expected");
  const std::string got = oracle(inbox(), "got");
  // Every part now carries a URL, so Python decodes nothing here; urls lists the saved paths in
  // document order.
  const std::vector<std::string> paths = split_lines(read_file(got + "/urls"));
  ASSERT_EQ(paths.size(), 7u);
  std::int64_t bytes = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    // Every file lies directly in the folder's directory under the target.
    EXPECT_EQ(paths[i].rfind(folder_dir() + "/", 0), 0u);
    // No '/' after the folder directory, so no name reached a subdirectory.
    EXPECT_EQ(paths[i].find('/', folder_dir().size() + 1), std::string::npos);
    for (const char c : paths[i]) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
    ASSERT_TRUE(file_exists(paths[i]));
    // File i pairs with the oracle's file i because both walk the attachments in the same order.
    EXPECT_EQ(read_file(paths[i]), read_file(expected + "/" + std::to_string(i)));
    bytes += static_cast<std::int64_t>(read_file(paths[i]).size());
    struct stat st {};
    ASSERT_EQ(::stat(paths[i].c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 784905151);  // the messages' Date
  }
  EXPECT_EQ(read_file(paths[0]), every_byte());
  EXPECT_EQ(paths[0], folder_dir() + "/escape.bin");
  EXPECT_EQ(paths[1], folder_dir() + "/b.txt");
  // The quoted pair in the header yields c\d.txt, and the backslash then counts as a path
  // separator.
  EXPECT_EQ(paths[2], folder_dir() + "/d.txt");
  EXPECT_EQ(paths[3], folder_dir() + "/\xc3\xa9t\xc3\xa9 r\xc3\xa9sum\xc3\xa9.pdf");
  EXPECT_EQ(paths[4], folder_dir() + "/same.txt");
  // The second same.txt, from the other message, takes the first free number instead of
  // overwriting the first.
  EXPECT_EQ(paths[6], folder_dir() + "/same (1).txt");
  // Nothing landed beside Local Folders, so the '..' names did not climb out of the target.
  EXPECT_EQ(list_names(env.path("saved")), std::vector<std::string>{"Local Folders"});
  EXPECT_EQ(ctx.saved_bytes, bytes);
  // The binary part is logged as 6 bytes, the length of 'second', under the identity method.
  EXPECT_TRUE(log.has_line("Saved attachment [same.txt] to " + folder_dir() + "/same (1).txt (6 bytes, identity)"));
  EXPECT_TRUE(log.has_line("Saved 7 attachments (" + format_size(bytes) + ") to " + target())) << log.text();
}

TEST_F(detach_fixture, content_written_as_lines_longer_than_the_reader_holds_is_saved_whole) {
  // Base64 without line breaks, as some mailers write it, and a text line
  // longer than the reader holds.
  std::string data;
  // More than twice the reader's line limit in bytes. Because 31 is odd, i*31 % 256 runs through
  // all 256 values in each stretch of 256.
  for (std::size_t i = 0; i < 2 * line_reader::default_max_line + 5; ++i) data += static_cast<char>(i * 31 % 256);
  // The text part is one line longer than twice the reader's limit.
  std::string text;
  for (std::size_t i = 0; text.size() < 2 * line_reader::default_max_line + 7; ++i)
    text += static_cast<char>('a' + i % 26);
  write_file(inbox(),
             crlf(message("long", {{"one.bin", "base64", base64(data)}, {"two.txt", "8bit", text + "\nend"}})));

  remove_attachments(ctx, load(), false);
  EXPECT_EQ(ctx.error_count, 0) << log.text();
  EXPECT_EQ(ctx.saved_count, 2);
  EXPECT_TRUE(read_file(folder_dir() + "/one.bin") == data);
  // The 8bit body is saved as written, so the break between the long line and 'end' stays CRLF.
  EXPECT_TRUE(read_file(folder_dir() + "/two.txt") == text + "\r\nend");
}

TEST_F(detach_fixture, the_detached_part_links_the_file_and_everything_else_is_unchanged) {
  const std::vector<part_spec> parts{{"keep.bin", "base64", base64("kept")}, {"go.pdf", "base64", base64("gone")}};
  const auto before = message("one", parts);
  write_file(inbox(), crlf(before));
  ctx.clock = [] { return std::time_t{1286385600}; };  // 2010-10-06 17:20 UTC
  // Only go.pdf is ticked; keep.bin must stay in the message untouched.
  answer = [](select_mode, std::vector<selection_row>& rows) {
    for (auto& r : rows) r.ticked = r.part->filename == "go.pdf";
    return true;
  };
  remove_attachments(ctx, load(), false);
  ASSERT_EQ(ctx.done_count, 1) << log.text();

  // Everything up to the attachment's header block and from its closing
  // boundary on is byte for byte as before.
  const auto first = std::find(before.begin(), before.end(), " name=\"go.pdf\"") - 1;
  // The search runs from the go.pdf block to the closing boundary, the last boundary of the
  // message.
  const auto last = std::find(first, before.end(), "--XYZ--");
  std::vector<std::string> after(before.begin(), first);
  std::tm local{};
  const std::time_t when = 1286385600;
  // The X-Mozilla-Altered date is written in local time, so the expected value is formatted the
  // same way.
  localtime_r(&when, &local);
  char date[64];
  std::strftime(date, sizeof date, "%a %b %d %H:%M:%S %Y", &local);
  // The detached part keeps its Content-Type and Content-Disposition, gains the URL and Altered
  // headers, and drops its Content-Transfer-Encoding. Its body becomes a note quoting the original
  // headers.
  for (const std::string& l : std::vector<std::string>{
           "Content-Type: application/octet-stream;", " name=\"go.pdf\"",
           "Content-Disposition: attachment; filename=\"go.pdf\"",
           "X-Mozilla-External-Attachment-URL: " + file_url(folder_dir() + "/go.pdf"),
           std::string("X-Mozilla-Altered: AttachmentDetached; date=\"") + date + "\"", "",
           "You deleted an attachment from this message. The original MIME headers for the attachment were:",
           "Content-Type: application/octet-stream;", " name=\"go.pdf\"", "Content-Transfer-Encoding: base64",
           "Content-Disposition: attachment; filename=\"go.pdf\"", ""})
    after.push_back(l);
  // From the closing boundary on, the lines are the old ones.
  after.insert(after.end(), last, before.end());
  EXPECT_EQ(read_file(inbox()), crlf(after));
  EXPECT_EQ(read_file(folder_dir() + "/go.pdf"), "gone");

  // Python reads the text and the kept attachment as before, and the
  // detached part's URL names the saved file.
  const std::string got = oracle(inbox(), "got");
  EXPECT_EQ(read_file(got + "/0"), "kept");
  // The oracle turns the URL back into a path with unquote, and that path must equal the saved
  // file.
  EXPECT_EQ(read_file(got + "/urls"), folder_dir() + "/go.pdf\n");

  // The scanner sees the same three parts, the detached one under its name.
  mbox_folder& again = load();
  scan_folders(ctx, again, false);
  ASSERT_EQ(again.messages.size(), 1u);
  const mbox_message& m = *again.messages[0];
  // The detached part still counts as a part and keeps its name and type.
  ASSERT_EQ(m.parts.size(), 4u);
  EXPECT_EQ(m.parts[1]->content_type.rfind("text/plain", 0), 0u);
  EXPECT_EQ(m.parts[2]->filename, "keep.bin");
  EXPECT_EQ(m.parts[3]->filename, "go.pdf");
  EXPECT_EQ(m.parts[3]->content_type.rfind("application/octet-stream", 0), 0u);

  // Detaching again leaves the link alone and saves nothing new.
  ctx.clock = [] { return std::time_t{1286385700}; };  // a moved-aside copy of its own
  answer = [](select_mode, std::vector<selection_row>& rows) {
    for (auto& r : rows) r.ticked = true;
    return true;
  };
  // Every row is ticked, go.pdf included, so its link part must be recognised and skipped.
  remove_attachments(ctx, again, false);
  EXPECT_TRUE(log.has_line("Attachment [go.pdf] is already detached; it is left as it is"));
  EXPECT_EQ(ctx.saved_count, 1);  // keep.bin only
  // There is no 'go (1).pdf', so the link was not saved a second time.
  EXPECT_EQ(list_names(folder_dir()), (std::vector<std::string>{"go.pdf", "keep.bin"}));
  EXPECT_EQ(read_file(folder_dir() + "/go.pdf"), "gone");
  EXPECT_NE(read_file(inbox()).find("X-Mozilla-External-Attachment-URL: " + file_url(folder_dir() + "/go.pdf")),
            std::string::npos);
  EXPECT_EQ(ctx.error_count, 0) << log.text();
}

TEST_F(detach_fixture, an_attachment_that_cannot_be_saved_stays_in_its_message) {
  const std::vector<part_spec> parts{{"big.bin", "base64", base64(std::string(5000, 'x'))},
                                     {"small.txt", "7bit", "small"}};
  const auto before = message("one", parts);
  write_file(inbox(), crlf(before));
  // Writes to big.bin fail after 1000 bytes, and its 5000 bytes of content cannot fit.
  fs.fail_writes_after(1000, ENOSPC, "big.bin");
  remove_attachments(ctx, load(), false);

  // One error for big.bin, and one detach for small.txt.
  EXPECT_EQ(ctx.error_count, 1);
  EXPECT_EQ(ctx.done_count, 1);
  EXPECT_TRUE(log.has_line("ERROR: cannot save attachment [big.bin] to " + folder_dir() +
                           "/big.bin: No space left on device; it stays in its message"))
      << log.text();
  // The partial big.bin is gone; only small.txt remains in the directory.
  EXPECT_EQ(list_names(folder_dir()), std::vector<std::string>{"small.txt"});
  // big.bin's lines are all still there; small.txt's are not.
  const std::string now = read_file(inbox());
  // From big.bin's Content-Type line up to the next boundary, the whole part must appear unchanged
  // and in one run.
  const auto big_start = std::find(before.begin(), before.end(), " name=\"big.bin\"") - 1;
  const auto big_end = std::find(big_start + 1, before.end(), "--XYZ");
  EXPECT_NE(now.find(crlf(std::vector<std::string>(big_start, big_end))), std::string::npos);
  // small.txt's 7bit body is gone from the message, and its link is present in its place.
  EXPECT_EQ(now.find("Content-Transfer-Encoding: 7bit\r\n\r\nsmall"), std::string::npos);
  EXPECT_NE(now.find("X-Mozilla-External-Attachment-URL: " + file_url(folder_dir() + "/small.txt")), std::string::npos);
  EXPECT_TRUE(log.has_line("1 Errors!"));
}

// When no attachment in a folder can be saved, the folder is neither rewritten nor backed up,
// whatever the failure.
TEST_F(detach_fixture, a_folder_whose_attachments_all_fail_is_not_rewritten) {
  const std::string text = crlf(message("one", {{"a.bin", "base64", base64("aaaa")}}));
  write_file(inbox(), text);
  const struct {
    const char* name;
    // Sets up one case's failure before the run.
    std::function<void(detach_fixture&)> arrange;
  } cases[] = {
      {"disk full", [](detach_fixture& f) { f.fs.fail(fs_op::write, ENOSPC, "a.bin"); }},
      {"cannot create", [](detach_fixture& f) { f.fs.fail(fs_op::create_new, EACCES, "a.bin"); }},
      {"sync fails", [](detach_fixture& f) { f.fs.fail(fs_op::sync, EIO, "a.bin"); }},
      {"a link planted where the folder's directory goes",
       [](detach_fixture& f) {
         ::mkdir(f.target().c_str(), 0755);
         ::mkdir(f.env.path("elsewhere").c_str(), 0755);
         // Local Folders becomes a symlink out of the target, so a save that followed it would
         // write into elsewhere.
         ASSERT_EQ(::symlink(f.env.path("elsewhere").c_str(), (f.target() + "/Local Folders").c_str()), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no injected failures and no target directory, so one case's leftovers
    // cannot hide another's result.
    fs.clear();
    shell("rm -rf " + sh_quote(target()));
    c.arrange(*this);
    remove_attachments(ctx, load(), false);
    EXPECT_EQ(ctx.error_count, 1);
    EXPECT_EQ(ctx.done_count, 0);
    EXPECT_TRUE(log.has_line("No attachment in [Inbox] was saved; the folder is left as it is"));
    // The folder file is byte for byte the same, and no backup copy was made.
    EXPECT_EQ(read_file(inbox()), text);
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(file_exists(folder_dir() + "/a.bin"));
  }
  // After all cases, nothing has been written through the planted link.
  EXPECT_TRUE(list_names(env.path("elsewhere")).empty());
}

TEST_F(detach_fixture, a_badly_encoded_attachment_stays_whole_and_nothing_is_saved_for_it) {
  // 5000 bytes encode to 1666 full groups plus a last group ending in '='. Cutting 3 characters
  // leaves one digit in that group, so it ends inside a group of four.
  std::string cut = base64(std::string(5000, 'x'));
  cut.resize(cut.size() - 3);
  const struct {
    const char* name;
    part_spec bad;
    std::string error;
  } cases[] = {
      {"uuencode without begin",
       {"bad.bin", "x-uuencode", "M86)C9&5F9V@`\n`\nend"},
       "ERROR: attachment [bad.bin] cannot be decoded (uuencode: uuencoded data without a \"begin\" line); it stays "
       "in its message and nothing is saved for it"},
      {"base64 data after the padding",
       {"bad.bin", "base64", "YQ==\nYWJj"},
       "ERROR: attachment [bad.bin] cannot be decoded (base64: base64 data after the padding on line 2 of its "
       "content); it stays in its message and nothing is saved for it"},
      {"truncated base64",
       {"bad.bin", "base64", cut},
       "ERROR: attachment [bad.bin] cannot be decoded (base64: base64 data that ends inside a group of four "
       "characters (cut short?)); it stays in its message and nothing is saved for it"},
  };
  std::time_t when = 1286385600;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shell("rm -rf " + sh_quote(target()));
    ctx.clock = [t = when++] { return t; };  // each run's moved-aside copy has its own name
    const auto before = message("one", {c.bad, {"good.txt", "7bit", "good"}});
    write_file(inbox(), crlf(before));
    remove_attachments(ctx, load(), false);
    EXPECT_TRUE(log.has_line(c.error)) << log.text();
    EXPECT_EQ(ctx.error_count, 1) << log.text();
    EXPECT_EQ(ctx.done_count, 1);  // good.txt only
    EXPECT_EQ(list_names(folder_dir()), std::vector<std::string>{"good.txt"});
    // Every line of the bad part is still in the message.
    const auto bad_start = std::find(before.begin(), before.end(), " name=\"bad.bin\"") - 1;
    const auto bad_end = std::find(bad_start + 1, before.end(), "--XYZ");
    // The bad part's lines appear unchanged and in one run.
    EXPECT_NE(read_file(inbox()).find(crlf(std::vector<std::string>(bad_start, bad_end))), std::string::npos);
  }

  // The listing says which ones a detach would refuse, judging a line
  // longer than the reader holds by all of it, as the saving does.
  std::string long_line;
  // Whole groups of four run past twice the reader's limit, so the reader splits the line before
  // its flaw is reached.
  for (std::size_t i = 0; long_line.size() < 2 * line_reader::default_max_line; ++i) long_line += "QUJD";
  long_line += "QQ";  // cut off in its last group
  write_file(inbox(), crlf(message("one", {{"bad.bin", "base64", cut},
                                           {"good.bin", "base64", base64("ok")},
                                           {"long.bin", "base64", long_line}})));
  // --list only reports. It still exits 0 though one row cannot be decoded.
  const auto r = testing::run_cli({"--local-folders", store(), "strip-attachments", "--list"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> listed = split_lines(r.out);
  // Finds a listing row by its name between tabs, or returns empty when no row has it.
  const auto row = [&](const std::string& name) {
    for (const auto& l : listed)
      if (l.find("\t" + name + "\t") != std::string::npos) return l;
    return std::string();
  };
  // The last tab-separated field is the verdict.
  EXPECT_EQ(row("bad.bin").substr(row("bad.bin").rfind('\t')), "\tcannot be decoded") << r.out;
  // long.bin's flaw lies past the reader's limit, so it is reported only if the whole line is
  // judged.
  EXPECT_EQ(row("long.bin").substr(row("long.bin").rfind('\t')), "\tcannot be decoded");
  EXPECT_EQ(row("good.bin").find("cannot be decoded"), std::string::npos) << r.out;
  // good.bin's row must exist, so the check above cannot pass on an empty row.
  EXPECT_FALSE(row("good.bin").empty()) << r.out;
}

// Through the command line as a user runs it: the damaged contents real
// mail carries are saved as Python's email package decodes them; only
// what cannot be decoded stays in its message, with the reason.
TEST_F(detach_fixture, the_command_line_saves_damaged_real_contents_and_refuses_only_the_undecodable) {
  const std::vector<real_content> real = real_contents();
  const std::vector<undecodable_content> undecodable = undecodable_contents();
  std::vector<part_spec> good, bad;
  for (const real_content& c : real)
    good.push_back({"good" + std::to_string(good.size()) + ".bin", c.encoding, c.content});
  for (const undecodable_content& c : undecodable)
    bad.push_back({"bad" + std::to_string(bad.size()) + ".bin", c.encoding, c.content});
  const auto bad_message = message("two", bad);
  // The good parts go in one message and the bad parts in another.
  write_file(inbox(), crlf(message("one", good)) + crlf(bad_message));

  const auto r =
      testing::run_cli({"--local-folders", store(), "strip-attachments", "--name", "*.bin", "--save-to", target()});
  // The exit code is 1 because some attachments could not be decoded, yet the good ones are still
  // saved.
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  for (std::size_t i = 0; i < good.size(); ++i) {
    SCOPED_TRACE(real[i].name);
    EXPECT_TRUE(read_file(folder_dir() + "/" + good[i].name_header) == real[i].python_bytes);
  }
  const std::string now = read_file(inbox());
  for (std::size_t i = 0; i < bad.size(); ++i) {
    const undecodable_content& c = undecodable[i];
    SCOPED_TRACE(c.name);
    // The error names the method: 'uuencode' for x-uuencode and 'base64' for base64.
    const std::string method = std::string(c.encoding) == "base64" ? "base64" : "uuencode";
    const std::string error = "ERROR: attachment [" + bad[i].name_header + "] cannot be decoded (" + method + ": " +
                              c.problem + "); it stays in its message and nothing is saved for it";
    // Each error must end its own line on standard error.
    EXPECT_NE(r.err.find(error + "\n"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(folder_dir() + "/" + bad[i].name_header));
    // The part's lines are all still in the folder.
    const auto start = std::find(bad_message.begin(), bad_message.end(), " name=\"" + bad[i].name_header + "\"") - 1;
    const auto end = std::find(start + 1, bad_message.end(), "--XYZ");
    EXPECT_NE(now.find(crlf(std::vector<std::string>(start, end))), std::string::npos);
  }
  // Only the good files exist in the directory.
  EXPECT_EQ(list_names(folder_dir()).size(), good.size());
}

TEST_F(detach_fixture, a_cancel_after_the_rewrite_keeps_the_saved_files_it_links) {
  // The cancel comes once the new folder file is in place: its attachment
  // is gone from the message, so the saved file is all there is of it.
  write_file(inbox(), crlf(message("one", {{"a.bin", "base64", base64("aaaa")}})));
  // The index file exists, so its deletion is logged and the cancel can fire on that line.
  write_file(inbox() + ".msf", "index");
  log.cancel_on_line = "Deleting " + inbox() + ".msf";
  remove_attachments(ctx, load(), false);
  EXPECT_NE(read_file(inbox()).find("X-Mozilla-External-Attachment-URL: " + file_url(folder_dir() + "/a.bin")),
            std::string::npos);
  EXPECT_EQ(read_file(folder_dir() + "/a.bin"), "aaaa");
  EXPECT_EQ(ctx.done_count, 1);
  EXPECT_EQ(ctx.saved_count, 1);
  // The cancelled run still reports the work done and names the folder it had already changed.
  EXPECT_TRUE(log.has_line("Removed 1 attachments")) << log.text();
  EXPECT_TRUE(log.has_line("Changed before the cancel took effect: [Inbox]")) << log.text();
}

TEST_F(detach_fixture, a_rewrite_that_fails_takes_the_saved_files_back) {
  const std::string text = crlf(message("one", {{"a.bin", "base64", base64("aaaa")}}));
  write_file(inbox(), text);
  // Writes to the folder's new file fail after 10 bytes, so the rewrite fails after a.bin has been
  // saved.
  fs.fail_writes_after(10, ENOSPC, "/lf/.Inbox.quorvane-new");
  remove_attachments(ctx, load(), false);
  EXPECT_EQ(read_file(inbox()), text);
  // The saved file is removed and the count taken back to zero, since the message still holds its
  // attachment.
  EXPECT_FALSE(file_exists(folder_dir() + "/a.bin"));
  EXPECT_EQ(ctx.saved_count, 0);
  EXPECT_TRUE(log.has_line("No attachments were removed"));
}

TEST_F(detach_fixture, the_command_line_saves_under_the_directory_given) {
  write_file(inbox(), crlf(message("one", {{"a.bin", "base64", base64("aaaa")}, {"b.txt", "7bit", "bb"}})));
  const auto r =
      testing::run_cli({"--local-folders", store(), "strip-attachments", "--name", "*.bin", "--save-to", target()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(read_file(folder_dir() + "/a.bin"), "aaaa");
  EXPECT_FALSE(file_exists(folder_dir() + "/b.txt"));
  EXPECT_NE(r.out.find("Saved attachment [a.bin] to " + folder_dir() + "/a.bin (4 bytes, base64)"), std::string::npos)
      << r.out;
  // The summary counts only a.bin and its 4 bytes.
  EXPECT_NE(r.out.find("Saved 1 attachments (4 bytes) to " + target()), std::string::npos) << r.out;
  EXPECT_NE(read_file(inbox()).find("X-Mozilla-External-Attachment-URL: " + file_url(folder_dir() + "/a.bin")),
            std::string::npos);
}

}  // namespace
}  // namespace quorvane
