/*
 * Draws the progress line. start records the total and a byte counter, step redraws through draw
 * at most every 200 ms, and clear or finish erase the line. text builds the line from the
 * activity, the bytes done since start, the rate and the time left. draw cuts the line to the
 * terminal width and rewrites it after a carriage return, then erases the rest of the row with the
 * escape sequence "\x1b[K".
 */
#include "cli/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "mailbox/model/mail_text.h"

namespace quorvane::cli {

namespace {

int terminal_columns(std::FILE* terminal) {
  winsize size{};
  // When the width query fails or reports zero columns, 80 columns are assumed.
  if (ioctl(fileno(terminal), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::string minutes_and_seconds(double seconds) {
  // Rounds to whole seconds: 59.6 gives 60, shown as "1:00"; 3725 gives "1:02:05".
  const long s = static_cast<long>(seconds + 0.5);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
  return text;
}

}  // namespace

void progress_line::start(std::int64_t total_bytes, std::function<std::int64_t()> bytes_done) {
  total_ = total_bytes;
  bytes_done_ = std::move(bytes_done);
  // The counter's value at start is the baseline, so bytes counted before this start are not shown
  // as this run's progress.
  done_at_start_ = bytes_done_ ? bytes_done_() : 0;
  activity_.clear();
  running_ = true;
  started_ = std::chrono::steady_clock::now();
  drawn_ = {};
}

void progress_line::set_activity(std::string_view text) {
  if (text.empty()) return;
  activity_.clear();
  for (const char c : text) activity_ += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
}

void progress_line::step() {
  if (!enabled() || !running_) return;
  // The first state is shown at once; after that a few times a second.
  const auto now = std::chrono::steady_clock::now();
  if (shown_ && now - drawn_ < std::chrono::milliseconds(200)) return;
  drawn_ = now;
  draw();
}

std::string progress_line::text() const {
  std::string line = activity_.empty() ? "working" : activity_;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  if (total_ > 0 && bytes_done_) {
    // The total is an estimate of the reads; the count never passes it.
    const std::int64_t done = std::min(bytes_done_() - done_at_start_, total_);
    line += "  " + format_size(done) + " of " + format_size(total_);
    // The first second shows no rate, so a tiny elapsed time cannot give a huge rate; done > 0
    // keeps the time left from dividing by zero. Example: 50 MB of 200 MB after 10 s gives 5 MB/s
    // and 30 s, "0:30 left".
    if (elapsed >= 1 && done > 0) {
      const double rate = static_cast<double>(done) / elapsed;
      line += ", " + format_size(static_cast<std::int64_t>(rate)) + "/s";
      line += ", " + minutes_and_seconds(static_cast<double>(total_ - done) / rate) + " left";
    }
  }
  return line;
}

void progress_line::draw() {
  std::string line = text();
  // One line only: a wrapped line could not be rewritten in place.
  const std::size_t room = static_cast<std::size_t>(terminal_columns(terminal_) - 1);
  if (line.size() > room) line.resize(room);
  std::fprintf(terminal_, "\r%s\x1b[K", line.c_str());
  std::fflush(terminal_);
  shown_ = true;
}

void progress_line::finish() {
  clear();
  running_ = false;
}

void progress_line::clear() {
  // A line never drawn means nothing is written, so standard error is left as it was.
  if (!shown_) return;
  std::fputs("\r\x1b[K", terminal_);
  std::fflush(terminal_);
  shown_ = false;
}

}  // namespace quorvane::cli
