#pragma once
// Prints every recorded log line to standard output, as it is recorded.
// A stop signal (Ctrl-C, SIGTERM, SIGHUP) becomes a cancel at the next
// pump; a standard output nobody reads any more only ends the printing.

#include <string>
#include <utility>

#include "mailbox/run/report.h"

namespace quorvane::cli {

class cli_reporter : public reporter {
 public:
  using reporter::reporter;

  // True once a write to standard output has failed (a pager quit, "| head").
  bool output_lost() const { return output_lost_; }
  // The run has completed `what` (a restore past its swap), which a stop
  // signal can no longer stop: one that came or comes is reported, not
  // turned into a failure. "" while nothing such has completed.
  void completed_despite_stop(std::string what) { completed_ = std::move(what); }
  const std::string& completed_despite_stop() const { return completed_; }

 protected:
  void line_recorded(const std::string& line) override;
  void on_pump() override;

 private:
  bool output_lost_ = false;
  std::string completed_;
};

}  // namespace quorvane::cli
