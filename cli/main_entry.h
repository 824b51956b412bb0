#pragma once
// quorvane-cli's run, step by step: read the command line, find the store
// and refuse or warn, run the command, end with the status the run calls for.

#include "cli/cli_reporter.h"

namespace quorvane::cli {

int main_entry(int argc, char** argv);

// A run stopped by a signal ends with the status a shell expects for that
// signal; one whose output could not be printed is not a clean success.
int end_status(const cli_reporter& log, int rc);

}  // namespace quorvane::cli
