// Choosing the Thunderbird profile and finding its Local Folders directory.

#include <gtest/gtest.h>

#include <cerrno>

#include "discovery/ini_file.h"
#include "discovery/profile_locator.h"
#include "support/failing_file_system.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Every expected path is built from HOME at call time, so the locator and the test resolve the
// same home directory inside each test environment.
std::string home() { return std::getenv("HOME"); }
// The default profile root, with a trailing '/' so that names can be appended directly.
std::string tb() { return home() + "/.thunderbird/"; }

// A profile directory with a prefs.js whose Local Folders are in Mail/Local Folders.
void make_profile(const std::string& dir) {
  // The absolute directory entry names the store inside this same profile, so a profile made here
  // is complete wherever it lives.
  testing::prefs_options o;
  o.directory = dir + "/Mail/Local Folders";
  write_file(dir + "/prefs.js", testing::prefs_js(o));
  testing::write_store(dir + "/Mail/Local Folders");
}

// Covers the INI reader. Sections are listed in the order they first appear, and a later header
// that differs only in letter case ([PROFILE1]) is neither listed again nor able to override
// earlier values. Keys match regardless of case, ';' does not start a comment, blanks around the
// key and around '=' are dropped, and a long value is read whole.
TEST(ProfilesIni, SectionsInFileOrderAndNamesWithoutCase) {
  const std::string long_path = "/srv/" + std::string(300, 'p');
  ini_file ini;
  // The bytes in front of the first '[' must not become part of the first section's name, as the
  // expected list below shows.
  ini.parse(testing::lines({
      "\xEF\xBB\xBF[Install4F96D1932A9F858E]",
      "Default=abc",
      "[Profile1]",
      "name=work ; not a comment",
      "IsRelative=zero",
      "Path=" + long_path,
      "[Empty]",
      "[profile0]",
      "NAME=home",
      "  Default = 1",
      "[PROFILE1]",
      "Name=again",
  }));
  const std::vector<std::string> expected{"Install4F96D1932A9F858E", "Profile1", "Empty", "profile0"};
  EXPECT_EQ(ini.sections(), expected);
  EXPECT_EQ(ini.read_string("profile1", "NAME", ""), "work ; not a comment");
  EXPECT_EQ(ini.read_string("Profile1", "path", ""), long_path);
  // "zero" is not a number, so read_integer returns the given default of 1 instead of treating the
  // value as 0.
  EXPECT_EQ(ini.read_integer("Profile1", "IsRelative", 1), 1);  // not a number: the default
  EXPECT_EQ(ini.read_integer("Profile0", "default", 0), 1);
  // A section with no entries is still listed, and a lookup inside it falls back to the default.
  EXPECT_EQ(ini.read_string("Empty", "Name", "Empty"), "Empty");
}

// No profile is wanted here (profile_name is left empty). The fixture home's profiles.ini has an
// install section whose Default entry names the profile of [Profile0], and that choice beats a
// Default=1 elsewhere. profile_names and profile_sections follow file order, so [Profile1] comes
// first.
TEST(LocateProfile, InstallSectionOutranksAnAbandonedDefault) {
  scoped_test_env env;
  testing::write_thunderbird_home(home());
  recording_reporter log;
  profile_lookup lookup;
  locate_profile(lookup, log);

  const std::string profile = tb() + "abcd1234.default-release/";
  EXPECT_EQ(lookup.profile_name, "default-release");
  EXPECT_EQ(lookup.chosen_section, "Profile0");
  EXPECT_EQ(lookup.profile_dir, profile);
  EXPECT_EQ(lookup.local_folders_dir, profile + "Mail/Local Folders/");
  EXPECT_EQ(lookup.profiles_ini, tb() + "profiles.ini");
  EXPECT_EQ(lookup.profile_names, (std::vector<std::string>{"default", "default-release"}));
  EXPECT_EQ(lookup.profile_sections, (std::vector<std::string>{"Profile1", "Profile0"}));
  // The whole log is compared, so the wording and order of every step are pinned down: the empty
  // wish, where profiles.ini was found, each profile found, the rule that made the choice, the
  // prefs read, an account without a store directory, and the closing empty line.
  const std::vector<std::string> expected{
      "Loading Thunderbird profiles...",
      "Looking for selected profile \"\"",
      "User's application data stored in " + home() + "/",
      "Thunderbird's profiles stored in " + tb() + "profiles.ini",
      "Found profile \"default\" in section [Profile1] of profiles.ini",
      "Found profile \"default-release\" in section [Profile0] of profiles.ini",
      "Assuming default profile in [Profile0]",
      "   chosen by the Default entry of section [Install4F96D1932A9F858E] of profiles.ini",
      "Selected Thunderbird profile: \"default-release\" (in section [Profile0] of profiles.ini)",
      "Profile directory:  " + profile,
      "Reading " + profile + "prefs.js",
      "Account \"imap.example.org\" (imap): no store directory",
      "Local folders directory: " + profile + "Mail/Local Folders/",
      "",
  };
  EXPECT_EQ(log.full_log(), expected);
}

// Each row is one choosing rule. A wanted name must match Name= exactly, letter case included, or
// the choice falls back as if nothing were wanted; of several sections with the wanted name the
// last is taken. An install Default entry that matches a profile's Path wins, and one that matches
// no profile is ignored. Otherwise the last Default=1 wins; without any, the first profile section
// wins, and its section name stands in for a missing Name=.
TEST(LocateProfile, ChoiceOfProfile) {
  struct row {
    const char* what;
    std::vector<std::string> ini;
    const char* wanted;
    const char* section;  // chosen section
    const char* name;     // profile_name afterwards
    const char* rule;     // the line after "Assuming default profile in [...]", "" = no such line
  };
  // Two relative profiles with Default=1 on the second; the empty strings become blank lines in
  // the file.
  const std::vector<std::string> two{
      "[General]",    "StartWithLastProfile=1",    "",         "[Profile0]", "Name=default",
      "IsRelative=1", "Path=Profiles/abc.default", "",         "[Profile1]", "Name=work",
      "IsRelative=1", "Path=Profiles/work",        "Default=1"};
  const row table[] = {
      {"Default=1 without a wish", two, "", "Profile1", "work",
       "   chosen by Default=1 in section [Profile1] of profiles.ini"},
      {"names compare with case", two, "Work", "Profile1", "work",
       "   chosen by Default=1 in section [Profile1] of profiles.ini"},
      {"wanted name wins", two, "default", "Profile0", "default", nullptr},
      {"first Default=1",
       {"[Profile0]", "Name=a", "Path=Profiles/a", "Default=1", "[Profile1]", "Name=b", "Path=Profiles/b"},
       "",
       "Profile0",
       "a",
       "   chosen by Default=1 in section [Profile0] of profiles.ini"},
      {"last Default=1",
       {"[Profile0]", "Name=a", "Path=Profiles/a", "[Profile1]", "Name=b", "Path=Profiles/b", "Default=1", "[Profile2]",
        "Name=c", "Path=Profiles/c", "Default=1"},
       "",
       "Profile2",
       "c",
       "   chosen by Default=1 in section [Profile2] of profiles.ini"},
      {"no Default at all: the first",
       {"[General]", "Version=2", "[ProfileBackup]", "Path=Profiles/b", "[Profile0]", "Name=a", "Path=Profiles/a"},
       "",
       "ProfileBackup",
       "ProfileBackup",
       "   chosen as the first profile section of profiles.ini"},
      {"last section of the wanted name",
       {"[Profile0]", "Name=same", "Path=Profiles/a", "[Profile1]", "Name=same", "Path=Profiles/b"},
       "same",
       "Profile1",
       "same",
       nullptr},
      {"[Install] naming an absolute path",
       {"[Install0]", "Default=@ABS@", "[Profile0]", "Name=a", "Path=Profiles/a", "Default=1", "[Profile1]",
        "Name=elsewhere", "IsRelative=0", "Path=@ABS@"},
       "",
       "Profile1",
       "elsewhere",
       "   chosen by the Default entry of section [Install0] of profiles.ini"},
      {"[Install] naming no profile",
       {"[Install0]", "Default=Profiles/gone", "[Profile0]", "Name=a", "Path=Profiles/a", "[Profile1]", "Name=b",
        "Path=Profiles/b", "Default=1"},
       "",
       "Profile1",
       "b",
       "   chosen by Default=1 in section [Profile1] of profiles.ini"},
  };
  // Every row gets a fresh environment so no profiles.ini or profile from an earlier row can sway
  // the choice.
  for (const auto& r : table) {
    SCOPED_TRACE(r.what);
    scoped_test_env env;
    const std::string abs = env.path("elsewhere/profile");
    std::string text;
    for (std::string l : r.ini) {
      // Only the first @ABS@ of a line is replaced; 5 is the length of "@ABS@". It becomes a real
      // absolute directory inside the test environment.
      if (const size_t at = l.find("@ABS@"); at != std::string::npos) l.replace(at, 5, abs);
      text += l + "\n";
    }
    write_file(tb() + "profiles.ini", text);
    // Every profile any row might name is created, so local_folders_dir can only come out empty if
    // the choice itself went wrong.
    for (const char* p : {"Profiles/abc.default", "Profiles/work", "Profiles/a", "Profiles/b", "Profiles/c"})
      make_profile(tb() + p);
    make_profile(abs);
    recording_reporter log;
    profile_lookup lookup;
    lookup.profile_name = r.wanted;
    locate_profile(lookup, log);
    EXPECT_EQ(lookup.chosen_section, r.section);
    EXPECT_EQ(lookup.profile_name, r.name);
    EXPECT_FALSE(lookup.local_folders_dir.empty()) << log.text();
    const auto& lines = log.full_log();
    // rfind with a start position of 0 can only match at the beginning, so this finds the first
    // line that starts with the phrase.
    const auto assumed = std::find_if(lines.begin(), lines.end(),
                                      [](const std::string& l) { return l.rfind("Assuming default profile", 0) == 0; });
    if (r.rule == nullptr) {
      EXPECT_EQ(assumed, lines.end()) << log.text();
    } else {
      ASSERT_NE(assumed, lines.end()) << log.text();
      EXPECT_EQ(*assumed, std::string("Assuming default profile in [") + r.section + "]");
      // The rule line follows directly after the "Assuming" line; the ASSERT above guarantees that
      // assumed + 1 is still inside the log.
      EXPECT_EQ(*(assumed + 1), r.rule);
    }
  }
}

// ~/.thunderbird holds no profiles.ini here, so the Snap location must be searched. Path=Rel Dir
// is taken relative to the directory of that profiles.ini, and with IsRelative=0 the path is taken
// as written. In both cases a trailing '/' is added.
TEST(LocateProfile, PathIsRelativeToProfilesIniUnlessIsRelativeIsZero) {
  scoped_test_env env;
  // Snap's place is used when ~/.thunderbird has no profiles.ini.
  const std::string snap = home() + "/snap/thunderbird/common/.thunderbird/";
  const std::string absolute = env.path("Other Disk/Mail Profile");
  make_profile(snap + "Rel Dir");
  make_profile(absolute);
  write_file(snap + "profiles.ini", testing::lines({"[Profile0]", "Name=rel", "Path=Rel Dir", "[Profile1]", "Name=abs",
                                                    "IsRelative=0", "Path=" + absolute}));
  for (const auto& [wanted, dir] :
       {std::pair<std::string, std::string>{"rel", snap + "Rel Dir/"}, {"abs", absolute + "/"}}) {
    recording_reporter log;
    profile_lookup lookup;
    lookup.profile_name = wanted;
    locate_profile(lookup, log);
    EXPECT_TRUE(log.has_line("Thunderbird's profiles stored in " + snap + "profiles.ini")) << log.text();
    EXPECT_EQ(lookup.profile_dir, dir);
    EXPECT_EQ(lookup.local_folders_dir, dir + "Mail/Local Folders/");  // capitals and blanks kept
  }
}

// Every row stops at a different step of the lookup. Each failure must end the log with exactly
// one ERROR line and leave local_folders_dir empty. profile_name keeps the wish "wanted" until a
// profile section has been chosen and is replaced by "p" from then on, because "wanted" matches no
// Name= and the choice falls back to the only section.
TEST(LocateProfile, EachFailureIsOneLineAndLeavesNoDirectory) {
  struct row {
    const char* what;
    std::string ini;        // "" = no profiles.ini
    std::string prefs;      // "-" = no prefs.js
    bool make_dir;          // create Profiles/p
    std::string last_line;  // @P@ = the profile directory, @INI@ = profiles.ini
    bool profile_chosen;
  };
  const std::string one = "[General]\nVersion=2\n[Profile0]\nName=p\nPath=Profiles/p\n";
  testing::prefs_options no_server;
  no_server.server_key = "";
  testing::prefs_options no_dir;
  no_dir.directory_rel = "";
  testing::prefs_options stale;
  stale.directory = "/nonexistent/Local Folders";
  stale.directory_rel = "[ProfD]Mail/Gone";
  // When both directory entries fail, the message ends with the absolute entry's value, as the
  // stale row shows.
  const row table[] = {
      {"no profiles.ini", "", "-", false, "ERROR: Cannot find @HOME@/.thunderbird/profiles.ini", false},
      {"no profile section", "[General]\nVersion=2\n[Install0]\nDefault=x\n", "-", false,
       "ERROR: No profiles found in @INI@", false},
      {"no Path", "[Profile0]\nName=p\nIsRelative=1\n", "-", false,
       "ERROR: No \"Path\" entry found in section [Profile0] of @INI@", true},
      {"no directory", one, "-", false, "ERROR: Directory @P@ does not exist", true},
      {"no prefs.js", one, "-", true, "ERROR: prefs.js does not exist in @P@", true},
      {"no Local Folders account", one, testing::prefs_js(no_server), true,
       "ERROR: mail.accountmanager.localfoldersserver entry does not exist in prefs.js", true},
      {"no directory entry", one, testing::prefs_js(no_dir), true, "ERROR: Local folders directory not found:", true},
      {"neither entry names a directory", one, testing::prefs_js(stale), true,
       "ERROR: Local folders directory not found:/nonexistent/Local Folders", true},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.what);
    scoped_test_env env;
    const std::string profile = tb() + "Profiles/p/";
    if (!r.ini.empty()) write_file(tb() + "profiles.ini", r.ini);
    // A file is written only so that the profile directory exists without a prefs.js.
    if (r.make_dir) write_file(profile + "times.json", "{}");
    if (r.prefs != "-") write_file(profile + "prefs.js", r.prefs);
    recording_reporter log;
    profile_lookup lookup;
    lookup.profile_name = "wanted";
    locate_profile(lookup, log);
    std::string expected = r.last_line;
    // Fills in the placeholders, replacing only the first occurrence of each.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"@HOME@", home()}, {"@INI@", tb() + "profiles.ini"}, {"@P@", profile}})
      if (const size_t at = expected.find(key); at != std::string::npos) expected.replace(at, key.size(), value);
    ASSERT_FALSE(log.full_log().empty());
    EXPECT_EQ(log.full_log().back(), expected);
    EXPECT_EQ(lookup.local_folders_dir, "");
    EXPECT_EQ(lookup.profile_name, r.profile_chosen ? "p" : "wanted");
  }
}

// The relative entry (the fixture's [ProfD]Mail/Local Folders) is used whenever its directory
// exists. The absolute entry, pointed at Old Store here, is used only when the relative one names
// nothing.
TEST(LocateProfile, RelativeDirectoryEntryIsPreferredWhenItExists) {
  struct row {
    const char* what;
    bool rel_exists;
    bool abs_exists;
    const char* expected;  // relative to the profile, "" = the error
  };
  const row table[] = {
      {"moved profile: absolute entry names the old place", true, false, "Mail/Local Folders/"},
      {"both exist: the relative one", true, true, "Mail/Local Folders/"},
      {"relative entry stale: absolute one", false, true, "Old Store/"},
  };
  for (const auto& r : table) {
    SCOPED_TRACE(r.what);
    scoped_test_env env;
    const std::string profile = tb() + "p.default/";
    write_file(tb() + "profiles.ini", "[Profile0]\nName=p\nPath=p.default\n");
    testing::prefs_options o;
    o.directory = profile + "Old Store";
    write_file(profile + "prefs.js", testing::prefs_js(o));
    if (r.rel_exists) testing::write_store(profile + "Mail/Local Folders");
    if (r.abs_exists) testing::write_store(profile + "Old Store");
    recording_reporter log;
    profile_lookup lookup;
    locate_profile(lookup, log);
    EXPECT_EQ(lookup.local_folders_dir, profile + r.expected) << log.text();
  }
}

// Opening profiles.ini fails with EACCES. The run stops with a Cannot read error built by
// describe_error before any section is read, so no profile names are collected.
TEST(LocateProfile, UnreadableProfilesIniStops) {
  scoped_test_env env;
  testing::write_thunderbird_home(home());
  testing::failing_file_system fs;
  fs.fail(testing::fs_op::open_read, EACCES, "profiles.ini");
  recording_reporter log;
  profile_lookup lookup;
  locate_profile(lookup, log, fs);
  EXPECT_EQ(log.full_log().back(), "ERROR: Cannot read " + describe_error(tb() + "profiles.ini", EACCES));
  EXPECT_TRUE(lookup.profile_names.empty());
  EXPECT_EQ(lookup.local_folders_dir, "");
}

}  // namespace
}  // namespace quorvane
