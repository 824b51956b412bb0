/*
 * Builds the one translated line that closes a run from a run_outcome. The parts go in this order:
 * the title, whether the run stopped or was cancelled, what was done or that nothing changed, the
 * rewritten folders, the error count with the first reason, and where the originals were kept.
 * Counted and joined phrases are built from the operation table's English pieces and looked up
 * under the "quorvane::outcome" context. Finally, every control character becomes '?'.
 */
#include "shell/outcome.h"

#include <QCoreApplication>

#include "mailbox/io/file_system.h"
#include "mailbox/run/report.h"
#include "shell/translated_text.h"
#include "shell/ui_text.h"

namespace quorvane {

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += ", ";
    out += item;
  }
  return out;
}

// The pieces of the line as the translation tools find them. The counted
// phrases are made from the operation table's ("%1 " one-or-many " " done),
// and each must equal its entry here letter for letter, or it is shown in
// English. The form is chosen by English's rule (one, or more), which
// German shares.
[[maybe_unused]] const char* const outcome_texts[] = {
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folder scanned"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folders scanned"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 file deleted"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 files deleted"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 message recovered"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 messages recovered"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folder compacted"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folders compacted"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 duplicate message marked deleted; compact to remove them"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 duplicate messages marked deleted; compact to remove them"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 attachment removed"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 attachments removed"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 file backed up"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 files backed up"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folder measured"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folders measured"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folder repaired"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folders repaired"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folder split"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 folders split"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 error"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 errors"),
    // What the run made, after the count: the operation table's joiner.
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 into %2"),
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1 to %2"),
    // The operation table's note before the folders rewritten on the side.
    QT_TRANSLATE_NOOP("quorvane::outcome", "%1; flags, tags and deletions carried from the index into %2"),
};

// Same context as the QT_TRANSLATE_NOOP entries above, so a built string finds its translation;
// one without a translation comes back as the English source.
QString outcome_tr(const char* text) { return QCoreApplication::translate("quorvane::outcome", text); }
QString outcome_tr(const std::string& text) { return outcome_tr(text.c_str()); }

// Picks the singular for 1 and -1 and the plural otherwise, 0 included. Example: n=3 with
// "folder", "folders", "compacted" builds "%1 folders compacted", which is translated before 3
// replaces %1. Without `what`, as for the error count, the phrase ends after the noun.
QString counted_text(long long n, const char* one, const char* many, const char* what = nullptr) {
  std::string source = std::string("%1 ") + (n == 1 || n == -1 ? one : many);
  if (what != nullptr) source += std::string(" ") + what;
  return outcome_tr(source).arg(n);
}

QString joined_text(const std::vector<std::string>& items) { return q(joined(items)); }

QString what_was_done_text(const run_outcome& o) {
  const outcome_phrase& phrase = operation(o.kind).outcome;
  QString line = counted_text(o.done, phrase.one, phrase.many, phrase.done);
  // The joiner stands between the count phrase and the list, as in "%1 into %2", and is translated
  // as a whole; with no joiner or nothing made, the count phrase stands alone.
  if (phrase.made_joiner != nullptr && !o.made.empty()) {
    std::vector<std::string> made = o.made;
    if (phrase.made_by_name)
      for (auto& m : made) m = file_name_part(m);
    line = outcome_tr(std::string("%1") + phrase.made_joiner + "%2").arg(line, joined_text(made));
  }
  if (!o.saved_to.empty())
    line = QCoreApplication::translate("quorvane::outcome", "%1, saved in %2").arg(line, q(o.saved_to));
  return line;
}

// One kept original is named by its full path. Several in one directory become a count and that
// directory. Several spread over directories are all listed. An empty list gives an empty string,
// which outcome_text takes as nothing to add.
QString where_originals_are_text(const std::vector<std::string>& kept) {
  if (kept.empty()) return QString();
  const std::string dir = directory_part(kept.front());
  bool one_dir = true;
  for (const auto& k : kept) one_dir = one_dir && directory_part(k) == dir;
  if (kept.size() == 1)
    return QCoreApplication::translate("quorvane::outcome", "original kept as %1").arg(q(kept.front()));
  if (one_dir)
    return QCoreApplication::translate("quorvane::outcome", "%1 originals kept in %2")
        .arg(QString::number(kept.size()), q(dir));
  return QCoreApplication::translate("quorvane::outcome", "originals kept as %1").arg(joined_text(kept));
}

}  // namespace

QString outcome_text(const run_outcome& o) {
  QString line = engine_text(o.title.c_str());
  // Any work done, file made or original kept counts as a change, so a zero count can still be
  // shown when files were made.
  const bool changed = o.done > 0 || !o.made.empty() || !o.kept.empty();
  // A finished run is followed by ": ", a stopped or cancelled one by "; ", giving for example "…
  // stopped: <failure>; nothing changed".
  const bool ended = o.failure.empty() && !o.cancelled;
  if (!o.failure.empty())
    line = QCoreApplication::translate("quorvane::outcome", "%1 stopped: %2").arg(line, q(o.failure));
  else if (o.cancelled)
    line = QCoreApplication::translate("quorvane::outcome", "%1 cancelled").arg(line);
  if (changed) {
    QString done = what_was_done_text(o);
    // Only a stopped or cancelled run lists its rewritten folders in parentheses after what was
    // done.
    if (!ended && !o.changed.empty()) done += " (" + joined_text(o.changed) + ")";
    line = (ended ? QCoreApplication::translate("quorvane::outcome", "%1: %2")
                  : QCoreApplication::translate("quorvane::outcome", "%1; %2"))
               .arg(line, done);
  } else {
    line = (ended ? QCoreApplication::translate("quorvane::outcome", "%1: nothing changed")
                  : QCoreApplication::translate("quorvane::outcome", "%1; nothing changed"))
               .arg(line);
  }
  // The operation's note wraps the line and the rewritten folders as "%1<note>%2", which must
  // match its outcome_texts entry to be translated.
  if (const char* note = operation(o.kind).outcome.changed_note; note != nullptr && !o.changed.empty())
    line = outcome_tr(std::string("%1") + note + "%2").arg(line, joined_text(o.changed));
  if (o.errors > 0) {
    line += ", " + counted_text(o.errors, "error", "errors");
    if (!o.reason.empty()) line += " (" + q(o.reason) + ")";
  }
  // An empty text from where_originals_are_text means no originals were kept, and nothing is
  // appended.
  if (const QString kept = where_originals_are_text(o.kept); !kept.isEmpty())
    line = QCoreApplication::translate("quorvane::outcome", "%1; %2").arg(line, kept);
  // One line, whatever a path holds.
  for (QChar& c : line)
    if (c.unicode() < 0x20 || c.unicode() == 0x7f) c = QChar('?');
  return line;
}

}  // namespace quorvane
