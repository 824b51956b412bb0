#pragma once
// What the store check found, in the interface's language: the engine
// writes its findings in English (the log and --json keep them so), and the
// Check store window translates them where it shows them. Names, values
// and numbers in a finding stay as the engine wrote them.

#include <QString>
#include <span>
#include <string>

#include "mailbox/checks/health_check.h"
#include "shell/translated_text.h"

namespace quorvane {

// A finding's text or what to do about it; a text the table does not know
// is shown as it came.
QString finding_text(const std::string& text);
// "error", "warning", "note".
QString severity_text(finding_severity severity);
// The engine's texts the table knows, with %1... for their places.
std::span<const char* const> finding_patterns();

}  // namespace quorvane
