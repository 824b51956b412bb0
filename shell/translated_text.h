#pragma once
// Window texts kept in tables of plain strings, translated where they are
// shown: the operation pages' texts, and the names and run titles the
// engine's operation table gives (the engine knows nothing of Qt, and its
// titles also go to the log, which stays in English).

#include <QString>

namespace quorvane {

// A text of the operation pages' table, in the interface's language.
QString page_text(const char* text);
// An operation's page name or run title from the engine's table, in the
// interface's language.
QString engine_text(const char* text);

}  // namespace quorvane
