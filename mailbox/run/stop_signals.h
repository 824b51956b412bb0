#pragma once
// Interrupts during a run: Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed
// terminal, a log-out) must not kill the process in the middle of a
// rewrite. They are only noted here; the front end turns the note into a
// cancel, the engine's cancel path moves the original back or finishes
// cleanly, and the program ends afterwards. SIGPIPE is ignored, so a closed
// standard output is a failed write the front end sees, not a death.

namespace quorvane::platform {

// Installs the handlers. With `notify_fd` >= 0 each signal also writes one
// byte there (the write end of a pipe an event loop watches).
void install_stop_signals(int notify_fd = -1);

// The first stop signal received (SIGINT, SIGTERM or SIGHUP), or 0.
int stop_signal();
// How many stop signals have arrived.
int stop_signal_count();

// The exit status a shell expects after that signal: 128 + its number.
int exit_status_for_signal(int signal_number);

}  // namespace quorvane::platform
