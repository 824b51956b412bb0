#pragma once
// Reading quorvane-cli's command line: the global options, which may stand
// before or after the command's name, the command, and the command's own
// arguments, which the command reads once its store has been found.

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"

namespace quorvane::cli {

struct command_line {
  global_options options;
  const command_info* command = nullptr;
  std::vector<std::string> args;  // the command's own arguments, in order, as given
};

// Fills line; or prints what --help, --version or a usage error calls for
// and returns the exit status to end with.
std::optional<int> read_command_line(const std::vector<std::string>& args, command_line& line);

}  // namespace quorvane::cli
