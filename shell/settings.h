#pragma once
// The stored settings of the windows: QSettings with organisation
// "pellworth" and application "mbox_quorvane", one group per form. Values
// are kept in the forms the Windows version wrote to its registry key, so
// that both read each other's settings: booleans as "-1"/"0" and integers
// as decimal text, except that a value the store already holds as a number
// stays a number.

#include <QSettings>
#include <QString>
#include <memory>

namespace quorvane::shell {

// Opens one group ("setup" or "config"). On Linux this is an INI file in
// the user's configuration directory, looked up afresh from
// $XDG_CONFIG_HOME / $HOME at every call so that a changed environment
// (tests) is honoured.
std::unique_ptr<QSettings> open_settings(const QString& group);

// The file open_settings() writes to.
QString settings_file();

// Readers take the default for a missing value and for one that cannot be
// converted (letters where a number belongs).
bool read_bool(QSettings& s, const QString& key, bool fallback);
int read_int(QSettings& s, const QString& key, int fallback);
QString read_string(QSettings& s, const QString& key, const QString& fallback);

void write_bool(QSettings& s, const QString& key, bool value);
void write_int(QSettings& s, const QString& key, int value);
void write_string(QSettings& s, const QString& key, const QString& value);

}  // namespace quorvane::shell
