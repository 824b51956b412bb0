// quorvane-timing scan|cancel:SECONDS [application arguments]: the desktop
// application, timing a scan of its whole store (bench/gui_scan.sh).

#include <cstdio>
#include <string>
#include <vector>

#include "bench/gui_timing/timing_run.h"
#include "shell/application.h"

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  // Accepts exactly "scan" or any text starting with "cancel:"; the seconds after the colon are
  // not checked here but read by run_timing.
  if (what != "scan" && what.rfind("cancel:", 0) != 0) {
    std::fprintf(stderr, "usage: quorvane-timing scan|cancel:SECONDS [application arguments]\n");
    return 2;
  }
  // Drops argv[1] so the application sees only its own arguments; the trailing null keeps the argv
  // convention, hence the count of size minus one.
  std::vector<char*> args = {argv[0]};
  for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  return quorvane::run_application(static_cast<int>(args.size()) - 1, args.data(),
                                   [&](quorvane::main_window& main, quorvane::progress_window& progress,
                                       quorvane::config_window&) { return quorvane::run_timing(what, main, progress); });
}
