#include "discovery/profile_locator.h"

#include <cerrno>

#include "discovery/ini_file.h"
#include "discovery/prefs_file.h"
#include "discovery/thunderbird_places.h"
#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != platform::separator) dir += platform::separator;
  return dir;
}

// A profile section's directory as Thunderbird resolves it: "Path" below
// the directory of profiles.ini unless IsRelative=0. "" without a Path.
std::string profile_directory(const ini_file& ini, const std::string& section, const std::string& ini_dir) {
  std::string path = ini.read_string(section, "Path", "");
  if (path.empty()) return "";
  if (ini.read_integer(section, "IsRelative", 1) == 1) path = ini_dir + path;
  return with_separator(platform::absolute_path(path));
}

// Current Thunderbird records the profile it last used as "Default=<Path>"
// in an [Install...] section; Default=1 on a profile section is older and
// may name a profile that is no longer used. The section chosen this way,
// or "" when the first [Install...] section names no profile section.
std::string installed_default(const ini_file& ini, const std::vector<std::string>& profile_sections,
                              const std::string& ini_dir, std::string& install_section, reporter& log) {
  install_section.clear();
  for (const auto& s : ini.sections())
    if (starts_with_ignore_case(s, "install")) {
      install_section = s;
      break;
    }
  if (install_section.empty()) return "";
  std::string wanted = ini.read_string(install_section, "Default", "");
  if (wanted.empty()) return "";
  const std::string raw = wanted;
  if (wanted[0] != platform::separator) wanted = ini_dir + wanted;
  wanted = without_trailing_slashes(platform::absolute_path(wanted));
  for (const auto& s : profile_sections) {
    if (ini.read_string(s, "Path", "") == raw) return s;
    const std::string dir = profile_directory(ini, s, ini_dir);
    if (!dir.empty() && without_trailing_slashes(dir) == wanted) return s;
  }
  log.write_log(strf("Section [%s] of profiles.ini names no listed profile: %s", install_section.c_str(), raw.c_str()),
                LOG_LEVEL1);
  return "";
}

void say(reporter& log, const std::string& text) { log.write_log(text, LOG_LEVEL1); }
// What keeps the profile or its store from being found: a front end shows
// it as a failure.
void say_error(reporter& log, const std::string& text) { log.write_log(text, LOG_LEVEL1 | LOG_ERROR); }

// The first profiles.ini of the places Thunderbird keeps one; "" after
// logging when there is none.
std::string find_profiles_ini(const profile_lookup& lookup, reporter& log, file_system& fs) {
  say(log, "User's application data stored in " + platform::app_data_dir());
  const std::vector<std::string> candidates =
      lookup.candidates.empty() ? platform::profiles_ini_candidates() : lookup.candidates;
  for (const auto& c : candidates)
    if (fs.is_file(c)) return c;
  say_error(log, "ERROR: Cannot find " + (candidates.empty() ? std::string() : candidates.front()));
  return "";
}

// Lists the profile sections and picks one: the profile asked for by name,
// else the one Thunderbird starts with. "" after logging when there is none.
std::string choose_profile_section(const ini_file& ini, const std::string& ini_name, const std::string& ini_dir,
                                   profile_lookup& lookup, reporter& log) {
  std::string default_section, chosen_section;
  bool default_by_flag = false;
  for (const auto& section : ini.sections()) {
    if (!starts_with_ignore_case(section, "profile")) continue;
    const std::string name = ini.read_string(section, "name", section);
    lookup.profile_names.push_back(name);
    lookup.profile_sections.push_back(section);
    say(log, strf("Found profile \"%s\" in section [%s] of profiles.ini", name.c_str(), section.c_str()));
    const bool flagged = ini.read_integer(section, "default", 0) == 1;
    if (default_section.empty() || flagged) {
      default_section = section;
      default_by_flag = flagged;
    }
    if (name == lookup.profile_name) chosen_section = section;
  }

  if (chosen_section.empty()) {
    std::string install_section;
    const std::string installed = installed_default(ini, lookup.profile_sections, ini_dir, install_section, log);
    if (!installed.empty()) default_section = installed;
    say(log, strf("Assuming default profile in [%s]", default_section.c_str()));
    if (!installed.empty())
      say(log, strf("   chosen by the Default entry of section [%s] of profiles.ini", install_section.c_str()));
    else if (default_by_flag)
      say(log, strf("   chosen by Default=1 in section [%s] of profiles.ini", default_section.c_str()));
    else if (!default_section.empty())
      say(log, "   chosen as the first profile section of profiles.ini");
    chosen_section = default_section;
  }
  if (chosen_section.empty()) say_error(log, "ERROR: No profiles found in " + ini_name);
  return chosen_section;
}

// The chosen profile's directory, which must exist; "" after logging.
std::string chosen_profile_dir(const ini_file& ini, const std::string& ini_name, const std::string& ini_dir,
                               const std::string& chosen_section, reporter& log, file_system& fs) {
  if (ini.read_string(chosen_section, "Path", "").empty()) {
    say_error(log,
              strf("ERROR: No \"Path\" entry found in section [%s] of %s", chosen_section.c_str(), ini_name.c_str()));
    return "";
  }
  const std::string profile_dir = profile_directory(ini, chosen_section, ini_dir);
  say(log, "Profile directory:  " + profile_dir);
  if (!fs.is_dir(profile_dir)) {
    say_error(log, "ERROR: Directory " + profile_dir + " does not exist");
    return "";
  }
  return profile_dir;
}

// The profile's accounts and its Local Folders directory, from its prefs.js.
void read_profile_prefs(profile_lookup& lookup, reporter& log, file_system& fs) {
  const std::string& profile_dir = lookup.profile_dir;
  const std::string prefs_name = profile_dir + "prefs.js";
  if (!fs.is_file(prefs_name)) {
    // The directory after the message: glued before it, it read as part of a path.
    say_error(log, "ERROR: prefs.js does not exist in " + profile_dir);
    return;
  }
  say(log, "Reading " + prefs_name);
  const tjsfile prefs(prefs_name, fs);
  if (!prefs.loaded()) {
    say_error(log, "ERROR: Cannot read " + describe_error(prefs_name, prefs.error_number()));
    return;
  }

  lookup.accounts = read_accounts(prefs, profile_dir, fs);
  for (const auto& a : lookup.accounts)
    if (!a.local_folders)
      say(log, strf("Account \"%s\" (%s): %s%s", a.display_name.c_str(), a.type.c_str(),
                    a.directory.empty() ? "" : (a.directory + ", ").c_str(), a.access_text().c_str()));

  const std::string server = prefs.get_value("mail.accountmanager.localfoldersserver", "");
  if (server.empty()) {
    say_error(log, "ERROR: mail.accountmanager.localfoldersserver entry does not exist in prefs.js");
    return;
  }
  const std::string dir = server_directory(prefs, server, profile_dir, fs);
  if (dir.empty() || !fs.is_dir(dir)) {
    say_error(log, "ERROR: Local folders directory not found:" + dir);
    return;
  }
  lookup.local_folders_dir = with_separator(platform::absolute_path(dir));
  say(log, "Local folders directory: " + lookup.local_folders_dir);
  say(log, "");
}

}  // namespace

void locate_profile(profile_lookup& lookup, reporter& log, file_system& fs) {
  say(log, "Loading Thunderbird profiles...");
  say(log, strf("Looking for selected profile \"%s\"", lookup.profile_name.c_str()));
  lookup.local_folders_dir.clear();
  lookup.profile_dir.clear();
  lookup.profiles_ini.clear();
  lookup.profile_names.clear();
  lookup.profile_sections.clear();
  lookup.chosen_section.clear();
  lookup.accounts.clear();

  const std::string ini_name = find_profiles_ini(lookup, log, fs);
  if (ini_name.empty()) return;
  say(log, "Thunderbird's profiles stored in " + ini_name);
  ini_file ini;
  if (!ini.load(ini_name, fs)) {
    say_error(log, "ERROR: Cannot read " + describe_error(ini_name, errno));
    return;
  }
  lookup.profiles_ini = ini_name;
  const std::string ini_dir = directory_part(ini_name);

  const std::string chosen_section = choose_profile_section(ini, ini_name, ini_dir, lookup, log);
  if (chosen_section.empty()) return;
  lookup.profile_name = ini.read_string(chosen_section, "name", chosen_section);
  lookup.chosen_section = chosen_section;
  say(log, strf("Selected Thunderbird profile: \"%s\" (in section [%s] of profiles.ini)", lookup.profile_name.c_str(),
                chosen_section.c_str()));

  lookup.profile_dir = chosen_profile_dir(ini, ini_name, ini_dir, chosen_section, log, fs);
  if (lookup.profile_dir.empty()) return;
  read_profile_prefs(lookup, log, fs);
}

}  // namespace quorvane
