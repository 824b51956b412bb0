#include "cli/cli_reporter.h"

#include <cstdio>

namespace quorvane::cli {

void cli_reporter::line_recorded(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

}  // namespace quorvane::cli
