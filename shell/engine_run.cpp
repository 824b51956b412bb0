#include "shell/engine_run.h"

#include <QEventLoop>
#include <QThread>
#include <utility>

#include "shell/f_progress.h"

namespace quorvane {

namespace {

// Asks any chooser its question from outside its class: the stand-in on
// the engine's thread hands the question to the window's chooser.
struct chooser_question : chooser {
  static bool ask(chooser& target, select_mode mode, const std::string& caption, std::vector<selection_row>& rows) {
    return (target.*&chooser_question::choose)(mode, caption, rows);
  }
};

}  // namespace

// Keeps no log of its own: every line goes to the progress window, which
// records it as if the engine had written it there.
class engine_run::relay_reporter : public reporter {
 public:
  relay_reporter(engine_run& run, int debug_level) : reporter(debug_level), run_(run) {
    set_keeps_log(false);
    set_progress_state(PROGRESS_RUNNING);
  }

 protected:
  void line_written(std::string_view text, int flags) override { run_.post({false, std::string(text), flags, 0}); }
  void show_progress(int bar, int position) override { run_.post({true, std::string(), bar, position}); }

 private:
  engine_run& run_;
};

// The engine's chooser: the candidates and log lines are worked out on the
// engine's thread, the rows are shown by the window's chooser.
class engine_run::relay_chooser : public chooser {
 public:
  relay_chooser(engine_run& run, reporter& log, chooser& target) : chooser(log), run_(run), target_(target) {}

  bool confirm_uncompressed_backup() override {
    bool yes = false;
    run_.call_on_gui([&] { yes = target_.confirm_uncompressed_backup(); });
    return yes;
  }

 protected:
  bool choose(select_mode mode, const std::string& caption, std::vector<selection_row>& rows) override {
    // The rows point into the folder records, which the engine leaves
    // alone while it waits here.
    bool chosen = false;
    run_.call_on_gui([&] { chosen = chooser_question::ask(target_, mode, caption, rows); });
    return chosen;
  }

 private:
  engine_run& run_;
  chooser& target_;
};

engine_run::engine_run(progress_window& progress, chooser* gui_chooser)
    : progress_(progress), log_(std::make_unique<relay_reporter>(*this, progress.debug_level())) {
  if (gui_chooser != nullptr) choices_ = std::make_unique<relay_chooser>(*this, *log_, *gui_chooser);
  connect(&progress_, &progress_window::cancel_requested, this,
          [this] { log_->set_progress_state(PROGRESS_CANCELLED); });
}

engine_run::~engine_run() {
  if (!worker_.joinable()) return;
  abandon();
  worker_.join();
}

reporter& engine_run::log() { return *log_; }

chooser* engine_run::choices() { return choices_.get(); }

void engine_run::start(std::function<void()> work) {
  worker_ = std::thread([this, work = std::move(work)] {
    try {
      work();
    } catch (...) {
      failure_ = std::current_exception();
    }
    QMetaObject::invokeMethod(
        this, [this] { end(); }, Qt::QueuedConnection);
  });
}

void engine_run::wait() {
  while (!done_) {
    QEventLoop loop;
    connect(this, &engine_run::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (done_) break;
    // Only the application's quit ends the loop early, and no event loop
    // runs after it: the engine stops without the windows' help.
    abandon();
    if (worker_.joinable()) worker_.join();
    end();
  }
  if (worker_.joinable()) worker_.join();
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

bool engine_run::call_on_gui(const std::function<void()>& fn) {
  if (QThread::currentThread() == thread()) {
    fn();
    return true;
  }
  struct call_state {
    bool started = false, finished = false, given_up = false;
  };
  const auto state = std::make_shared<call_state>();
  QMetaObject::invokeMethod(
      this,
      [this, state, &fn] {
        {
          const std::lock_guard lock(mutex_);
          if (state->given_up) return;  // the engine went on without the answer
          state->started = true;
        }
        show_reports();  // the window shows what led to the question
        ++answering_;
        fn();
        --answering_;
        {
          const std::lock_guard lock(mutex_);
          state->finished = true;
        }
        changed_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return state->finished || (abandoned_ && !state->started); });
  if (state->finished) return true;
  state->given_up = true;
  return false;
}

void engine_run::post(report_item item) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return pending_.size() < max_pending || abandoned_; });
  // Only a bar's last position matters.
  if (item.is_bar && !pending_.empty() && pending_.back().is_bar && pending_.back().flags_or_bar == item.flags_or_bar) {
    pending_.back().position = item.position;
    return;
  }
  const bool first = pending_.empty();
  pending_.push_back(std::move(item));
  lock.unlock();
  // One queued call takes everything that comes in until it runs.
  if (first)
    QMetaObject::invokeMethod(
        this, [this] { show_reports(); }, Qt::QueuedConnection);
}

void engine_run::show_reports() {
  std::vector<report_item> items;
  {
    const std::lock_guard lock(mutex_);
    items.swap(pending_);
  }
  changed_.notify_all();
  if (items.empty()) return;
  for (const report_item& item : items) {
    if (!item.is_bar)
      progress_.write_log(item.text, item.flags_or_bar);
    else if (item.flags_or_bar == 1)
      progress_.set_progress_main(item.position / 100.0);
    else
      progress_.set_progress_sub(item.position / 100.0);
  }
  progress_.refresh();
}

void engine_run::end() {
  if (done_) return;
  show_reports();
  done_ = true;
  emit finished();
}

void engine_run::abandon() {
  log_->set_progress_state(PROGRESS_CANCELLED);
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  changed_.notify_all();
}

}  // namespace quorvane
