// The selection dialog with 100,000 duplicate candidates: how long filling
// and opening it takes, and sorting by date (both ways) and by size.
// Figures printed, nothing asserted. Runs offscreen unless told otherwise.
//   select-timings [ROWS]      default 100000

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/report.h"
#include "shell/f_select.h"
#include "shell/select_model.h"

using namespace quorvane;

namespace {

// Clicks the middle of the column's header section, as a person sorting by that column would, so
// the timing includes the view's own sort handling.
void click_header(select_window& dialog, int column) {
  QHeaderView* header = dialog.grid_main->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless QT_QPA_PLATFORM is already set, so the benchmark runs without a display but
  // can still be watched.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // atoi gives 0 for text that is not a number, which fails the check below just as a negative
  // count does.
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (n <= 0) {
    std::fprintf(stderr, "usage: select-timings [ROWS]\n");
    return 2;
  }

  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  mbox_folder root(nullptr, "Local Folders", "/nonexistent");
  mbox_folder inbox(&root, "Inbox", "/nonexistent/Inbox");
  std::vector<mbox_message*> list;
  list.reserve(n);
  inbox.messages.reserve(n);
  for (int i = 0; i < n; ++i) {
    auto m = std::make_unique<mbox_message>(&inbox);
    m->message_id = "<" + std::to_string(i / 2) + "@example.org>";
    // The multipliers scatter days, months, years and times, so dates are not in row order; for i
    // = 1 this gives day 8, Jun, 1996, 01:13:17, +0100.
    m->date = QString::asprintf("Mon, %d %s %d %02d:%02d:%02d +0%d00", 1 + i * 7 % 28, months[i * 5 % 12],
                                1995 + i % 30, i % 24, i * 13 % 60, i * 17 % 60, i % 10)
                  .toStdString();
    m->status = "0001";
    m->linecount = 20;
    m->parts.push_back(std::make_unique<message_part>(m.get(), nullptr));
    m->subject = "Re: message number " + std::to_string(i * 7919 % n) + " about something";
    m->from = "Person " + std::to_string(i % 977) + " <person" + std::to_string(i % 977) + "@example.org>";
    // Sizes fall between 0 and 49,999,999 and are scattered so the size sort also reorders; the
    // long long literal keeps the product from overflowing int.
    m->size = (i * 104729LL) % 50000000;
    list.push_back(m.get());
    inbox.messages.push_back(std::move(m));
  }

  reporter log;
  log.set_progress_state(PROGRESS_RUNNING);
  QWidget owner;
  select_window dialog(log, &owner);
  QElapsedTimer clock;
  qint64 open_ms = 0, sort_ms = 0, reverse_ms = 0, size_ms = 0;
  // The work is queued with a zero timer so it runs on a later pass of the event loop rather than
  // inside the signal; each repaint makes the view draw before the clock is read.
  QObject::connect(&dialog, &select_window::about_to_choose, &dialog, [&] {
    QTimer::singleShot(0, &dialog, [&] {
      dialog.grid_main->viewport()->repaint();
      open_ms = clock.elapsed();
      clock.restart();
      // A second click on the same header reverses the date order.
      click_header(dialog, select_model::COL_DATE);
      dialog.grid_main->viewport()->repaint();
      sort_ms = clock.elapsed();
      clock.restart();
      click_header(dialog, select_model::COL_DATE);
      dialog.grid_main->viewport()->repaint();
      reverse_ms = clock.elapsed();
      clock.restart();
      click_header(dialog, select_model::COL_SIZE);
      dialog.grid_main->viewport()->repaint();
      size_ms = clock.elapsed();
      // Ticking all rows and accepting closes the dialog, so select_messages_to_keep returns and
      // the figures print.
      dialog.button_check_all->click();
      dialog.accept();
    });
  });
  clock.start();
  dialog.select_messages_to_keep(list);
  std::printf("%d rows: fill and open %lld ms, Date sort %lld ms, reverse %lld ms, Size sort %lld ms\n", n,
              static_cast<long long>(open_ms), static_cast<long long>(sort_ms), static_cast<long long>(reverse_ms),
              static_cast<long long>(size_ms));
  return 0;
}
