#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mailbox/model/mail_text.h"

namespace quorvane {
namespace {

TEST(FormatSize, UnitsThresholdsAndThousands) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 bytes"},
      {300, "300 bytes"},
      {1000, "1000 bytes"},
      {1001, "1,001 bytes"},
      {10239, "10,239 bytes"},
      {10240, "10 kb"},
      {5242880, "5,120 kb"},
      {10485759, "10,239 kb"},
      {10485760, "10 Mb"},
      {10737418239LL, "10,239 Mb"},
      {10737418240LL, "10 Gb"},
      {1100LL * 1073741824LL, "1,100 Gb"},
      {1002 * 1024 + 5, "1,002 kb"},  // the three digits keep their leading zeros
      {-5000, "-5000 bytes"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(format_size(n), text) << n;
}

TEST(DecodeHeader, EncodedWords) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text, no word", "plain text, no word"},
      {"=?utf-8?B?SGVsbG8=?=", "Hello"},
      {"=?UTF-8?b?SGVsbG8=?=", "Hello"},
      // Q: underscore is a space, =XX a byte, then Latin-1 to UTF-8
      {"=?iso-8859-1?q?Caf=E9_au_lait?=", "Caf\xc3\xa9 au lait"},
      {"=?ISO-8859-15?Q?=A4uro?=",
       "\xe2\x82\xac"
       "uro"},
      // unknown charset: Windows-1252 (0x80 is the euro sign there)
      {"=?x-unknown?Q?=80_5?=", "\xe2\x82\xac 5"},
      // bytes that the charset cannot decode become U+FFFD
      {"=?us-ascii?Q?a=FFb?=",
       "a\xef\xbf\xbd"
       "b"},
      // UTF-8 words stay as they are, even when malformed
      {"=?utf-8?Q?=FF?=", "\xff"},
      // text around and between words is kept
      {"Re: =?utf-8?B?SGk=?= there", "Re: Hi there"},
      // a space ending the text and one starting the word collapse
      {"a =?utf-8?Q?_b?=", "a b"},
      // characters outside the Base64 alphabet are skipped
      {"=?utf-8?B?SGV sbG8=?=", "Hello"},
      // an unknown encoding leaves the data as written
      {"=?utf-8?X?a=41?=", "a=41"},
      // incomplete words end decoding, and do not loop
      {"abc=?", "abc"},
      {"abc =?utf-8?B?SGk", "abc "},
      {"x =?utf-8?B", "x "},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_header(in), out) << in;
}

TEST(DecodeHeader, WhiteSpaceBetweenAdjacentWordsIsDropped) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=?UTF-8?Q?a?= =?UTF-8?Q?b?=", "ab"},
      {"=?utf-8?B?SGVs?= =?utf-8?B?bG8=?=", "Hello"},
      {"=?UTF-8?Q?a?=\t=?UTF-8?Q?b?=", "ab"},
      {"=?UTF-8?Q?a?= \t  =?UTF-8?Q?b?=", "ab"},
      {"=?UTF-8?Q?a?=\r\n =?UTF-8?Q?b?=", "ab"},  // a folded line
      {"=?UTF-8?Q?a?==?UTF-8?Q?b?=", "ab"},
      {"=?UTF-8?Q?a?= =?UTF-8?Q?b?= =?UTF-8?Q?c?=", "abc"},
      // a blank inside a word is text
      {"=?UTF-8?Q?a_?= =?UTF-8?Q?b?=", "a b"},
      // next to plain text the blank stays
      {"Re: =?UTF-8?Q?a?= x", "Re: a x"},
      {"=?UTF-8?Q?a?= - =?UTF-8?Q?b?=", "a - b"},
      // words in different charsets are each converted
      {"=?ISO-8859-1?Q?=E4?= =?UTF-8?Q?=C3=B6?=", "\xc3\xa4\xc3\xb6"},
      // a character split over two words, as long subjects get split
      {"=?UTF-8?Q?M=C3?= =?UTF-8?Q?=A4rz?=", "M\xc3\xa4rz"},
      {"=?windows-1251?Q?=C0?= =?Windows-1251?Q?=C1?=", "\xd0\x90\xd0\x91"},
      // an incomplete word after a word still ends the text
      {"=?UTF-8?Q?a?= =?UTF-8?Q", "a "},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_header(in), out) << in;
}

TEST(DecodeHeader, Iso2022JpKeepsItsEscapeSequences) {
  // "te" and "su" in hiragana; ISO-2022-JP switches to JIS X 0208 with
  // ESC $ B and back with ESC ( B.
  const std::string tesu = "\xe3\x81\xa6\xe3\x81\x99";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=?ISO-2022-JP?B?GyRCJEYkORsoQg==?=", tesu},
      {"=?iso-2022-jp?Q?=1B$B$F$9=1B(B?=", tesu},
      {"Re: =?ISO-2022-JP?B?GyRCJEYkORsoQg==?= [1]", "Re: " + tesu + " [1]"},
      // one word per character, each closed again
      {"=?ISO-2022-JP?B?GyRCJEYbKEI=?= =?ISO-2022-JP?B?GyRCJDkbKEI=?=", tesu},
      // the switch in one word, its end in the next
      {"=?ISO-2022-JP?B?GyRCJEY=?=\r\n =?ISO-2022-JP?B?JDkbKEI=?=", tesu},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_header(in), out) << in;
}

TEST(MimeParam, Rfc2231NamesArePutTogetherAndConverted) {
  const std::string maerz = "Bericht M\xc3\xa4rz.pdf";
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      // extended
      {"Content-Disposition: attachment; filename*=UTF-8''Bericht%20M%C3%A4rz.pdf", maerz},
      // split extended, also as the scanner joins folded lines
      {"Content-Disposition: attachment; filename*0*=UTF-8''Bericht%20M%C3; filename*1*=%A4rz.pdf", maerz},
      {"Content-Disposition: attachment;filename*0*=UTF-8''Bericht%20M%C3;filename*1*=%A4rz.pdf", maerz},
      // sections count by number, not by place; a missing one ends the name
      {"attachment; filename*1*=%A4rz.pdf; filename*0*=UTF-8''Bericht%20M%C3", maerz},
      {"attachment; filename*0=a; filename*2=c.pdf", "a"},
      {"attachment; filename*0=a; filename*01=b.pdf", "a"},                    // no leading zeros
      {"attachment; filename*0=a; filename*0=x; filename*1=b.pdf", "ab.pdf"},  // the first of a number counts
      // split plain, quoted and not, and mixed with encoded sections
      {"attachment; filename*0=\"Bericht M\"; filename*1=\"aerz.pdf\"", "Bericht Maerz.pdf"},
      {"attachment; filename*0=Bericht; filename*1=.pdf", "Bericht.pdf"},
      {"attachment; filename*0*=UTF-8''Bericht%20M%C3%A4rz; filename*1=\".pdf\"", maerz},
      {"attachment; filename*0=\"=?UTF-8?Q?M=C3?=\"; filename*1=\"=?UTF-8?Q?=A4rz?=.pdf\"", "M\xc3\xa4rz.pdf"},
      // other charsets, and language tags
      {"attachment; filename*=iso-8859-1''Caf%E9.txt", "Caf\xc3\xa9.txt"},
      {"attachment; filename*=ISO-8859-1'de'Caf%E9.txt", "Caf\xc3\xa9.txt"},
      {"attachment; filename*=UTF-8'de-DE'Gr%C3%BC%C3%9Fe.txt",
       "Gr\xc3\xbc\xc3\x9f"
       "e.txt"},
      {"attachment; filename*0*=iso-8859-1'de'Caf%E9; filename*1*=.txt", "Caf\xc3\xa9.txt"},
      {"attachment; filename*=iso-2022-jp''%1B%24B%24F%249%1B%28B.txt", "\xe3\x81\xa6\xe3\x81\x99.txt"},
      {"attachment; filename*=x-unknown''%80.txt", "\xe2\x82\xac.txt"},  // Windows-1252
      {"attachment; filename*=''plain.pdf", "plain.pdf"},
      {"attachment; filename*=UTF-8''100%.pdf", "100%.pdf"},  // no escape
      // the extended form wins over the plain one, wherever it stands
      {"attachment; filename=\"Bericht Maerz.pdf\"; filename*=UTF-8''Bericht%20M%C3%A4rz.pdf", maerz},
      {"attachment; filename*=UTF-8''Bericht%20M%C3%A4rz.pdf; filename=\"Bericht Maerz.pdf\"", maerz},
      // plain values: encoded words, quotes, escapes, the exact name
      {"attachment; filename=\"=?UTF-8?Q?Bericht_M=C3=A4rz?=.pdf\"", maerz},
      {"attachment; FILENAME=\"a\\\"b;c.pdf\"; size=3", "a\"b;c.pdf"},
      {"attachment; filename=r.pdf; size=5", "r.pdf"},
      {"attachment; x-filename=no.pdf; filename=yes.pdf", "yes.pdf"},
      {"attachment; foo; filename = a.pdf", "a.pdf"},  // a piece without "=" is passed over
      // names are text: no line end or escape gets through
      {"attachment; filename*=UTF-8''a%0D%0AFrom%20x%1B.pdf", "a  From x .pdf"},
      // no such parameter
      {"attachment", std::nullopt},
      {"attachment; name=n.pdf; filenames=x", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mime_param(in, "filename"), out) << in;
}

TEST(DecodeHeader, ControlCharactersBecomeSpaces) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // "pic.png" CR LF "From - x" CR LF "Subject: y": a name that would write
      // a separator line into a folder file
      {"=?utf-8?B?cGljLnBuZw0KRnJvbSAtIHgNClN1YmplY3Q6IHk=?=", "pic.png  From - x  Subject: y"},
      // an escape sequence, in a word and in the plain text around it
      {"=?utf-8?Q?=1B]0;pwned=07?=", " ]0;pwned "},
      {"a\x1b[2Jb\tc\x7f", "a [2Jb c "},
      {"=?iso-8859-1?Q?nul=00del=7F?=", "nul del "},
      // bytes above 127 are text, not controls
      {"=?utf-8?B?w6k=?=", "\xc3\xa9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_header(in), out) << in;
}

TEST(DecodeHeader, LabelsIconvDoesNotKnowAreReadAsBrowsersReadThem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // Korean from Outlook: code page 949 ("hangul" in Hangul)
      {"=?ks_c_5601-1987?B?x9Gx2w==?=", "\xed\x95\x9c\xea\xb8\x80"},
      {"=?KS_C_5601-1987?B?x9Gx2w==?=", "\xed\x95\x9c\xea\xb8\x80"},
      // Hebrew, logical order: ISO-8859-8 (alef)
      {"=?iso-8859-8-i?Q?=E0?=", "\xd7\x90"},
      // Shift_JIS ("a" in hiragana)
      {"=?x-sjis?B?gqA=?=", "\xe3\x81\x82"},
      // Thai (ko kai), under a label iconv knows too
      {"=?windows-874?Q?=A1?=", "\xe0\xb8\x81"},
      {"=?tis-620?Q?=A1?=", "\xe0\xb8\x81"},
      // the Macintosh Cyrillic label (capital A)
      {"=?x-mac-ukrainian?Q?=80?=", "\xd0\x90"},
      // encodings that hide other text give one replacement character
      {"=?hz-gb-2312?Q?~{abc?=", "\xef\xbf\xbd"},
      // in neither table: Windows-1252
      {"=?x-no-such-label?Q?=80?=", "\xe2\x82\xac"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_header(in), out) << in;
}

TEST(GetHeaderParam, ParametersEndAtSemicolonUnlessQuoted) {
  struct param_case {
    std::string text, name, separator, quote, fallback, result;
  };
  const std::string q = "\"";
  const std::vector<param_case> cases = {
      {"Content-Type: multipart/mixed; boundary=abc; x=y", "boundary", "=", q, "d", "abc"},
      {"Content-Type: multipart/mixed; BOUNDARY=\"a b;c\"; x=y", "boundary", "=", q, "d", "a b;c"},
      {"Content-Type: multipart/mixed; boundary= \"q\"", "boundary", "=", q, "d", "q"},
      {"Content-Disposition: attachment; filename=r.pdf; size=5", "filename", "=", q, "d", "r.pdf"},
      {"Content-Disposition: attachment; filename=a.pdf; creation-date=\"x\"", "filename", "=", q, "d", "a.pdf"},
      {"Content-Disposition: attachment; filename*=UTF-8''a.txt", "filename", "=", q, "d", "UTF-8''a.txt"},
      {"Content-Disposition: attachment; filename=\"open", "filename", "=", q, "d", "open"},
      {"Content-Disposition: attachment; filename=\"\"", "filename", "=", q, "d", ""},
      {"Content-Disposition: attachment", "filename", "=", q, "attachment", "attachment"},
      {"Content-Disposition: attachment; filename", "filename", "=", q, "attachment", "attachment"},
      // the content type itself keeps its parameters
      {"content-type: multipart/mixed;boundary=xyz ", "content-type", ":", "", "undefined",
       "multipart/mixed;boundary=xyz"},
      {"content-type text/plain", "content-type", ":", "", "undefined", "undefined"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_header_param(c.text, c.name, c.separator, c.quote, c.fallback), c.result) << c.text;
}

}  // namespace
}  // namespace quorvane
