#include "cli/cli_reporter.h"

#include <cstdio>

#include "mailbox/run/stop_signals.h"

namespace quorvane::cli {

void cli_reporter::line_recorded(const std::string& line) {
  if (!output_lost_) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // The rewrite goes on whether or not anyone reads along.
    if (std::ferror(stdout)) output_lost_ = true;
  }
}

void cli_reporter::on_pump() {
  if (platform::stop_signal() != 0 && running()) set_progress_state(PROGRESS_CANCELLED);
}

}  // namespace quorvane::cli
