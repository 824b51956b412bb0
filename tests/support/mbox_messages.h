#pragma once
// The messages of a folder file cut by the separator rule (a line starting
// "From " at the top of the file or after an empty line), each as its
// whole text, so that a test can compare what several files hold with what
// one file held: a message moved whole keeps every byte, its status lines
// included.

#include <algorithm>
#include <string>
#include <vector>

namespace quorvane::testing {

inline std::vector<std::string> mbox_messages(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  bool after_empty = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    if (after_empty && line.substr(0, 5) == "From ") out.emplace_back();
    if (out.empty()) out.emplace_back();  // text before the first separator
    out.back() += line;
    after_empty = line == "\n" || line == "\r\n";
    at = end;
  }
  return out;
}

// The Message-ID header's value of a message's text, "" when it has none.
inline std::string message_id_of(const std::string& message) {
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t end = message.find('\n', at);
    if (end == std::string::npos) end = message.size();
    std::string line = message.substr(at, end - at);
    if (line.empty() || line == "\r") break;
    std::string lower = line.substr(0, 11);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "message-id:") return line.substr(11);
    at = end + 1;
  }
  return "";
}

}  // namespace quorvane::testing
