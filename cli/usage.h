#pragma once
// The text of quorvane-cli --help: the global options, then the commands
// in the table's order.

#include <cstdio>

namespace quorvane::cli {

void print_usage(std::FILE* out);

}  // namespace quorvane::cli
