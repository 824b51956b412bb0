#include "mailbox/model/saved_names.h"

#include <cstdio>

namespace quorvane {

namespace {

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned min = 0;
  if ((c & 0xe0) == 0xc0) {
    n = 2;
    min = 0x80;
  } else if ((c & 0xf0) == 0xe0) {
    n = 3;
    min = 0x800;
  } else if ((c & 0xf8) == 0xf0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  unsigned value = c & (0x7f >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3f);
  }
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  return n;
}

bool refused(unsigned char c) {
  if (c < 0x20 || c == 0x7f) return true;
  switch (c) {
    case '<':
    case '>':
    case ':':
    case '"':
    case '|':
    case '?':
    case '*':
      return true;
    default:
      return false;
  }
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence
// (the text is valid UTF-8 by now).
std::string cut_utf8(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Fits stem + suffix + extension into max_saved_name bytes, shortening the
// stem. An extension is the text from the last '.' when it is short enough
// to be one and the name does not start with it.
std::string fit(const std::string& name, const std::string& suffix) {
  std::string stem = name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::size_t room = max_saved_name - suffix.size() - extension.size();
  return cut_utf8(stem, room) + suffix + extension;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);

  std::string clean;
  clean.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = utf8_length(name, i);
    if (n == 0) {
      clean += '_';
      ++i;
    } else if (n == 1 && refused(static_cast<unsigned char>(name[i]))) {
      clean += '_';
      ++i;
    } else {
      clean.append(name.substr(i, n));
      i += n;
    }
  }
  // Leading blanks hide a name; trailing blanks and dots are dropped by
  // Windows, which makes "a.pdf." and "a.pdf" the same file there. A name
  // of dots alone ("..") is thereby gone too.
  const std::size_t first = clean.find_first_not_of(' ');
  clean.erase(0, first == std::string::npos ? clean.size() : first);
  while (!clean.empty() && (clean.back() == ' ' || clean.back() == '.')) clean.pop_back();
  if (clean.empty()) clean = "attachment";
  return fit(clean, "");
}

std::string numbered_file_name(const std::string& safe, int n) {
  if (n <= 0) return safe;
  return fit(safe, " (" + std::to_string(n) + ")");
}

std::string file_url(std::string_view absolute_path) {
  static constexpr std::string_view kept = "/-._~!$&'()*+,;=:@";
  std::string url = "file://";
  for (const char ch : absolute_path) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        kept.find(ch) != std::string_view::npos) {
      url += ch;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      url += hex;
    }
  }
  return url;
}

}  // namespace quorvane
