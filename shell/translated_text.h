#pragma once
// Window texts kept in tables of plain strings, translated where they are
// shown: the operation pages' texts, and the names and run titles the
// engine's operation table gives (the engine knows nothing of Qt, and its
// titles also go to the log, which stays in English).

#include <QRegularExpression>
#include <QString>
#include <span>
#include <string>
#include <vector>

namespace quorvane {

// A text of the operation pages' table, in the interface's language.
QString page_text(const char* text);
// An operation's page name or run title from the engine's table, in the
// interface's language.
QString engine_text(const char* text);

// Engine texts with names and numbers in them ("index %1 without its folder
// file"): each pattern of a table is matched against the whole text, and
// the translation of the first that matches is filled with what stood in
// its places, as it stood (names are data). A text no pattern matches, or
// one whose pattern has no translation, is shown as the engine wrote it.
class text_patterns {
 public:
  // `context` and `patterns` as the translation tools find them
  // (QT_TRANSLATE_NOOP); they must outlive the table.
  text_patterns(const char* context, std::span<const char* const> patterns);
  QString translate(const std::string& text) const;

 private:
  struct pattern {
    const char* source;
    QRegularExpression match;
    std::vector<int> places;  // the number of each capture, in the order they stand
  };
  const char* context_;
  std::vector<pattern> patterns_;
};

}  // namespace quorvane
