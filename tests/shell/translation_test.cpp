// The application started as a German desktop starts it (LANG=de_DE.UTF-8):
// its windows speak German, every menu entry and page included, their
// access keys stay apart, and the log stays in English.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QListWidget>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "mailbox/io/file_system.h"
#include "shell/application.h"
#include "shell/f_check.h"
#include "shell/f_config.h"
#include "shell/f_edittext.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/translation.h"
#include "support/test_support.h"
#include "support/window_lookup.h"

using namespace quorvane;
using quorvane::testing::access_key;
using quorvane::testing::child;

namespace {

// Every menu entry and page title of a window, by its object name (menus
// by their place).
std::map<QString, QString> menu_and_page_texts(main_window& w) {
  std::map<QString, QString> texts;
  const QList<QAction*> menus = w.menuBar()->actions();
  for (qsizetype m = 0; m < menus.size(); ++m) {
    texts[QString("menu %1").arg(m)] = menus[m]->text();
    for (QAction* a : menus[m]->menu()->actions())
      if (!a->isSeparator()) texts[a->objectName()] = a->text();
  }
  auto* pages = child<QListWidget>(w, "lb_pages");
  for (int i = 0; i < pages->count(); ++i) texts[QString("page %1").arg(i)] = pages->item(i)->text();
  return texts;
}

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT
  main_window& w;
  progress_window& progress;
  config_window& config;

 public:
  TranslationTest(main_window& main, progress_window& p, config_window& c) : w(main), progress(p), config(c) {}

 private slots:
  // What a German user sees first: the menus, a page, the tree's columns,
  // the configuration and the progress window.
  void windowsSpeakGerman() {
    struct row {
      QString seen;
      const char* german;
    };
    auto* tree = child<QTreeWidget>(w, "tv_main");
    // Windows whose texts came in after the catalogue was first written.
    mbox_folder folder(nullptr, "Inbox", (QDir::tempPath() + "/Inbox").toStdString());
    check_window check(folder, false, QDir::tempPath().toStdString(), file_system::real(), progress);
    edit_text_window log_viewer;
    originals_window originals(QDir::tempPath().toStdString(), file_system::real(), progress);
    const row table[] = {
        {w.menuBar()->actions().at(0)->text(), "&Datei"},
        {w.menuBar()->actions().at(2)->text(), "&Vorgänge"},
        {child<QAction>(w, "a_run_compact")->text(), "Ordner &komprimieren"},
        {child<QAction>(w, "a_run_undelete")->text(), "&Gelöschte Nachrichten wiederherstellen"},
        {child<QToolButton>(w, "sb_compact")->text(), "Ordner &komprimieren"},
        {tree->headerItem()->text(0), "Ordner"},
        {tree->headerItem()->text(1), "Größe"},
        {config.windowTitle(), "Einstellungen"},
        {child<QPushButton>(progress, "button_cancel")->text(), "&Abbrechen"},
        {child<QPushButton>(progress, "button_log")->text(), "&Protokoll"},
        {child<QPushButton>(check, "button_repair")->text(), "&Reparieren..."},
        {child<QPushButton>(check, "button_recheck")->text(), "&Erneut prüfen"},
        {child<QCheckBox>(log_viewer, "cb_wrap")->text(), "&Zeilen umbrechen"},
    };
    for (const row& r : table) QCOMPARE(r.seen, QString::fromUtf8(r.german));
    QVERIFY2(child<QLabel>(originals, "label_store")->text().startsWith("Ablage: "),
             qPrintable(child<QLabel>(originals, "label_store")->text()));
    QVERIFY2(child<QLabel>(w, "label_compact_info")->text().startsWith("Wenn Sie eine Nachricht löschen"),
             qPrintable(child<QLabel>(w, "label_compact_info")->text()));
  }

  // No menu entry or page is left in English: each differs from the text
  // the same window has without the translation.
  void noMenuEntryOrPageLeftInEnglish() {
    const std::map<QString, QString> german = menu_and_page_texts(w);
    QList<QTranslator*> translators = QCoreApplication::instance()->findChildren<QTranslator*>();
    for (QTranslator* t : translators) QCoreApplication::removeTranslator(t);
    std::map<QString, QString> english;
    {
      progress_window p;
      main_window plain(p);
      english = menu_and_page_texts(plain);
    }
    for (QTranslator* t : translators) QCoreApplication::installTranslator(t);
    QCOMPARE(german.size(), english.size());
    for (const auto& [name, text] : english) {
      QVERIFY2(german.at(name) != text, qPrintable(name + ": " + text));
      QVERIFY2(!german.at(name).isEmpty(), qPrintable(name));
    }
  }

  // On every page the run button's access key belongs to it alone among
  // the menus and the buttons the page shows.
  void accessKeysStayApart() {
    auto* pages = child<QStackedWidget>(w, "pc_main");
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QHash<QChar, QString> taken;
      std::vector<QString> texts;
      for (QAction* menu : w.menuBar()->actions()) texts.push_back(menu->text());
      for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
        if (b->isVisibleTo(&w)) texts.push_back(b->text());
      for (const QString& text : texts) {
        const QChar k = access_key(text);
        if (k.isNull()) continue;
        QVERIFY2(!taken.contains(k), qPrintable(QString("page %1: \"%2\" and \"%3\"").arg(i).arg(text, taken[k])));
        taken.insert(k, text);
      }
    }
  }

  // Help opens the German page, as the windows speak German.
  void helpSpeaksGerman() {
    const QString page = main_window::help_file("welcome.html");
    QVERIFY2(page.endsWith("/de/welcome.html"), qPrintable(page));
  }

  // The log is for scripts and bug reports: English, whatever the windows say.
  void logStaysEnglish() {
    const auto& log = progress.full_log();
    QVERIFY(std::find(log.begin(), log.end(), std::string("debug level: 1")) != log.end());
  }

  // A locale without a catalogue leaves the interface in English.
  void otherLanguagesStayEnglish() {
    QCOMPARE(install_translation(*QCoreApplication::instance(), QLocale(QLocale::Japanese, QLocale::Japan)), false);
    QCOMPARE(install_translation(*QCoreApplication::instance(), QLocale(QLocale::German, QLocale::Austria)), true);
  }
};

int main(int argc, char** argv) {
  quorvane::testing::scoped_test_env env;
  // As a German desktop session starts its programs; what could override
  // LANG is taken away.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) ::unsetenv(name);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // The application's own start, with the test in place of its event loop.
  char* app_argv[] = {argv[0], nullptr};
  int app_argc = 1;
  return run_application(app_argc, app_argv, [argc, argv](main_window& w, progress_window& p, config_window& c) {
    TranslationTest t(w, p, c);
    return QTest::qExec(&t, argc, argv);
  });
}

#include "translation_test.moc"
