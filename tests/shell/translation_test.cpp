// The application started as a German desktop starts it (LANG=de_DE.UTF-8):
// its windows speak German, every menu entry and page included, and so do
// the engine's outcome lines and findings where the windows show them;
// their access keys stay apart, and the log stays in English.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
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

#include "mailbox/checks/health_check.h"
#include "mailbox/io/file_system.h"
#include "shell/application.h"
#include "shell/f_check.h"
#include "shell/f_config.h"
#include "shell/f_edittext.h"
#include "shell/f_main.h"
#include "shell/f_originals.h"
#include "shell/f_progress.h"
#include "shell/finding_texts.h"
#include "shell/outcome.h"
#include "shell/translation.h"
#include "support/test_support.h"
#include "support/window_lookup.h"
#include "shell_fixtures.h"

using namespace quorvane;
using quorvane::testing::access_key;
using quorvane::testing::child;
using quorvane::testing::folder_item;
using quorvane::testing::make_profile;
using quorvane::testing::scoped_test_env;
using quorvane::testing::write_file;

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
  const scoped_test_env& env;

 public:
  TranslationTest(main_window& main, progress_window& p, config_window& c, const scoped_test_env& e)
      : w(main), progress(p), config(c), env(e) {}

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

  // A run's outcome line and the store check's findings are the engine's
  // English made German in the windows; names in them stay as they are
  // (a "%1" in a file name included), and what the shell does not know
  // stays as the engine wrote it.
  void engineTextsShowInGerman() {
    const std::string local = make_profile(env);
    write_file(local + "Inbox",
               "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0001\nSubject: a\n\nkept\n"
               "From - Mon Jan  1 00:00:00 2024\nX-Mozilla-Status: 0009\nSubject: b\n\ngone\n");
    write_file(local + "Notes", "Subject: no separator\n\ntext\n");
    write_file(local + "Gone %1.msf", "");
    progress_window p;
    main_window m(p);
    m.answer_message = [](const QString&) { return QMessageBox::Ok; };
    m.startup({});
    auto* tree = child<QTreeWidget>(m, "tv_main");
    tree->setCurrentItem(folder_item(tree, "Inbox"));
    child<QAction>(m, "a_run_compact")->trigger();
    const QString outcome = child<QLabel>(m, "label_outcome")->text();
    QVERIFY2(outcome.startsWith(QString::fromUtf8("Ordner werden komprimiert: 1 Ordner komprimiert")),
             qPrintable(outcome));
    QVERIFY2(!outcome.contains("kept") && !outcome.contains("compacted"), qPrintable(outcome));
    if (p.isVisible()) p.hide();

    tree->setCurrentItem(folder_item(tree, "Notes"));
    QVERIFY(m.selected_folder != nullptr && m.selected_folder->name == "Notes");
    check_window check(*m.selected_folder, false, m.store_dir_of(m.selected_folder), file_system::real(), p);
    check.run();
    auto* grid = child<QTreeWidget>(check, "grid_findings");
    QStringList rows;
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = grid->topLevelItem(i);
      rows << QStringList{row->text(check_window::COL_SEVERITY), row->text(check_window::COL_TEXT),
                          row->text(check_window::COL_ACTION)}
                  .join(" | ");
    }
    const char* const wanted[] = {
        "Fehler | die Datei beginnt nicht mit einer „From “-Zeile; Thunderbird ab 128 zeigt keine ihrer Nachrichten | "
        "eine „From - “-Zeile mit Datum vor die erste Zeile setzen (oder entfernen, was vor der ersten Nachricht "
        "steht)",
        "Hinweis | Index Gone %1.msf ohne seine Ordnerdatei | nichts nötig; er kann gelöscht werden (Thunderbird "
        "zeigt für ihn womöglich einen leeren Ordner)",
    };
    for (const char* row : wanted)
      QVERIFY2(rows.contains(QString::fromUtf8(row)),
               qPrintable(rows.join("\n") + child<QLabel>(check, "label_summary")->text()));

    // A large folder's note, as the check writes it (the size from which a
    // folder is large made small): both its texts have their German.
    check_options small;
    small.large_folder = 10;
    check_result large;
    check_folder_file(file_system::real(), local + "Inbox", "Inbox", small, large);
    const auto note = std::find_if(large.findings.begin(), large.findings.end(),
                                   [](const finding& f) { return f.kind == finding_kind::large_folder; });
    QVERIFY(note != large.findings.end());
    for (const std::string& text : {note->text, note->action})
      QVERIFY2(finding_text(text) != QString::fromStdString(text), text.c_str());

    // Near the table's texts but not one of them: as the engine wrote it.
    for (const char* unknown : {"index Gone.msf without its folder file, and more", "a finding of a newer engine: %1",
                                "", "index  without its folder file"})
      QCOMPARE(finding_text(unknown), QString::fromUtf8(unknown));
  }

  // Every text of the findings' table and every operation's outcome has
  // its German, with the places of the English.
  void engineTextTablesAreTranslated() {
    const QList<QTranslator*> translators = QCoreApplication::instance()->findChildren<QTranslator*>();
    const auto german = [&](const char* context, const char* text) {
      for (const QTranslator* t : translators)
        if (const QString s = t->translate(context, text); !s.isEmpty()) return s;
      return QString();
    };
    for (const char* pattern : finding_patterns()) {
      const QString de = german("quorvane::findings", pattern);
      QVERIFY2(!de.isEmpty(), pattern);
      for (int place = 1; place <= 9; ++place)
        QVERIFY2(
            QString::fromUtf8(pattern).contains(QString("%%1").arg(place)) == de.contains(QString("%%1").arg(place)),
            pattern);
    }
    for (const operation_info& op : operations())
      for (const int done : {1, 2}) {
        run_outcome o;
        o.kind = op.id;
        o.title = "T";
        o.done = done;
        const QString line = outcome_text(o);
        QVERIFY2(line.startsWith(QString("T: %1 ").arg(done)) && !line.contains(op.outcome.done), qPrintable(line));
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
  return run_application(app_argc, app_argv, [argc, argv, &env](main_window& w, progress_window& p, config_window& c) {
    TranslationTest t(w, p, c, env);
    return QTest::qExec(&t, argc, argv);
  });
}

#include "translation_test.moc"
