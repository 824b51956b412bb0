#pragma once
// The text of quorvane-cli --help: the global options, then the commands
// in the table's order, then the exit codes; and COMMAND --help, that
// command's own options. Every line fits in 80 columns.

#include <cstdio>

#include "cli/command.h"

namespace quorvane::cli {

void print_usage(std::FILE* out);
void print_command_usage(std::FILE* out, const command_info& command);

}  // namespace quorvane::cli
