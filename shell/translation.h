#pragma once
// The interface's language: the catalogue for the system's locale, built
// from shell/translations/ and compiled into the program. The log and the
// command line's output stay in English whatever the locale says.

class QCoreApplication;
class QLocale;

namespace quorvane {

// Installs the translation for `locale` (and Qt's own for its standard
// dialogs, when the system has it). False when there is none for that
// language: the interface stays in English.
bool install_translation(QCoreApplication& app, const QLocale& locale);

}  // namespace quorvane
