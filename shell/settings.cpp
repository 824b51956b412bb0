/*
 * Keeps the window settings in one INI file under the user's configuration directory, opened one
 * group at a time. Typed readers accept numbers, booleans or text and fall back on a default.
 * Writers keep a value in the form the store already holds it.
 */
#include "shell/settings.h"

#include <QMetaType>
#include <cstdlib>

namespace quorvane::shell {

namespace {

// $XDG_CONFIG_HOME counts only when it is an absolute path; otherwise $HOME/.config is used, or
// "/.config" when HOME is unset.
QString config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && *xdg == '/') return QString::fromLocal8Bit(xdg);
  const char* home = std::getenv("HOME");
  return QString::fromLocal8Bit(home != nullptr ? home : "") + "/.config";
}

// Integer types only: a bool, double or string is not a number here.
bool holds_number(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return true;
    default:
      return false;
  }
}

}  // namespace

QString settings_file() { return config_home() + "/pellworth/mbox_quorvane.ini"; }

std::unique_ptr<QSettings> open_settings(const QString& group) {
  // QSettings caches its user path at first use; set it every time so that
  // the file follows the environment of the moment.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_home());
  auto s = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "pellworth", "mbox_quorvane");
  s->beginGroup(group);
  return s;
}

// Accepts a stored integer or bool first, then text: any integer, so "-1" and "1" are both true,
// or "true" and "false" in any case. Other text, such as "yes", gives the fallback.
bool read_bool(QSettings& s, const QString& key, bool fallback) {
  const QVariant v = s.value(key);
  if (!v.isValid()) return fallback;
  if (holds_number(v)) return v.toLongLong() != 0;
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  const QString text = v.toString().trimmed();
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  if (ok) return n != 0;
  if (text.compare("true", Qt::CaseInsensitive) == 0) return true;
  if (text.compare("false", Qt::CaseInsensitive) == 0) return false;
  return fallback;
}

int read_int(QSettings& s, const QString& key, int fallback) {
  const QVariant v = s.value(key);
  if (!v.isValid()) return fallback;
  bool ok = false;
  // Text is trimmed before parsing, so " 42 " reads as 42, while "4x" gives the fallback.
  const int n = holds_number(v) ? v.toInt(&ok) : v.toString().trimmed().toInt(&ok);
  return ok ? n : fallback;
}

QString read_string(QSettings& s, const QString& key, const QString& fallback) {
  const QVariant v = s.value(key);
  return v.isValid() ? v.toString() : fallback;
}

// Checks the value already stored under the key: a number there is replaced by 1 or 0. Anything
// else, including no value, is replaced by the text "-1" or "0".
void write_bool(QSettings& s, const QString& key, bool value) {
  if (holds_number(s.value(key)))
    s.setValue(key, value ? 1 : 0);
  else
    s.setValue(key, QString(value ? "-1" : "0"));
}

void write_int(QSettings& s, const QString& key, int value) {
  if (holds_number(s.value(key)))
    s.setValue(key, value);
  else
    s.setValue(key, QString::number(value));
}

void write_string(QSettings& s, const QString& key, const QString& value) { s.setValue(key, value); }

}  // namespace quorvane::shell
