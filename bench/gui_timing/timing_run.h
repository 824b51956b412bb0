#pragma once
// Timed runs for the benchmark script (bench/gui_scan.sh): the application
// scans its whole store with the window up and prints the figures.
//   scan         the scan time
//   cancel:2.5   presses Cancel 2.5 s into the scan and prints how long
//                the scan took to stop

#include <string>

namespace quorvane {

class main_window;
class progress_window;

// The exit code; 2 for an unknown run or no store.
int run_timing(const std::string& what, main_window& main, progress_window& progress);

}  // namespace quorvane
