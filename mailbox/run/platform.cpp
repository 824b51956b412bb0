/*
 * Answers the platform questions from environment variables and plain string work: HOME for the
 * home directory, XDG_DATA_HOME (else ~/.local/share) with "quorvane" below it for data, TMPDIR
 * (else /var/tmp) with a trailing separator for temporary files, and lines keep their own ends.
 * absolute_path puts the working directory before a relative path and folds "." and ".." as text.
 */
#include "mailbox/run/platform.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace quorvane::platform {

namespace {
// An unset variable and an empty one both give "", so callers fall back alike for either.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
std::string with_separator(std::string dir) {
  if (dir.empty() || dir.back() != separator) dir += separator;
  return dir;
}
}  // namespace

std::string home_dir() { return env("HOME"); }

line_end_mode default_line_ends() { return line_end_mode::keep; }

std::string data_dir() {
  std::string base = env("XDG_DATA_HOME");
  if (base.empty()) base = home_dir() + "/.local/share";
  return base + "/quorvane";
}

std::string temp_dir() {
  const std::string tmp = env("TMPDIR");
  return with_separator(tmp.empty() ? std::string("/var/tmp") : tmp);
}

std::string absolute_path(const std::string& path) {
  std::string full = path;
  if (full.empty() || full[0] != separator) {
    std::vector<char> cwd(4096);
    // When getcwd fails, the relative path is normalised as it stands and still comes out with a
    // leading separator.
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) full = std::string(cwd.data()) + separator + full;
  }
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= full.size()) {
    size_t next = full.find(separator, pos);
    if (next == std::string::npos) next = full.size();
    const std::string part = full.substr(pos, next - pos);
    // A ".." at the root is dropped: "/../a" gives "/a".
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
  // A trailing separator on the input survives: "a/b/" from /home gives "/home/a/b/".
  if (path.size() > 1 && path.back() == separator && out.back() != separator) out += separator;
  return out;
}

}  // namespace quorvane::platform
