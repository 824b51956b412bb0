#pragma once
// How the windows set texts apart: by the font alone, in the palette's own
// text colour, so that they read on a light and a dark palette alike.

class QLabel;

namespace quorvane {

// What an operation or a setting is for: italic.
void mark_explanation(QLabel* label);
// Why something is not offered: bold.
void mark_warning(QLabel* label);

}  // namespace quorvane
