#pragma once
// One engine call on a thread of its own, so that the windows keep their
// event loop while a run reads and writes gigabytes. The engine reports to
// a stand-in reporter on its thread; its lines and bar steps reach the
// progress window through queued calls, in the order they were written.
// Its questions are asked by the window's chooser on the GUI thread while
// the engine waits for the answer. A Cancel click reaches it as the
// progress state it already polls.

#include <QObject>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mailbox/ops/selection.h"
#include "mailbox/run/report.h"

namespace quorvane {

class progress_window;

class engine_run : public QObject {
  Q_OBJECT
 public:
  // `gui_chooser` answers the engine's questions on the GUI thread (null
  // when the run asks none).
  engine_run(progress_window& progress, chooser* gui_chooser);
  // A run still going is cancelled and waited for: the engine works on
  // records its owner is about to free.
  ~engine_run() override;

  // For the engine's run_context; used on the engine's thread only.
  reporter& log();
  chooser* choices();

  // Calls `work` on a new thread. Called once.
  void start(std::function<void()> work);
  // Returns once `work` has returned and everything it reported is shown;
  // the GUI thread's event loop runs meanwhile. Rethrows what `work` let out.
  void wait();
  bool done() const { return done_; }
  // Whether the GUI thread is in a call the engine waits for (a question
  // shown): waiting for the engine there would wait for itself.
  bool answering() const { return answering_ > 0; }

  // From the engine's thread: runs `fn` on the GUI thread and waits for it.
  // False when the application went away first and `fn` never ran.
  bool call_on_gui(const std::function<void()>& fn);

 signals:
  // `work` has returned and its last reports are shown.
  void finished();

 private:
  class relay_reporter;
  class relay_chooser;
  struct report_item {
    bool is_bar = false;
    std::string text;
    int flags_or_bar = 0;  // write_log's flags, or the bar (1 main, 2 sub)
    int position = 0;
  };
  // At most this many reports wait for the window; a run that reports
  // faster than the window shows waits rather than heaping them up.
  static constexpr size_t max_pending = 10000;

  void post(report_item item);  // engine's thread
  void show_reports();          // GUI thread
  void end();                   // GUI thread, once `work` has returned
  // Cancels and frees the engine from every wait for the GUI thread, which
  // will not answer any more.
  void abandon();

  progress_window& progress_;
  std::unique_ptr<relay_reporter> log_;
  std::unique_ptr<relay_chooser> choices_;
  std::thread worker_;
  std::exception_ptr failure_;
  bool done_ = false;
  int answering_ = 0;  // GUI thread only

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<report_item> pending_;
  bool abandoned_ = false;
};

}  // namespace quorvane
