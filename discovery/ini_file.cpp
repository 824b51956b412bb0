#include "discovery/ini_file.h"

#include <ini.h>

#include <cerrno>
#include <cstdlib>

namespace quorvane {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// libinih keeps at most this many characters of a section name.
constexpr size_t max_section_chars = 49;

// Debian's libinih makes its parsing options run-time settings. Set them to
// what Thunderbird's own reader does: no inline comments (a ';' may be part
// of a path), no continuation lines, and no limit on the line length that
// would silently cut a long Path.
void configure_inih() {
  ini_allow_inline_comments = false;
  ini_allow_multiline = false;
  ini_allow_no_value = false;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = 1 << 20;
}

}  // namespace

bool equals_ignore_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool starts_with_ignore_case(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

int ini_file_handler(void* user, const char* section, const char* name, const char* value) {
  auto* self = static_cast<ini_file*>(user);
  if (section == nullptr || name == nullptr) return 1;
  self->entries_.push_back({section, name, value ? value : ""});
  return 1;
}

void ini_file::add_section(const std::string& name) {
  for (const auto& s : order_)
    if (equals_ignore_case(s, name)) return;
  order_.push_back(name);
}

bool ini_file::load(const std::string& path, file_system& fs) {
  std::string text;
  if (!fs.read_whole_file(path, text)) return false;
  parse(text);
  return true;
}

void ini_file::parse(const std::string& text) {
  order_.clear();
  entries_.clear();
  // libinih reports only name=value pairs, so a section without keys would
  // be lost; the headers are collected here with libinih's own rule.
  size_t pos = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    size_t start = text.find_first_not_of(" \t\f\v", pos);
    if (start < end && text[start] == '[') {
      const size_t close = text.find(']', start + 1);
      if (close != std::string::npos && close < end)
        add_section(text.substr(start + 1, std::min(close - start - 1, max_section_chars)));
    }
    pos = end + 1;
  }
  configure_inih();
  ini_parse_string(text.c_str(), ini_file_handler, this);
}

const std::string* ini_file::find(const std::string& section, const std::string& key) const {
  for (const auto& e : entries_)
    if (equals_ignore_case(e.section, section) && equals_ignore_case(e.key, key)) return &e.value;
  return nullptr;
}

std::string ini_file::read_string(const std::string& section, const std::string& key,
                                  const std::string& fallback) const {
  const std::string* v = find(section, key);
  return v ? *v : fallback;
}

long long ini_file::read_integer(const std::string& section, const std::string& key, long long fallback) const {
  const std::string* v = find(section, key);
  if (v == nullptr || v->empty()) return fallback;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(v->c_str(), &end, 10);
  if (errno != 0 || end == v->c_str() || *end != '\0') return fallback;
  return n;
}

}  // namespace quorvane
