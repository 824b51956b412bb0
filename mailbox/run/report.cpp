/*
 * Formats printf-style strings, and routes each log line to the display hooks and, filtered by
 * debug level, to the kept log; progress steps go through the same path and each ends by pumping.
 */
#include "mailbox/run/report.h"

#include <cfenv>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace quorvane {

std::string strf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The measuring call consumes args, so the copy made beforehand does the writing; a size of n+1
  // lets vsnprintf write its terminator into the spot std::string keeps after the text. A negative
  // or zero n gives "".
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n));
    std::vsnprintf(out.data(), out.size() + 1, format, again);
  }
  va_end(again);
  return out;
}

// Levels add up: level 2 records LEVEL1 and LEVEL2 lines, level 3 all three; any other level, 0
// included, records nothing.
bool reporter::is_recorded(int debug_level, int flags) {
  switch (debug_level) {
    case 1:
      return (flags & LOG_LEVEL1) != 0;
    case 2:
      return (flags & (LOG_LEVEL1 | LOG_LEVEL2)) != 0;
    case 3:
      return (flags & (LOG_LEVEL1 | LOG_LEVEL2 | LOG_LEVEL3)) != 0;
    default:
      return false;
  }
}

// With min 0 and max 5, a fraction of 0.5 gives 2.5, which rounds to even 2; NaN gives min, and
// results outside the range are clamped.
int reporter::bar_position(double fraction, int min, int max) {
  if (std::isnan(fraction)) return min;
  // nearbyint follows the current rounding mode; make sure it is to-nearest-even.
  const int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double raw = std::nearbyint(min + (max - min) * fraction);
  std::fesetround(saved);
  if (raw < min) return min;
  if (raw > max) return max;
  return static_cast<int>(raw);
}

void reporter::write_log(std::string_view text, int flags) {
  line_written(text, flags);
  if (flags & LOG_CAPTION) set_caption(std::string(text));
  if (flags & LOG_LABEL1) show_label1(text);
  if (flags & LOG_LABEL2) show_label2(text);
  if (keeps_log_ && is_recorded(debug_level_, flags)) {
    full_log_.emplace_back(text);
    line_recorded(full_log_.back());
  }
  on_pump();
}

void reporter::set_progress_main(double fraction) {
  show_progress(1, bar_position(fraction));
  on_pump();
}

void reporter::set_progress_sub(double fraction) {
  show_progress(2, bar_position(fraction));
  on_pump();
}

bool reporter::progress_start(const std::string& title) {
  // A start while one is running returns false and changes nothing.
  if (progress_state_ == PROGRESS_RUNNING) return false;
  set_caption(title);
  show_label1("");
  show_label2("");
  write_log(title + "...", LOG_LEVEL1);
  progress_state_ = PROGRESS_RUNNING;
  on_pump();
  return true;
}

void reporter::progress_end(bool wait_for_ok) {
  write_log(caption_ + "... OK", LOG_LEVEL1);
  // Waiting for OK leaves the state DONE rather than IDLE.
  progress_state_ = wait_for_ok ? PROGRESS_DONE : PROGRESS_IDLE;
  on_pump();
}

std::string stopped_on_error_line(const std::string& reason) { return "Stopped on an error: " + reason; }

}  // namespace quorvane
