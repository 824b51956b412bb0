#pragma once
// quorvane-cli's run, step by step: read the command line, find the store
// and refuse or warn, run the command, end with the status the run calls for.

#include <ctime>
#include <functional>

#include "cli/cli_reporter.h"

namespace quorvane::cli {

class counting_file_system;

// `clock` replaces the wall clock for the run (tests pin the times that
// end up in file names and logs); empty: the real time. `fs` replaces the
// file layer (tests make it fail or kill the process); null: the real one.
int main_entry(int argc, char** argv, std::function<std::time_t()> clock = {}, counting_file_system* fs = nullptr);

// A run stopped by a signal ends with the status a shell expects for that
// signal; one whose output could not be printed is not a clean success.
int end_status(const cli_reporter& log, int rc);

}  // namespace quorvane::cli
