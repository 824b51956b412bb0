#include "mailbox/run/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace quorvane::platform {

namespace {

volatile sig_atomic_t first_signal = 0;
volatile sig_atomic_t signal_count = 0;
volatile sig_atomic_t notify = -1;

extern "C" void on_stop_signal(int number) {
  const int saved = errno;
  if (first_signal == 0) first_signal = number;
  signal_count = signal_count + 1;
  if (notify >= 0) {
    const char byte = 1;
    // Nothing to do about a full pipe: one byte in it is enough.
    [[maybe_unused]] const ssize_t n = ::write(notify, &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install_stop_signals(int notify_fd) {
  notify = notify_fd;
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on: a signal must never look like
  // a failed write to the folder file.
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&action.sa_mask, number);
  }
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

int stop_signal() { return first_signal; }
int stop_signal_count() { return signal_count; }
int exit_status_for_signal(int signal_number) { return 128 + signal_number; }

}  // namespace quorvane::platform
