#pragma once
// Prints every recorded log line to standard output, as it is recorded.
// A stop signal (Ctrl-C, SIGTERM, SIGHUP) becomes a cancel at the next
// pump; a standard output nobody reads any more only ends the printing.

#include "mailbox/run/report.h"

namespace quorvane::cli {

class cli_reporter : public reporter {
 public:
  using reporter::reporter;

  // True once a write to standard output has failed (a pager quit, "| head").
  bool output_lost() const { return output_lost_; }
  // The run completed what a stop signal could no longer stop (a restore
  // past the swap): the signal is reported, not turned into a failure.
  void stop_came_too_late() { stop_too_late_ = true; }
  bool stop_was_too_late() const { return stop_too_late_; }

 protected:
  void line_recorded(const std::string& line) override;
  void on_pump() override;

 private:
  bool output_lost_ = false;
  bool stop_too_late_ = false;
};

}  // namespace quorvane::cli
