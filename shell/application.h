#pragma once
// The desktop application's start, shared by quorvane and the programs
// built on the shell library (pictures for the documentation, timed runs):
// the toolkit, the windows, and the store named on the command line, or
// the sample store with --demo.

#include <functional>

namespace quorvane {

class config_window;
class main_window;
class progress_window;

// Runs once the windows are up, instead of the event loop; returns the
// exit code.
using window_task = std::function<int(main_window&, progress_window&, config_window&)>;

// Without a task, runs the event loop until the main window closes.
int run_application(int argc, char** argv, const window_task& task = {});

}  // namespace quorvane
