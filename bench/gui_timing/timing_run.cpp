/*
 * Runs one timed scan of the whole store through the progress window and prints how long it took,
 * and for a cancel run, how long the scan took to stop after Cancel. A single-shot Qt timer clicks
 * Cancel while engine_run drives scan_folders. The timer and the scan share the start time, and
 * the stop is measured both from when the press was due and from when it happened.
 */
#include "bench/gui_timing/timing_run.h"

#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mailbox/ops/scan.h"
#include "shell/engine_run.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"

namespace quorvane {

int run_timing(const std::string& what, main_window& main, progress_window& progress) {
  if (main.tree.root == nullptr) {
    std::fprintf(stderr, "timing: no store\n");
    return 2;
  }
  using clock = std::chrono::steady_clock;
  double cancel_after = -1;
  // Skips the seven characters of "cancel:", so "cancel:2.5" gives 2.5; atof gives 0 for text that
  // is not a number, which presses Cancel at once.
  if (what.rfind("cancel:", 0) == 0) cancel_after = std::atof(what.c_str() + 7);

  if (!progress.progress_start("Scanning folders")) return 2;
  const auto start = clock::now();
  clock::time_point pressed{};
  if (cancel_after >= 0) {
    // The event loop runs while the scan does, as in the window.
    QTimer::singleShot(static_cast<int>(cancel_after * 1000), &progress, [&] {
      pressed = clock::now();
      progress.button_cancel->click();
    });
  }
  engine_run run(progress, nullptr);
  run_context ctx(run.log());
  run.start([&] { scan_folders(ctx, *main.tree.root, true); });
  run.wait();
  const auto end = clock::now();
  const bool was_cancelled = progress.cancelled();
  progress.progress_end(false);

  const double seconds = std::chrono::duration<double>(end - start).count();
  std::printf("scan seconds: %.3f\n", seconds);
  if (cancel_after >= 0) {
    // A scan shorter than the delay never sees the press, so no latency can be measured and the
    // run counts as failed.
    if (!was_cancelled) {
      std::printf("cancel: the scan ended before Cancel was pressed\n");
      return 1;
    }
    // From the moment the press was due: includes the wait for the event loop.
    const auto due = start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(cancel_after));
    std::printf("cancel latency seconds: %.3f (from the press: %.3f)\n",
                std::chrono::duration<double>(end - due).count(), std::chrono::duration<double>(end - pressed).count());
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace quorvane
