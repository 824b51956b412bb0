#include <gtest/gtest.h>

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
      {"=?ISO-8859-15?Q?=A4uro?=", "\xe2\x82\xac" "uro"},
      // unknown charset: Windows-1252 (0x80 is the euro sign there)
      {"=?x-unknown?Q?=80_5?=", "\xe2\x82\xac 5"},
      // bytes that the charset cannot decode become U+FFFD
      {"=?us-ascii?Q?a=FFb?=", "a\xef\xbf\xbd" "b"},
      // UTF-8 words stay as they are, even when malformed
      {"=?utf-8?Q?=FF?=", "\xff"},
      // text around and between words is kept
      {"Re: =?utf-8?B?SGk=?= there", "Re: Hi there"},
      {"=?utf-8?B?SGVs?= =?utf-8?B?bG8=?=", "Hel lo"},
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
      {"content-type: multipart/mixed;boundary=xyz ", "content-type", ":", "", "undefined", "multipart/mixed;boundary=xyz"},
      {"content-type text/plain", "content-type", ":", "", "undefined", "undefined"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(get_header_param(c.text, c.name, c.separator, c.quote, c.fallback), c.result) << c.text;
}

}  // namespace
}  // namespace quorvane
