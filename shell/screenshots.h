#pragma once
// Pictures of the windows for the documentation (tools/screenshot.sh): with
// QUORVANE_SCREENSHOTS set to a directory, the application saves the main
// window, the progress window after a compaction, and the configuration
// dialog there as PNG files, and exits.

namespace quorvane {

class Tform_config;
class Tform_main;
class Tform_progress;

// -1 when no pictures are asked for, else the exit code.
int take_screenshots_if_asked(Tform_main& main, Tform_progress& progress, Tform_config& config);

}  // namespace quorvane
