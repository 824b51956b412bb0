// quorvane-cli [global options] COMMAND [command options]

#include "cli/main_entry.h"
#include "mailbox/run/stop_signals.h"

int main(int argc, char** argv) {
  // Before anything is read or written: from here on a signal only asks
  // the run to stop, and the run decides where that is safe.
  quorvane::platform::install_stop_signals();
  return quorvane::cli::main_entry(argc, argv);
}
