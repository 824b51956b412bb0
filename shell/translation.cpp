#include "shell/translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The catalogues are compiled into the shell library; a static library's
// resources are linked only when something names them.
static void register_translations() { Q_INIT_RESOURCE(translations); }

namespace quorvane {

bool install_translation(QCoreApplication& app, const QLocale& locale) {
  // Qt's own texts (the file and colour dialogs' buttons) from the system's
  // Qt translations; missing ones leave those in English.
  auto* qt = new QTranslator(&app);
  if (qt->load(locale, "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qt);
  else
    delete qt;
  register_translations();
  auto* ours = new QTranslator(&app);
  if (!ours->load(locale, "quorvane", "_", ":/i18n")) {
    delete ours;
    return false;
  }
  QCoreApplication::installTranslator(ours);
  return true;
}

}  // namespace quorvane
