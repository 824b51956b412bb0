// quorvane-cli whose file layer kills its own process with SIGKILL, as a
// power cut or the out-of-memory killer would, just before its n-th
// operation: n from QUORVANE_KILL_BEFORE (unset or 0: never). With
// QUORVANE_COUNT_TO set, the number of operations made is written to that
// file when the run ends. Built only with the tests; never installed.

#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "cli/counting_file_system.h"
#include "cli/main_entry.h"
#include "mailbox/run/stop_signals.h"
#include "support/killing_file_system.h"

using killing_file_system = quorvane::testing::basic_killing_file_system<quorvane::cli::counting_file_system>;

int main(int argc, char** argv) {
  quorvane::platform::install_stop_signals();
  const char* kill = std::getenv("QUORVANE_KILL_BEFORE");
  killing_file_system fs(kill != nullptr ? std::atol(kill) : 0);
  const int rc = quorvane::cli::main_entry(argc, argv, {}, &fs);
  if (const char* count_to = std::getenv("QUORVANE_COUNT_TO")) {
    if (FILE* f = std::fopen(count_to, "w")) {
      std::fprintf(f, "%ld\n", fs.calls());
      std::fclose(f);
    }
  }
  return rc;
}
