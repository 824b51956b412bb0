#include "shell/translated_text.h"

#include <QCoreApplication>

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

QString page_text(const char* text) { return QCoreApplication::translate("quorvane::operation_pages", text); }

QString engine_text(const char* text) { return QCoreApplication::translate("quorvane::operations", text); }

}  // namespace quorvane
