#pragma once
// SIGTERM, SIGHUP and Ctrl-C for the desktop application (a log-out while
// a run is going): the signal only writes a byte into a pipe, and the
// event loop, which the engine keeps turning during a run, then closes the
// main window. Its close handler cancels a running operation and closes once
// the operation has unwound, so a folder being rewritten is put back first.

#include <QObject>

class QSocketNotifier;
class QWidget;

namespace quorvane {

class stop_signal_watch : public QObject {
  Q_OBJECT
 public:
  explicit stop_signal_watch(QWidget& owner);
  ~stop_signal_watch() override;

 private:
  void on_signal();

  QWidget& owner_;
  int pipe_[2] = {-1, -1};
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace quorvane
