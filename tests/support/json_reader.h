#pragma once
// A strict reader of one JSON document (RFC 8259), for the tests of --json:
// it refuses anything a script's parser would refuse (trailing commas,
// control characters in strings, bytes that are not UTF-8 are left to the
// writer's own test), so a document it accepts is one a script can read.

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvane::testing {

struct json_value {
  enum kind_t { null, boolean, number, string, array, object } kind = null;
  bool flag = false;
  double num = 0;
  std::string text;
  std::vector<json_value> items;
  std::map<std::string, json_value> members;
  std::vector<std::string> member_order;

  const char* kind_name() const;
};

// Throws std::runtime_error naming the offset of the first fault.
json_value read_json(const std::string& document);

}  // namespace quorvane::testing
