#include "cli/cli_reporter.h"

#include <cstdio>

#include "mailbox/run/stop_signals.h"

namespace quorvane::cli {

namespace {

// 14887 -> "14,887"
std::string with_thousands(long n) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
  return digits;
}

}  // namespace

void cli_reporter::line_recorded(const std::string& line) {
  // One warning per MIME part can run to thousands of equal lines; a
  // person at a terminal wants the count, a log file every line.
  if (output_terminal_ && line == last_line_ && line.rfind("Warning", 0) == 0) {
    ++repeats_;
    return;
  }
  print_repeats();
  last_line_ = line;
  print(line);
}

void cli_reporter::finish_output() {
  progress_.clear();
  print_repeats();
}

void cli_reporter::print_repeats() {
  if (repeats_ == 0) return;
  const long more = repeats_;
  repeats_ = 0;
  print("... (" + with_thousands(more) + " more)");
}

void cli_reporter::print(const std::string& line) {
  if (output_lost_) return;
  if (output_terminal_) progress_.clear();
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // The rewrite goes on whether or not anyone reads along.
  if (std::ferror(stdout)) output_lost_ = true;
}

bool cli_reporter::progress_start(const std::string& title) {
  if (!reporter::progress_start(title)) return false;
  progress_.start(work_bytes_, bytes_done_);
  return true;
}

void cli_reporter::line_written(std::string_view text, int flags) {
  if ((flags & LOG_ERROR) != 0) to_standard_error(text);
}

void cli_reporter::to_standard_error(std::string_view line) {
  progress_.clear();
  // Standard output first, so that a terminal showing both keeps the order.
  print_repeats();
  std::fflush(stdout);
  std::fprintf(stderr, "quorvane-cli: %.*s\n", static_cast<int>(line.size()), line.data());
}

void cli_reporter::progress_end(bool wait_for_ok) {
  progress_.finish();
  print_repeats();
  const int errors = errors_ ? errors_() : 0;
  if (errors <= 0) {
    if (quiet_) print(caption() + "... OK");
    reporter::progress_end(wait_for_ok);
    return;
  }
  const std::string line =
      caption() + "... ended with " + std::to_string(errors) + (errors == 1 ? " error" : " errors");
  if (quiet_) print(line);
  write_log(line, LOG_LEVEL1);
  to_standard_error(line);
  set_progress_state(wait_for_ok ? PROGRESS_DONE : PROGRESS_IDLE);
  on_pump();
}

void cli_reporter::on_pump() {
  if (platform::stop_signal() != 0 && running()) set_progress_state(PROGRESS_CANCELLED);
  // The scanner pumps after every line it reads: the line moves with it.
  if (progress_.enabled()) progress_.step();
}

}  // namespace quorvane::cli
