/*
 * Turns stop signals into closing the owner window: the handler writes to a non-blocking pipe, and
 * a socket notifier on its read end runs on_signal in the event loop.
 */
#include "shell/stop_signal_watch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>

#include "mailbox/run/stop_signals.h"

namespace quorvane {

stop_signal_watch::stop_signal_watch(QWidget& owner) : owner_(owner) {
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    // Without a pipe no notifier is made and install_stop_signals is not called.
    pipe_[0] = pipe_[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &stop_signal_watch::on_signal);
  platform::install_stop_signals(pipe_[1]);
}

stop_signal_watch::~stop_signal_watch() {
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void stop_signal_watch::on_signal() {
  char bytes[64];
  // Drains all pending bytes, so several signals lead to one close.
  while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
  }
  // A question the run is waiting on is answered with Cancel.
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != &owner_) modal->close();
  owner_.close();
}

}  // namespace quorvane
