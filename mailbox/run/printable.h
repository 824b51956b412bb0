#pragma once
// Text taken from files or other processes (file names, Message-IDs, lock
// holders) is data: before it reaches a log line or a terminal, every
// control byte becomes '?', so that it can neither end the line nor steer
// the terminal.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// `text` with its control bytes (below 0x20, and 0x7f) shown as '?'; longer
// than `max` bytes, cut there and "..." added.
std::string printable(std::string_view text, std::size_t max = std::string_view::npos);

}  // namespace quorvane
