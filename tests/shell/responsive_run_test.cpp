// The windows answer while a run works through a folder of a gibibyte:
// the engine runs on a thread of its own, so the event loop never waits
// for a scan, a copy or the flush to disk, and a Cancel click still puts
// the folder back.

#include <QAction>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell_fixtures.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::make_profile;
using quorvane::testing::scoped_test_env;
using quorvane::testing::test_application;

namespace {

// The longest pause between two ticks of a 10 ms timer: how long the event
// loop did not answer. The run's own length does not count, only the loop's.
class tick_watch {
 public:
  tick_watch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      if (last_ >= 0) longest_ = std::max(longest_, now - last_);
      last_ = now;
      ++ticks_;
    });
  }
  void start() {
    longest_ = 0;
    last_ = -1;
    ticks_ = 0;
    clock_.start();
    timer_.start();
  }
  void stop() { timer_.stop(); }
  qint64 longest_ms() const { return longest_; }
  int ticks() const { return ticks_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = -1, longest_ = 0;
  int ticks_ = 0;
};

// A digest of a file's bytes, read in pieces: a copy of a gibibyte is not
// kept for comparing.
std::uint64_t digest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> piece(1 << 20);
  std::uint64_t h = 0;
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    h = h * 1099511628211ull ^ std::hash<std::string_view>{}({piece.data(), static_cast<size_t>(in.gcount())});
  return h;
}

bool logged_from(const progress_window& progress, size_t from, std::string_view start) {
  const auto& log = progress.full_log();
  return std::any_of(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end(),
                     [&](const std::string& l) { return l.rfind(start, 0) == 0; });
}

}  // namespace

class ResponsiveRunTest : public QObject {
  Q_OBJECT

 private slots:
  void eventLoopAnswersThroughoutACompactionOfAGibibyte() {
    scoped_test_env env;
    const std::string inbox = make_profile(env) + "Inbox";
    const std::string generate =
        std::string("'") + QUORVANE_MAKE_STORE + "' -q --size 1G --seed 7 --deleted-ratio 0.1 '" + inbox + "'";
    QCOMPARE(std::system(generate.c_str()), 0);
    const auto size_before = std::filesystem::file_size(inbox);
    const std::uint64_t digest_before = digest(inbox);

    test_application app;
    main_window& w = app.main;
    w.show();
    QVERIFY(w.tree.root != nullptr);
    tick_watch watch;

    // Cancel once the copy has begun: the folder is put back as it was.
    bool pressed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (pressed || !logged_from(app.progress, 0, "Backing up ")) return;
      pressed = true;
      app.progress.button_cancel->click();
    });
    poll.start(1);
    watch.start();
    w.a_run_compact->trigger();  // returns when the run has ended
    watch.stop();
    poll.stop();
    QVERIFY2(pressed, "the compaction ended before its copy was seen");
    QVERIFY(app.logged("Cancelled"));
    QVERIFY(logged_from(app.progress, 0, "Reverting "));
    QCOMPARE(std::filesystem::file_size(inbox), size_before);
    QCOMPARE(digest(inbox), digest_before);
    qDebug("cancelled run: %d ticks, longest pause %lld ms", watch.ticks(), static_cast<long long>(watch.longest_ms()));
    QVERIFY2(watch.longest_ms() < 100, qPrintable(QString("the event loop paused %1 ms").arg(watch.longest_ms())));
    app.progress.button_ok->click();

    // The whole compaction: scan, copy and the flush to disk.
    const size_t log_before = app.progress.full_log().size();
    watch.start();
    w.a_run_compact->trigger();
    watch.stop();
    QVERIFY(!logged_from(app.progress, log_before, "Cancelled"));
    QVERIFY(app.logged("Compacting folders... OK"));
    QVERIFY(std::filesystem::file_size(inbox) < size_before);
    qDebug("whole run: %d ticks, longest pause %lld ms", watch.ticks(), static_cast<long long>(watch.longest_ms()));
    QVERIFY(watch.ticks() > 10);
    QVERIFY2(watch.longest_ms() < 100, qPrintable(QString("the event loop paused %1 ms").arg(watch.longest_ms())));
  }
};

QTEST_MAIN(ResponsiveRunTest)
#include "responsive_run_test.moc"
