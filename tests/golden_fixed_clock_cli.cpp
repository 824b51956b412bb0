// quorvane-cli with its clock stopped at one instant, for the golden log
// test: the times that go into file names and logs are the same on every
// run and every machine. Built only with the tests; never installed.

#include "cli/main_entry.h"
#include "mailbox/run/stop_signals.h"

int main(int argc, char** argv) {
  quorvane::platform::install_stop_signals();
  // 2024-01-02 03:04:05 UTC
  return quorvane::cli::main_entry(argc, argv, [] { return static_cast<std::time_t>(1704164645); });
}
