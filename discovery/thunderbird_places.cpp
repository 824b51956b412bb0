/*
 * Gives each platform's application-data directory and the ordered profiles.ini paths the locator
 * tries. Windows reads APPDATA; macOS and other systems build on home_dir().
 */
#include "discovery/thunderbird_places.h"

#include <cstdlib>

#include "mailbox/run/platform.h"

namespace quorvane::platform {

namespace {
std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != separator) dir += separator;
  return dir;
}
}  // namespace

#if defined(_WIN32)
// With APPDATA unset, this yields the separator alone, and the candidate becomes a path below the
// root.
std::string app_data_dir() { return with_separator(std::getenv("APPDATA") ? std::getenv("APPDATA") : ""); }

std::vector<std::string> profiles_ini_candidates() { return {app_data_dir() + "Thunderbird/profiles.ini"}; }
#elif defined(__APPLE__)
std::string app_data_dir() { return with_separator(home_dir()); }

std::vector<std::string> profiles_ini_candidates() { return {app_data_dir() + "Library/Thunderbird/profiles.ini"}; }
#else
std::string app_data_dir() { return with_separator(home_dir()); }

// The distribution's package first; snap and flatpak keep their own copy of
// the profile directory inside their sandboxes.
std::vector<std::string> profiles_ini_candidates() {
  const std::string home = app_data_dir();
  // The locator takes the first entry that is an existing file, so this order decides which
  // install's profiles are used when several exist.
  return {
      home + ".thunderbird/profiles.ini",
      home + "snap/thunderbird/common/.thunderbird/profiles.ini",
      home + ".var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini",
      home + ".var/app/net.thunderbird.Thunderbird/.thunderbird/profiles.ini",
  };
}
#endif

}  // namespace quorvane::platform
