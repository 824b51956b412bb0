/*
 * Translates interface strings through QCoreApplication::translate under fixed contexts, and
 * translates engine texts with names or numbers in them by matching them against patterns. At
 * construction text_patterns turns each pattern's %1 to %9 places into lazy captures of an
 * anchored regular expression. translate then takes the first pattern that matches, looks up its
 * translation and copies the captured text into the translation's places.
 */
#include "shell/translated_text.h"

#include <QCoreApplication>

#include "shell/ui_text.h"

namespace quorvane {

namespace {

// The engine's texts as the translation tools find them; each must equal
// its entry in the operation table (mailbox/ops/operations.cpp) letter for
// letter, or it is shown untranslated.
[[maybe_unused]] const char* const engine_texts[] = {
    QT_TRANSLATE_NOOP("quorvane::operations", "Cleanup Index Files"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Cleanup Search Files"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Undelete"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Compact"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Find duplicate messages"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Remove Attachments"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Backup"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Space"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Scanning folders"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Deleting .msf folders"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Deleting .mozmsgs folders"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Recovering deleted messages"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Compacting folders"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Removing duplicates"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Removing attachments"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Backing up messages"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Measuring where the space goes"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Repairing folders"),
    QT_TRANSLATE_NOOP("quorvane::operations", "Checking folders"),
};

}  // namespace

// The context must be the one the strings were marked with, or the lookup finds nothing.
QString page_text(const char* text) { return QCoreApplication::translate("quorvane::operation_pages", text); }

QString engine_text(const char* text) { return QCoreApplication::translate("quorvane::operations", text); }

text_patterns::text_patterns(const char* context, std::span<const char* const> patterns) : context_(context) {
  static const QRegularExpression place("%([1-9])");
  for (const char* source : patterns) {
    const QString text = QString::fromUtf8(source);
    QString expression = "^";
    std::vector<int> places;
    qsizetype at = 0;
    for (auto it = place.globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      // Literal text between places is escaped and each place becomes a lazy capture, so "%2 of
      // %1" yields two captures with places {2, 1}.
      expression += QRegularExpression::escape(text.mid(at, m.capturedStart() - at)) + "(.+?)";
      places.push_back(m.captured(1).toInt());
      at = m.capturedEnd();
    }
    // Anchored at both ends, so a pattern must match the whole text.
    expression += QRegularExpression::escape(text.mid(at)) + "$";
    // A name may hold anything, line ends included.
    patterns_.push_back(
        {source, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption), std::move(places)});
  }
}

QString text_patterns::translate(const std::string& text) const {
  const QString english = q(text);
  for (const pattern& p : patterns_) {
    const QRegularExpressionMatch m = p.match.match(english);
    if (!m.hasMatch()) continue;
    const QString translated = QCoreApplication::translate(context_, p.source);
    // A pattern with no translation gives back the engine's text unchanged.
    if (translated == QString::fromUtf8(p.source)) return english;
    // One pass over the translation: what a place held is never read again
    // for places of its own.
    QString out;
    for (qsizetype i = 0; i < translated.size(); ++i) {
      const QChar c = translated.at(i);
      if (c == '%' && i + 1 < translated.size() && translated.at(i + 1) >= '1' && translated.at(i + 1) <= '9') {
        const int number = translated.at(i + 1).digitValue();
        for (std::size_t k = 0; k < p.places.size(); ++k)
          if (p.places[k] == number) out += m.captured(static_cast<int>(k) + 1);
        ++i;
        continue;
      }
      out += c;
    }
    return out;
  }
  return english;
}

}  // namespace quorvane
