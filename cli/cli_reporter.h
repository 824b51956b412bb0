#pragma once
// Prints every recorded log line to standard output, as it is recorded.
// The lines the engine tags as failures go to standard error as well,
// where scripts look, whatever the debug level. A stop signal (Ctrl-C,
// SIGTERM, SIGHUP) becomes a cancel at the next pump; a standard output nobody reads any more only
// ends the printing.

#include <functional>
#include <string>
#include <utility>

#include "cli/progress_line.h"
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

  // Where the run's error count is read when it ends.
  void count_errors_with(std::function<int()> errors) { errors_ = std::move(errors); }
  // Nothing is logged but the run's last line, printed whatever the level.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  // Standard error is a terminal that shows a progress line during a run.
  void show_progress_on(std::FILE* terminal) { progress_ = progress_line(terminal); }
  // The bytes the next run reads, and where the bytes read are counted,
  // for the progress line.
  void set_work_bytes(std::int64_t bytes, std::function<std::int64_t()> done) {
    work_bytes_ = bytes;
    bytes_done_ = std::move(done);
  }
  // Standard output is a terminal: repeated warnings are counted, not
  // repeated (a log written to a file or a pipe keeps every line).
  void set_output_terminal(bool terminal) { output_terminal_ = terminal; }
  // A line that --quiet shows too (the log shows it at every other level).
  void quiet_line(const std::string& line) {
    if (quiet_) print(line);
  }
  // Prints what is still held back (the count of repeated warnings) and
  // takes the progress line away.
  void finish_output();

  bool progress_start(const std::string& title) override;

  // A run that counted errors does not end "... OK": its last line says
  // how many, on standard error too. A clean run ends as it always did.
  void progress_end(bool wait_for_ok) override;

 protected:
  void line_recorded(const std::string& line) override;
  void line_written(std::string_view text, int flags) override;
  void show_label1(std::string_view text) override { progress_.set_activity(text); }
  void show_label2(std::string_view text) override { progress_.set_activity(text); }
  void show_progress(int, int) override { progress_.step(); }
  void on_pump() override;

 private:
  void to_standard_error(std::string_view line);
  void print(const std::string& line);
  void print_repeats();

  bool output_lost_ = false;
  bool quiet_ = false;
  progress_line progress_;
  std::int64_t work_bytes_ = 0;
  std::function<std::int64_t()> bytes_done_;
  bool output_terminal_ = false;
  std::string last_line_;
  long repeats_ = 0;  // of last_line_, not printed yet
  std::string completed_;
  std::function<int()> errors_;
};

}  // namespace quorvane::cli
