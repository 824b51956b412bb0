#pragma once
// The --json output: one JSON document written by hand. Text from the
// store (folder names, subjects, addresses) is data of any bytes: strings
// are escaped, and bytes that are not UTF-8 become U+FFFD, so that the
// document always parses.

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::cli {

// A JSON string literal for `text`, quotes included.
std::string json_string(const std::string& text);

// Builds one object or array; values are added already written as JSON.
class json_object {
 public:
  json_object& add(const std::string& key, const std::string& json_value);
  json_object& text(const std::string& key, const std::string& value) { return add(key, json_string(value)); }
  json_object& number(const std::string& key, std::int64_t value) { return add(key, std::to_string(value)); }
  json_object& boolean(const std::string& key, bool value) { return add(key, value ? "true" : "false"); }
  std::string str() const { return "{" + body_ + "}"; }

 private:
  std::string body_;
};

std::string json_array(const std::vector<std::string>& json_values);

// Prints the document and a newline on standard output.
void print_json(const std::string& document);

}  // namespace quorvane::cli
