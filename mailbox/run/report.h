#pragma once
// How the engine reports: log lines with flags, two progress bars, the
// progress state that doubles as the cancel flag, and a pump at which a
// front end brings its display up to date. Front ends derive from `reporter` and
// override the show_* / on_* hooks; the recording rule and the bar
// arithmetic live here so that every front end behaves the same.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

enum log_flag : int {
  LOG_CAPTION = 1,
  LOG_LABEL1 = 2,
  LOG_LABEL2 = 4,
  LOG_LEVEL1 = 8,
  LOG_LEVEL2 = 16,
  LOG_LEVEL3 = 32,
  // A failure of the run (run_context::fail sets it): front ends show it
  // whatever the level, and never by what its text says.
  LOG_ERROR = 64,
};

enum progress_value : int {
  PROGRESS_IDLE = 0,
  PROGRESS_RUNNING = 1,
  PROGRESS_DONE = 2,
  PROGRESS_CANCELLED = -1,
};

// The line that ends a run stopped by a read or write error, in place of
// "Completed" or "Cancelled"; `reason` names the file and the system's reason.
std::string stopped_on_error_line(const std::string& reason);

// printf-style formatting for the log texts, which are given as C formats.
std::string strf(const char* format, ...) __attribute__((format(printf, 1, 2)));

class reporter {
 public:
  explicit reporter(int debug_level = 1) : debug_level_(debug_level) {}
  virtual ~reporter() = default;

  void write_log(std::string_view text, int flags);
  void set_progress_main(double fraction);
  void set_progress_sub(double fraction);

  // Called by the engine at short intervals (after every scanned line,
  // every 100 copied lines, every report); it never waits for events.
  void pump() { on_pump(); }

  // The state is written by the thread that shows the run (a Cancel click)
  // while the engine's thread polls it.
  int progress_state() const { return progress_state_; }
  void set_progress_state(int state) { progress_state_ = state; }
  bool running() const { return progress_state_ == PROGRESS_RUNNING; }
  bool cancelled() const { return progress_state_ == PROGRESS_CANCELLED; }

  int debug_level() const { return debug_level_; }
  void set_debug_level(int level) { debug_level_ = level; }

  // Opens an operation: false (and nothing else) when one is running.
  virtual bool progress_start(const std::string& title);
  // Closes it: logs the caption with "... OK" and waits for OK or goes idle.
  virtual void progress_end(bool wait_for_ok);

  const std::string& caption() const { return caption_; }
  const std::vector<std::string>& full_log() const { return full_log_; }

  // A line whose lowest level flag is k is recorded at debug levels k and up.
  static bool is_recorded(int debug_level, int flags);
  // Bar position for a fraction: rounded half to even, clamped to 0..100.
  static int bar_position(double fraction, int min = 0, int max = 100);

 protected:
  virtual void show_caption(const std::string&) {}
  virtual void show_label1(std::string_view) {}
  virtual void show_label2(std::string_view) {}
  // A line has just been appended to full_log().
  virtual void line_recorded(const std::string&) {}
  // Every line given to write_log, recorded at this debug level or not:
  // a front end that must show errors whatever the level looks here.
  virtual void line_written(std::string_view, int /*flags*/) {}
  // bar 1 is the main bar, bar 2 the secondary one.
  virtual void show_progress(int /*bar*/, int /*position*/) {}
  virtual void on_pump() {}

  void set_caption(const std::string& caption) {
    caption_ = caption;
    show_caption(caption_);
  }
  // A reporter that hands every line on to another one (see line_written)
  // keeps none itself: the log of a long run at a high level is large.
  void set_keeps_log(bool keeps) { keeps_log_ = keeps; }

 private:
  int debug_level_;
  std::atomic<int> progress_state_ = PROGRESS_IDLE;
  bool keeps_log_ = true;
  std::string caption_;
  std::vector<std::string> full_log_;
};

}  // namespace quorvane
