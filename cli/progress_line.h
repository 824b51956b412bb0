#pragma once
// The line on a terminal's standard error that shows a long run is alive:
// what it is at, bytes done of the total, the rate and the time left. It is
// rewritten in place, at most a few times a second, taken away before any
// other output reaches the terminal, and removed at the end. Standard
// output, the log, never sees it.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane::cli {

class progress_line {
 public:
  // `terminal` is where the line goes; null: nowhere.
  explicit progress_line(std::FILE* terminal = nullptr) : terminal_(terminal) {}

  bool enabled() const { return terminal_ != nullptr; }
  // The bytes the run will go through (0 when unknown), and where the bytes
  // gone through so far are read.
  void start(std::int64_t total_bytes, std::function<std::int64_t()> bytes_done);
  // What the run is at now (a folder, a file): shown with control
  // characters made harmless, since folder names are the store's data.
  void set_activity(std::string_view text);
  // The run has moved on; draws when due.
  void step();
  // Takes the line away before other output; the next step draws it again.
  void clear();
  // Takes it away for good: the run has ended.
  void finish();

 private:
  void draw();
  std::string text() const;

  std::FILE* terminal_;
  std::int64_t total_ = 0;
  std::function<std::int64_t()> bytes_done_;
  std::int64_t done_at_start_ = 0;
  std::string activity_;
  bool shown_ = false;
  bool running_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point drawn_;
};

}  // namespace quorvane::cli
