// The main window on a dark palette and at the keyboard: every text reads
// against its background, the page keys and access keys work from any
// widget, and the outcome line survives the menus.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <memory>

#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell_fixtures.h"
#include "support/window_lookup.h"
#include "test_application.h"

using namespace quorvane;
using quorvane::testing::access_key;
using quorvane::testing::child;
using quorvane::testing::child_named;
using quorvane::testing::click_item;
using quorvane::testing::list_names;
using quorvane::testing::make_profile;
using quorvane::testing::menu_action;
using quorvane::testing::scoped_test_env;
using quorvane::testing::status_outcome;
using quorvane::testing::when_modal;
using quorvane::testing::write_file;

namespace {

using application = quorvane::testing::test_application;

const std::string live_message =
    "From - Mon Jan  1 00:00:00 2024\n"
    "X-Mozilla-Status: 0001\n"
    "From: Ann <ann@example.org>\n"
    "Message-ID: <keep@example.org>\n"
    "Subject: keep\n"
    "\n"
    "kept body\n"
    "\n";
const std::string deleted_message =
    "From - Tue Jan  2 00:00:00 2024\n"
    "X-Mozilla-Status: 0009\n"
    "From: Bob <bob@example.org>\n"
    "Message-ID: <gone@example.org>\n"
    "Subject: gone\n"
    "\n"
    "deleted body\n"
    "\n";

// A palette as dark desktops have it: light text on dark grey.
QPalette dark_palette() {
  QPalette p;
  const QColor window(0x35, 0x35, 0x35), base(0x2a, 0x2a, 0x2a), text(0xee, 0xee, 0xee);
  for (const auto group : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(group, QPalette::Window, window);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, base);
    p.setColor(group, QPalette::AlternateBase, window);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::Button, window);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Highlight, QColor(0x2a, 0x82, 0xda));
    p.setColor(group, QPalette::HighlightedText, Qt::black);
  }
  return p;
}

double luminance(QRgb c) {
  const auto channel = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text as drawn: its background is the colour
// of its corner, its text the drawn colour farthest from that. -1 when
// nothing was drawn.
double drawn_contrast(QLabel* label) {
  const QImage image = label->grab().toImage();
  const QRgb background = image.pixel(0, 0);
  double best = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) best = std::max(best, contrast(image.pixel(x, y), background));
  return best;
}

}  // namespace

class PaletteFocusTest : public QObject {
  Q_OBJECT
  std::unique_ptr<scoped_test_env> env;
  QPalette saved_palette;

 private slots:
  void init() { env = std::make_unique<scoped_test_env>(); }
  void cleanup() {
    QApplication::setPalette(saved_palette);
    env.reset();
  }
  void initTestCase() {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    saved_palette = QApplication::palette();
  }

  // Every text of every page and of the configuration dialog, explanations
  // included, reads on a dark palette (4.5:1, the usual floor for text).
  void darkPaletteTextsHaveContrast() {
    QApplication::setPalette(dark_palette());
    make_profile(*env);
    application app;
    main_window& w = app.main;
    w.show();
    auto* pages = child<QStackedWidget>(w, "pc_main");
    int measured = 0;
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      for (QLabel* label : pages->widget(i)->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        const double ratio = drawn_contrast(label);
        QVERIFY2(ratio >= 4.5, qPrintable(QString("%1 on page %2: %3:1").arg(label->objectName()).arg(i).arg(ratio)));
        ++measured;
      }
    }
    app.config->show();
    for (QLabel* label : app.config->findChildren<QLabel*>()) {
      if (!label->isVisible() || label->text().isEmpty()) continue;
      const double ratio = drawn_contrast(label);
      QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2:1").arg(label->objectName()).arg(ratio)));
      ++measured;
    }
    // Titles and explanations of every page, and the dialog's three.
    QVERIFY(measured >= 2 * pages->count() + 3);
  }

  // Ctrl+Shift+Tab goes one page back from every widget of the window, as
  // Backtab (X11) and as Tab with Shift (other platforms); Ctrl+Tab forward.
  void pageKeysWorkFromEveryWidget() {
    make_profile(*env);
    application app;
    main_window& w = app.main;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* pages = child<QStackedWidget>(w, "pc_main");
    const int n = pages->count();
    struct key {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int step;
    };
    const key keys[] = {{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
                        {Qt::Key_Tab, Qt::ControlModifier, 1}};
    const char* const widgets[] = {"tv_main", "cb_subfolders", "lb_pages", "sb_compact"};
    for (const char* name : widgets)
      for (const key& k : keys) {
        pages->setCurrentIndex(4);  // Compact
        auto* target = child<QWidget>(w, name);
        target->setFocus();
        QVERIFY2(target->hasFocus(), name);
        const int before = pages->currentIndex();
        QTest::keyClick(target, k.key, k.modifiers);
        QVERIFY2(pages->currentIndex() == (before + k.step + n) % n,
                 qPrintable(QString("%1, key %2 step %3").arg(name).arg(k.key).arg(k.step)));
      }
  }

  // Every page's run button has an access key, and no other control the
  // user can reach on that page (the menus included) shares it.
  void runButtonsHaveTheirOwnAccessKeys() {
    make_profile(*env);
    application app;
    main_window& w = app.main;
    w.show();
    auto* pages = child<QStackedWidget>(w, "pc_main");
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QHash<QChar, QString> taken;
      const auto take = [&](const QString& text) {
        const QChar k = access_key(text);
        if (k.isNull()) return;
        QVERIFY2(!taken.contains(k), qPrintable(QString("page %1: \"%2\" and \"%3\"").arg(i).arg(text, taken[k])));
        taken.insert(k, text);
      };
      for (QAction* menu : w.menuBar()->actions()) take(menu->text());
      for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->isVisible() && !qobject_cast<QToolButton*>(b)) take(b->text());
      auto* run = qobject_cast<QToolButton*>(pages->widget(i)->findChild<QToolButton*>());
      QVERIFY(run != nullptr);
      QVERIFY2(!access_key(run->text()).isNull(), qPrintable(run->text()));
      take(run->text());
    }
  }

  // Alt and the marked letter press the page's run button.
  void accessKeyRunsTheOperation() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", live_message + deleted_message);
    application app;
    main_window& w = app.main;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* button = child<QToolButton>(w, "sb_compact");
    child<QStackedWidget>(w, "pc_main")->setCurrentIndex(4);  // Compact
    QCOMPARE(access_key(button->text()), QChar('c'));
    QTest::keyClick(child<QWidget>(w, "tv_main"), Qt::Key_C, Qt::AltModifier);
    // The button shows itself pressed a moment before it runs.
    QTRY_VERIFY2(status_outcome(w).startsWith("Compacting folders: 1 folder compacted"), qPrintable(status_outcome(w)));
  }

  // The user looks through every menu after a run: hovering the entries
  // sends their (empty) status tips, which wipe a status-bar message; the
  // outcome line stays. (The focus after a menu needs a window manager: the
  // X test.)
  void outcomeLineSurvivesTheMenus() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", live_message + deleted_message);
    application app;
    main_window& w = app.main;
    w.show();
    child<QAction>(w, "a_run_compact")->trigger();
    const QString outcome = status_outcome(w);
    QVERIFY2(outcome.startsWith("Compacting folders: 1 folder compacted"), qPrintable(outcome));
    for (QAction* entry : w.menuBar()->actions()) {
      QMenu* menu = entry->menu();
      menu->popup(w.mapToGlobal(QPoint(10, 10)));
      for (QAction* a : menu->actions())
        if (!a->isSeparator()) menu->setActiveAction(a);
      menu->hide();
    }
    QCOMPARE(status_outcome(w), outcome);
    QVERIFY(child<QLabel>(w, "label_outcome")->isVisible());
  }

  // Undelete reads the tree again after its run (a recovered folder is
  // new); that reading must not overwrite the window's outcome.
  void undeleteEndsWithItsOwnOutcome() {
    const std::string local = make_profile(*env);
    write_file(local + "Inbox", live_message + deleted_message);
    write_file(local + "Trash", "");
    application app;
    main_window& w = app.main;
    w.show();
    click_item(child<QTreeWidget>(w, "tv_main"),
               child_named(child<QTreeWidget>(w, "tv_main")->topLevelItem(0), "Inbox"));
    when_modal([](QWidget* d) {
      auto* select = qobject_cast<select_window*>(d);
      QVERIFY(select != nullptr);
      child<QPushButton>(select, "button_check_all")->click();
      child<QPushButton>(select, "button_ok")->click();
    });
    menu_action(w, "Operations", "Recover deleted messages")->trigger();
    QString recovered;
    for (const auto& name : list_names(local + "Inbox.sbd"))
      if (name.rfind("Inbox_recovered_", 0) == 0) recovered = QString::fromStdString(name);
    QVERIFY(!recovered.isEmpty());
    // Whatever the reading of the tree left queued is shown now.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString outcome = "Recovering deleted messages: 1 message recovered into " + recovered;
    QCOMPARE(child<QLabel>(app.progress, "Label1")->text(), QString("Finished"));
    QCOMPARE(child<QLabel>(app.progress, "Label2")->text(), outcome);
    QCOMPARE(status_outcome(w), outcome);
  }
};

QTEST_MAIN(PaletteFocusTest)
#include "palette_focus_test.moc"
