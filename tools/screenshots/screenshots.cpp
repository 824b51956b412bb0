#include "tools/screenshots/screenshots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/f_check.h"
#include "shell/f_config.h"
#include "shell/f_main.h"
#include "shell/f_progress.h"
#include "shell/f_select.h"
#include "shell/f_space.h"

namespace quorvane {

namespace {

void settle() {
  for (int i = 0; i < 20; ++i) QApplication::processEvents();
}

bool save(QWidget& w, const QString& file) {
  settle();
  const bool ok = w.grab().save(file, "PNG");
  std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "saved" : "cannot save", qPrintable(file));
  return ok;
}

// Runs `action` and saves the selection dialog it opens, then cancels it,
// so the store stays as it was.
// With `screen_file`, also the screen around the main window: the dialog
// above the progress window above the main window.
bool save_selection(main_window& main, progress_window& progress, QAction* action, const QString& file,
                    const QString& screen_file = QString()) {
  auto* dialog = main.findChild<select_window*>("form_select");
  if (dialog == nullptr) return false;
  bool ok = false;
  const auto shown = QObject::connect(dialog, &select_window::about_to_choose, dialog, [&] {
    QTimer::singleShot(0, dialog, [&] {
      ok = save(*dialog, file);
      if (!screen_file.isEmpty()) {
        const QRect area = main.frameGeometry().united(dialog->frameGeometry()).united(progress.frameGeometry());
        const bool saved = QGuiApplication::primaryScreen()
                               ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                               .save(screen_file, "PNG");
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "cannot save", qPrintable(screen_file));
        ok = ok && saved;
      }
      dialog->reject();
    });
  });
  action->trigger();
  QObject::disconnect(shown);
  progress.button_okClick();
  if (!ok) std::fprintf(stderr, "no selection dialog for %s\n", qPrintable(file));
  return ok;
}

// Runs the space report and saves its window, as it comes and in a dark
// palette, then closes it without a choice.
bool save_space(main_window& main, progress_window& progress, const QString& file, const QString& dark_file) {
  bool ok = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<space_window*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    poll.stop();
    ok = save(*form, file);
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(37, 37, 38));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::AlternateBase, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Mid, QColor(90, 90, 90));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    form->setPalette(dark);
    ok = save(*form, dark_file) && ok;
    form->reject();
  });
  poll.start();
  main.findChild<QAction*>("a_run_space")->trigger();
  progress.button_okClick();
  if (!ok) std::fprintf(stderr, "no space window for %s\n", qPrintable(file));
  return ok;
}

// Check store over the whole sample store after a run of NUL bytes was
// appended to one folder file, as a writer that died mid-write leaves
// one: the findings, errors first, with Repair on. Closed without a choice.
bool save_check(main_window& main, const QString& file) {
  const mbox_folder* damaged = nullptr;
  for (const mbox_folder* f : main.tree.roots[0]->descendants)
    if (f->exists) {
      damaged = f;
      break;
    }
  if (damaged == nullptr) return false;
  if (std::FILE* out = std::fopen(damaged->filename.c_str(), "ab")) {
    const std::string nuls(4096, '\0');
    std::fwrite(nuls.data(), 1, nuls.size(), out);
    std::fclose(out);
  }
  auto* tree = main.findChild<QTreeWidget*>("tv_main");
  tree->setCurrentItem(tree->topLevelItem(0));
  main.update_selection();
  main.findChild<QCheckBox*>("cb_subfolders")->setChecked(true);
  bool ok = false;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* form = qobject_cast<check_window*>(QApplication::activeModalWidget());
    if (form == nullptr) return;
    poll.stop();
    ok = save(*form, file);
    form->reject();
  });
  poll.start();
  main.findChild<QAction*>("a_run_check")->trigger();
  if (!ok) std::fprintf(stderr, "no Check store window for %s\n", qPrintable(file));
  return ok;
}

}  // namespace

int take_screenshots(const QString& out, main_window& main, progress_window& progress, config_window& config) {
  QDir().mkpath(out);
  bool ok = true;

  main.show();
  main.findChild<QTreeWidget*>("tv_main")->expandAll();
  ok &= save(main, out + "/main-window.png");

  // An IMAP account's folder: the operations that would change it are off,
  // and the page says why.
  for (int i = 0; i < main.findChild<QTreeWidget*>("tv_main")->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = main.findChild<QTreeWidget*>("tv_main")->topLevelItem(i);
    const mail_account* account = main.account_of(main.tree.roots[static_cast<size_t>(i)]);
    if (account == nullptr || account->type != "imap" || root->childCount() == 0) continue;
    main.findChild<QTreeWidget*>("tv_main")->setCurrentItem(root->child(0));
    main.update_selection();
    ok &= save(main, out + "/main-window-imap.png");
    break;
  }
  main.findChild<QTreeWidget*>("tv_main")->setCurrentItem(main.findChild<QTreeWidget*>("tv_main")->topLevelItem(0));
  main.findChild<QTreeWidget*>("tv_main")->clearSelection();
  main.update_selection();

  // The Remove Attachments page with the choice to keep the files, showing
  // a folder as a user would have it rather than the temporary HOME.
  const int page = main.findChild<QStackedWidget*>("pc_main")->currentIndex();
  const QString attachments_folder = main.findChild<QLineEdit*>("de_attachments_folder")->text();
  main.findChild<QStackedWidget*>("pc_main")->setCurrentIndex(5);
  main.findChild<QCheckBox*>("cb_save_attachments")->setChecked(true);
  main.findChild<QLineEdit*>("de_attachments_folder")->setText("/home/ann/Mail attachments");
  ok &= save(main, out + "/remove-attachments.png");
  main.findChild<QCheckBox*>("cb_save_attachments")->setChecked(false);
  main.findChild<QLineEdit*>("de_attachments_folder")->setText(attachments_folder);
  main.findChild<QStackedWidget*>("pc_main")->setCurrentIndex(page);

  // Questions (a running Thunderbird) are answered with OK; the sample
  // store is ours to change.
  main.answer_message = [](const QString&) { return QMessageBox::Ok; };
  // The selection dialog in its three modes, before the compaction below
  // drops the deleted messages.
  const bool recursive = main.findChild<QCheckBox*>("cb_subfolders")->isChecked();
  main.findChild<QCheckBox*>("cb_subfolders")->setChecked(true);
  ok &= save_selection(main, progress, main.findChild<QAction*>("a_run_undelete"), out + "/select-recover.png",
                       out + "/dialog-over-progress.png");
  ok &= save_selection(main, progress, main.findChild<QAction*>("a_run_findduplicates"), out + "/select-keep.png");
  ok &= save_selection(main, progress, main.findChild<QAction*>("a_run_removeattachments"),
                       out + "/select-attachments.png");
  ok &= save_space(main, progress, out + "/space.png", out + "/space-dark.png");
  main.findChild<QCheckBox*>("cb_subfolders")->setChecked(recursive);
  progress.findChild<QCheckBox*>("cb_log")->setChecked(true);
  main.findChild<QAction*>("a_run_compact")->trigger();
  ok &= save(progress, out + "/progress-window.png");
  progress.button_okClick();

  config.show();
  ok &= save(config, out + "/configuration.png");
  config.hide();

  ok &= save_check(main, out + "/check-store.png");
  return ok ? 0 : 1;
}

}  // namespace quorvane
