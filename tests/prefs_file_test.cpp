// Reading single string preferences out of prefs.js.

#include <gtest/gtest.h>

#include <cerrno>

#include "discovery/prefs_file.h"
#include "support/failing_file_system.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::scoped_test_env;
using testing::write_file;

// Builds prefs.js from the fixture's options, then reads back entries of several kinds: a plain
// string, an escaped Windows path, a [ProfD]-relative path and a value holding escaped quotes. The
// last two reads show what a lookup returns when the value is not a string and when the key is
// missing.
TEST(PrefsFile, ThunderbirdsOwnFileGivesTheLocalFoldersEntries) {
  scoped_test_env env;
  testing::prefs_options o;
  o.directory = "C:\\\\Users\\\\anna\\\\Mail\\\\Local Folders";
  write_file(env.path("prefs.js"), testing::prefs_js(o));
  // The constructor reads the whole file at once; loaded() has to be checked first, because after
  // a failed read every lookup quietly returns its default.
  const tjsfile prefs(env.path("prefs.js"));
  ASSERT_TRUE(prefs.loaded());
  EXPECT_EQ(prefs.get_value("mail.accountmanager.localfoldersserver", ""), "server1");
  // The doubled backslashes of the file stand for single ones.
  EXPECT_EQ(prefs.get_value("mail.server.server1.directory", ""), "C:\\Users\\anna\\Mail\\Local Folders");
  EXPECT_EQ(prefs.get_value("mail.server.server1.directory-rel", ""), "[ProfD]Mail/Local Folders");
  EXPECT_EQ(prefs.get_value("mail.identity.id1.fullName", ""), "Anna \"Nan\" Example");
  // Comes back as "" rather than the default "x", so the key is present; a found key whose value
  // is not a quoted string yields an empty string, as the number and flag rows of LineRules also
  // show.
  EXPECT_EQ(prefs.get_value("browser.cache.disk.capacity", "x"), "");
  // Only a key with no matching line falls back to the caller's default.
  EXPECT_EQ(prefs.get_value("mail.server.server9.directory", "none"), "none");
}

// Each line exercises one matching rule. The function name is matched regardless of letter case
// but the key is not, and the first matching line wins. Broken lines (no closing call, an unclosed
// quote, no comma) are skipped, so a later good line for the same key is used. Blanks around the
// value are allowed, and an unknown escape keeps its backslash.
TEST(PrefsFile, LineRules) {
  scoped_test_env env;
  const std::string text = testing::lines({
      "  user_pref(\"indented\", \"never\");",
      "user_pref(\"indented\", \"seen\");",
      "USER_PREF(\"Mail.Server.Capitals\", \"Keep Case\");",
      "user_pref(\"twice\", \"first\");",
      "user_pref(\"twice\", \"second\");",
      "user_pref(\"ab-c\", \"longer key\");",
      "user_pref(\"ab\", \"exact key\");",
      "user_pref(\"number\", 42);",
      "user_pref(\"flag\", true);",
      "user_pref(\"empty\", \"\");",
      "user_pref(\"paren\", \"/home/u/odd);name\");",
      "user_pref(\"quote\", \"/home/u/say \\\"hi\\\" here\");",
      "user_pref(\"trailing\", \"C:\\\\Mail\\\\\");",
      "user_pref(\"unknown-escape\", \"a\\tb\");",
      "user_pref(\"nocall\", \"broken\"",
      "user_pref(\"nocall\", \"whole\");",
      "user_pref(\"unclosed\", \"abc);",
      "user_pref(\"unclosed\", \"closed\");",
      "user_pref(\"nocomma\" \"x\");",
      "user_pref(\"nocomma\", \"after\");",
      "user_pref(\"blanks\",    \"spaced\"   );",
  });
  write_file(env.path("prefs.js"), text);
  const tjsfile prefs(env.path("prefs.js"));
  struct row {
    const char* key;
    const char* expected;
  };
  const row table[] = {
      {"indented", "seen"},                   // a leading blank disqualifies a line
      {"mail.server.capitals", "<default>"},  // letter case of a key counts
      {"Mail.Server.Capitals", "Keep Case"},
      {"twice", "first"},
      {"ab", "exact key"},  // a longer key is not a match
      {"number", ""},
      {"flag", ""},
      {"empty", ""},
      {"paren", "/home/u/odd);name"},  // ");" inside the quotes is value
      {"quote", "/home/u/say \"hi\" here"},
      {"trailing", "C:\\Mail\\"},  // an escaped backslash does not escape the quote
      {"unknown-escape", "a\\tb"},
      {"nocall", "whole"},
      {"unclosed", "closed"},
      {"nocomma", "after"},
      {"blanks", "spaced"},
      {"missing", "<default>"},
  };
  // The sentinel default "<default>" lets each row tell "no line matched" apart from "matched, but
  // the value is empty or not a string".
  for (const auto& r : table) EXPECT_EQ(prefs.get_value(r.key, "<default>"), r.expected) << r.key;
}

// Whole numbers, as Thunderbird writes its integer preferences
// (mail.db_timestamp_leeway); anything else is not a number.
TEST(PrefsFile, NumbersAreReadWhole) {
  // get_number reports through its bool whether a usable whole number was found, and only then
  // writes value. The rows pin the range to a signed 32-bit int: 2147483647 is accepted and
  // 2147483648 is refused. A quoted number, trailing letters, true and a line without its closing
  // ");" are all refused.
  scoped_test_env env;
  write_file(env.path("prefs.js"), testing::lines({
                                       "user_pref(\"plain\", 7200);",
                                       "user_pref(\"negative\", -5);",
                                       "user_pref(\"blanks\",   42  );",
                                       "user_pref(\"largest\", 2147483647);",
                                       "user_pref(\"too-large\", 2147483648);",
                                       "user_pref(\"string\", \"4000\");",
                                       "user_pref(\"trailing\", 12x);",
                                       "user_pref(\"flag\", true);",
                                       "user_pref(\"unended\", 12",
                                   }));
  const tjsfile prefs(env.path("prefs.js"));
  struct row {
    const char* key;
    bool found;
    std::int32_t value;
  };
  const row table[] = {
      {"plain", true, 7200},   {"negative", true, -5}, {"blanks", true, 42},   {"largest", true, 2147483647},
      {"too-large", false, 0}, {"string", false, 0},   {"trailing", false, 0}, {"flag", false, 0},
      {"unended", false, 0},   {"missing", false, 0},
  };
  for (const auto& r : table) {
    std::int32_t value = 0;
    EXPECT_EQ(prefs.get_number(r.key, value), r.found) << r.key;
    // value is compared only for found rows; for the others the test makes no claim about what
    // get_number left in it.
    if (r.found) EXPECT_EQ(value, r.value) << r.key;
  }
}

// The file mixes a bare \r, a \r\n and a \n, and its last line has no line end at all.
TEST(PrefsFile, EveryLineEndSplitsLines) {
  scoped_test_env env;
  write_file(
      env.path("prefs.js"),
      "user_pref(\"a\", \"1\");\ruser_pref(\"b\", \"2\");\r\nuser_pref(\"c\", \"3\");\nuser_pref(\"d\", \"4\");");
  const tjsfile prefs(env.path("prefs.js"));
  // Four lines, not five: \r\n counts as one break rather than a \r followed by an empty line, and
  // the unterminated last line is still kept.
  EXPECT_EQ(prefs.lines.size(), 4u);
  EXPECT_EQ(prefs.get_value("a", ""), "1");
  EXPECT_EQ(prefs.get_value("b", ""), "2");
  EXPECT_EQ(prefs.get_value("d", ""), "4");
}

// The injected file system makes the read of prefs.js fail with EIO. The reader must record that
// errno, report that nothing was loaded and answer every lookup with its default, even though the
// file on disk holds the key.
TEST(PrefsFile, UnreadableFileIsReportedNotRead) {
  scoped_test_env env;
  write_file(env.path("prefs.js"), "user_pref(\"a\", \"1\");\n");
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::read, EIO, "prefs.js");
  const tjsfile prefs(env.path("prefs.js"), fs);
  EXPECT_FALSE(prefs.loaded());
  EXPECT_EQ(prefs.error_number(), EIO);
  EXPECT_EQ(prefs.get_value("a", "none"), "none");
}

}  // namespace
}  // namespace quorvane
