#pragma once
// Timed runs for the benchmark script: with QUORVANE_TIMING set, the
// application scans its whole store with the window up, prints the figures
// and exits instead of entering the event loop.
//   QUORVANE_TIMING=scan         the scan time
//   QUORVANE_TIMING=cancel:2.5   presses Cancel 2.5 s into the scan and
//                                prints how long the scan took to stop

namespace quorvane {

class Tform_main;
class Tform_progress;

// -1 when no timing run is asked for, else the exit code.
int run_timing_if_asked(Tform_main& main, Tform_progress& progress);

}  // namespace quorvane
