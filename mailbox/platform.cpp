/*
 * Finds per-user directories from environment variables, falling back to fixed paths when a
 * variable is unset or empty. The platform is chosen at compile time: app_data_dir gives the base,
 * and profiles_ini_candidates appends Thunderbird's profiles.ini locations to it. absolute_path
 * normalizes a path purely by its text.
 */
#include "mailbox/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvane::platform {

namespace {
// An unset variable and a set but empty one both give an empty string, so callers fall back on
// either.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
// Adds a separator only when it is missing; an empty string becomes just the separator.
std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != separator) dir += separator;
  return dir;
}
}  // namespace

std::string home_dir() { return env("HOME"); }

std::string data_dir() {
  std::string base = env("XDG_DATA_HOME");
  // With HOME unset as well, the result is "/.local/share/quorvane".
  if (base.empty()) base = home_dir() + "/.local/share";
  return base + "/quorvane";
}

std::string temp_dir() {
  const std::string tmp = env("TMPDIR");
  return with_separator(tmp.empty() ? std::string("/var/tmp") : tmp);
}

#if defined(_WIN32)
std::string app_data_dir() { return with_separator(env("APPDATA")); }

std::vector<std::string> profiles_ini_candidates() { return {app_data_dir() + "Thunderbird/profiles.ini"}; }
#elif defined(__APPLE__)
std::string app_data_dir() { return with_separator(home_dir()); }

std::vector<std::string> profiles_ini_candidates() {
  return {app_data_dir() + "Library/Thunderbird/profiles.ini"};
}
#else
std::string app_data_dir() { return with_separator(home_dir()); }

// The distribution's package first; snap and flatpak keep their own copy of
// the profile directory inside their sandboxes.
std::vector<std::string> profiles_ini_candidates() {
  const std::string home = app_data_dir();
  return {
      home + ".thunderbird/profiles.ini",
      home + "snap/thunderbird/common/.thunderbird/profiles.ini",
      home + ".var/app/org.mozilla.Thunderbird/.thunderbird/profiles.ini",
      home + ".var/app/net.thunderbird.Thunderbird/.thunderbird/profiles.ini",
  };
}
#endif

std::string absolute_path(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != separator) {
    std::vector<char> cwd(4096);
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) full = std::string(cwd.data()) + separator + full;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t next = full.find(separator, pos);
    if (next == std::string::npos) next = full.size();
    const std::string part = full.substr(pos, next - pos);
    // A ".." at the root is dropped rather than kept, and empty parts from "//" are skipped. For
    // example, "/a/./b/../c" gives parts [a, c], so the result is "/a/c".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& part : parts) out += separator + part;
  if (out.empty()) out = std::string(1, separator);
  // Keeps a trailing separator: "/x/y/" stays "/x/y/". The size check means "/" alone stays "/"
  // and does not become "//".
  if (path.size() > 1 && path.back() == separator && out.back() != separator) out += separator;
  return out;
}

}  // namespace quorvane::platform
