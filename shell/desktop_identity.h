// How the desktop application presents itself to the desktop: its
// application id (the name of its desktop entry, metainfo and icon), its
// window icon, and the answers to --help and --version.
#pragma once

namespace quorvane {

// The reverse-DNS application id, the same string the desktop entry, the
// AppStream metainfo and the installed icons are named after.
extern const char* const app_id;

// Answers --help or --version on standard output and returns the exit code;
// returns -1 when neither was asked. Runs before the GUI starts, so it works
// without a display.
int answer_info_option(int argc, char** argv);

// Ties the running application to its desktop entry and gives every window
// the application icon. Call once, right after the QApplication exists.
void apply_desktop_identity();

}  // namespace quorvane
