#pragma once
// Which attachments an unattended strip takes: at least a size, a file name
// that matches one of some patterns, a message older than a day. Every
// condition given must hold. The texts a user writes for the size and the
// day are read here too, so that every front end accepts the same forms.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/model/records.h"

namespace quorvane {

struct attachment_filter {
  std::optional<std::int64_t> min_size;  // bytes
  std::vector<std::string> names;        // shell patterns, any case; any one may match
  std::optional<double> older_than;      // a parse_mail_date value: local midnight of that day

  bool empty() const { return !min_size && names.empty() && !older_than; }
  bool matches(const message_part& part) const;
};

// A byte count with an optional K, M or G suffix (powers of 1024, any case):
// "500", "20K", "1m", "3.5G" (a fraction of a unit, rounded down to a
// byte). Nothing for any other text or a count that overflows.
std::optional<std::int64_t> parse_size(std::string_view text);

// A day written YYYY-MM-DD as its local midnight on the scale of
// parse_mail_date. Nothing for any other form or a day that does not exist.
std::optional<double> parse_day(std::string_view text);

}  // namespace quorvane
