#pragma once
// Reads single string preferences from a profile's prefs.js. This is a
// line matcher for the lines Thunderbird writes, not a script parser:
//   user_pref("mail.server.server1.directory", "/home/x/Mail/Local Folders");

#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane {

class tjsfile {
 public:
  // Loads the whole file; see loaded() and error_number() for a file that
  // could not be read.
  explicit tjsfile(const std::string& file_name, file_system& fs = file_system::real());

  // The quoted value of the first line that sets exactly `key` (letter case
  // counts), or `fallback` when no line sets it. A value
  // that is not a quoted string (a number, true/false) reads as "".
  std::string get_value(const std::string& key, const std::string& fallback) const;

  // The whole number the first line that sets exactly `key` gives it
  // (user_pref("mail.db_timestamp_leeway", 7200);). False when no line
  // sets it, or that line's value is not a number that fits 32 bits.
  bool get_number(const std::string& key, std::int32_t& value) const;

  bool loaded() const { return loaded_; }
  int error_number() const { return error_; }

  const std::string path;
  std::vector<std::string> lines;  // the file, one entry per line, line ends removed

 private:
  bool loaded_ = false;
  int error_ = 0;
};

// Decodes a JavaScript string literal that begins at text[0] == '"', as
// Thunderbird writes them: "\\" is one backslash and "\"" a double quote;
// other backslash sequences are kept as they are. Sets `end` to the index
// after the closing quote; false when the literal is not closed.
bool decode_js_string(const std::string& text, std::string& value, size_t& end);

}  // namespace quorvane
