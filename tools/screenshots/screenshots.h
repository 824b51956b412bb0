#pragma once
// Pictures of the windows for the documentation (tools/screenshot.sh): the
// main window (also with an IMAP account's folder chosen), the selection
// dialog in its three modes, the space report (also in a dark palette), the progress window after a compaction, and the
// configuration dialog, as PNG files.

#include <QString>

namespace quorvane {

class config_window;
class main_window;
class progress_window;

// Saves the pictures in `out` (created if need be); the exit code.
int take_screenshots(const QString& out, main_window& main, progress_window& progress, config_window& config);

}  // namespace quorvane
