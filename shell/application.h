#pragma once
// The desktop application's start, shared by quorvane and the programs
// built on the shell library (pictures for the documentation, timed runs):
// the toolkit, the windows, and the store named on the command line, or
// the sample store with --demo.

#include <functional>

namespace quorvane {

class Tform_config;
class main_window;
class Tform_progress;

// Runs once the windows are up, instead of the event loop; returns the
// exit code.
using window_task = std::function<int(main_window&, Tform_progress&, Tform_config&)>;

// Without a task, runs the event loop until the main window closes.
int run_application(int argc, char** argv, const window_task& task = {});

}  // namespace quorvane
