#pragma once
// Reads Thunderbird's profiles.ini. The profile walk needs the sections in
// the order of the file, and Thunderbird's own reader compares section and
// key names without regard to case; both hold here.

#include <string>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane {

class ini_file {
 public:
  // Reads the whole file through `fs`; false (errno set) when it cannot be read.
  bool load(const std::string& path, file_system& fs);
  void parse(const std::string& text);

  // Every section, a section without keys included, in file order; a
  // section that appears twice is listed once, under its first spelling.
  const std::vector<std::string>& sections() const { return order_; }

  // The first value of `key` in `section`, or `fallback` when there is none.
  std::string read_string(const std::string& section, const std::string& key, const std::string& fallback) const;
  // A value that is not a whole decimal number counts as missing.
  long long read_integer(const std::string& section, const std::string& key, long long fallback) const;

 private:
  struct entry {
    std::string section, key, value;
  };
  void add_section(const std::string& name);
  const std::string* find(const std::string& section, const std::string& key) const;

  std::vector<std::string> order_;
  std::vector<entry> entries_;
  friend int ini_file_handler(void*, const char*, const char*, const char*);
};

// ASCII-only case-insensitive comparison, as profile names and pref keys need.
bool equals_ignore_case(const std::string& a, const std::string& b);
bool starts_with_ignore_case(const std::string& text, const std::string& prefix);

}  // namespace quorvane
