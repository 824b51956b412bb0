/*
 * Loads prefs.js once into a list of lines and answers each lookup by scanning those lines for a
 * user_pref call. A failed read stores errno instead of throwing, so callers check loaded() before
 * trusting a miss. get_value and get_number match a key the same way: the opening is compared
 * without regard to case, the key with it. They differ only in how they read what follows the
 * comma.
 */
#include "discovery/prefs_file.h"

#include <cerrno>

#include "discovery/ini_file.h"

namespace quorvane {

namespace {

// Any byte up to 32 counts as blank, so tabs and other control bytes before a value are skipped
// along with spaces.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= 32; }

}  // namespace

tjsfile::tjsfile(const std::string& file_name, file_system& fs) : path(file_name) {
  std::string text;
  if (!fs.read_whole_file(path, text)) {
    // Taken at once, so error_number() reports this failed read.
    error_ = errno;
    return;
  }
  loaded_ = true;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) {
      lines.push_back(text.substr(pos));
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
    // CRLF is one line end, and a lone CR or LF is one too, so "a\r\nb" gives two lines. A final
    // line end adds no empty last line.
    if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
}

bool decode_js_string(const std::string& text, std::string& value, size_t& end) {
  value.clear();
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      end = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
      value += text[++i];
      continue;
    }
    value += c;
  }
  return false;
}

std::string tjsfile::get_value(const std::string& key, const std::string& fallback) const {
  static const std::string opening = "user_pref(\"";
  for (const auto& line : lines) {
    if (!starts_with_ignore_case(line, opening)) continue;
    // The key must end where the quote closes: "directory" must not pick up
    // the "directory-rel" line that may stand before it. Letter case counts,
    // as it does for Thunderbird: "...server2.Directory" is another
    // preference, which Thunderbird never reads.
    const std::string rest = line.substr(opening.size());
    if (rest.compare(0, key.size(), key) != 0 || rest.compare(key.size(), 1, "\"") != 0) continue;
    const size_t comma = rest.find(',', key.size() + 1);
    if (comma == std::string::npos) continue;
    size_t start = comma + 1;
    while (start < rest.size() && is_blank(rest[start])) ++start;
    if (start < rest.size() && rest[start] == '"') {
      // ");" inside the quotes belongs to the value; only an unclosed
      // literal or a line that does not end the call is skipped.
      std::string value;
      size_t end = 0;
      if (!decode_js_string(rest.substr(start), value, end)) continue;
      // The ");" is looked for only after the closing quote, so one inside the literal cannot
      // stand in for the end of the call.
      if (rest.find(");", start + end) == std::string::npos) continue;
      return value;
    }
    if (rest.find(");", start) == std::string::npos) continue;
    // A number or true/false reads as "", but only when the call closes on this line.
    return "";
  }
  return fallback;
}

bool tjsfile::get_number(const std::string& key, std::int32_t& value) const {
  static const std::string opening = "user_pref(\"";
  for (const auto& line : lines) {
    if (!starts_with_ignore_case(line, opening)) continue;
    const std::string rest = line.substr(opening.size());
    if (rest.compare(0, key.size(), key) != 0 || rest.compare(key.size(), 1, "\"") != 0) continue;
    const size_t comma = rest.find(',', key.size() + 1);
    if (comma == std::string::npos) continue;
    size_t at = comma + 1;
    while (at < rest.size() && is_blank(rest[at])) ++at;
    const bool negative = at < rest.size() && rest[at] == '-';
    if (negative) ++at;
    std::int64_t number = 0;
    const size_t digits = at;
    // Reading stops once the value passes 2147483648, which keeps the 64-bit sum from overflowing.
    // Any digit left unread then fails the next check.
    while (at < rest.size() && rest[at] >= '0' && rest[at] <= '9' && number <= 0x80000000LL)
      number = number * 10 + (rest[at++] - '0');
    // Unlike get_value, a bad value on the first matching line ends the search with false instead
    // of trying later lines.
    if (at == digits || (at < rest.size() && rest[at] >= '0' && rest[at] <= '9')) return false;
    while (at < rest.size() && is_blank(rest[at])) ++at;
    if (rest.compare(at, 2, ");") != 0) return false;
    if (negative) number = -number;
    // The cap lets 2147483648 through so that "-2147483648" fits. Without the minus sign it is
    // rejected here.
    if (number < INT32_MIN || number > INT32_MAX) return false;
    value = static_cast<std::int32_t>(number);
    return true;
  }
  return false;
}

}  // namespace quorvane
