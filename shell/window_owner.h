#pragma once
// Which window a dialog belongs to. The progress window belongs to the main
// window and stays above it (not above every program). A dialog or message
// box opened at any moment belongs to the topmost visible window of the
// application, so it opens above that window, centred on it, with the
// focus; when it closes, the focus goes back there. Every dialog of the
// application opens through here.

class QDialog;
class QMenuBar;
class QScreen;
class QWidget;

namespace quorvane {

// Makes `window` a window of its own that belongs to `owner` and stays
// above it; top_window() climbs into it while it is visible.
void keep_above(QWidget* window, QWidget* owner);

// The window a dialog opened now must belong to: the modal dialog in front
// if there is one, else the highest visible window kept above the main
// window (the progress window), else the main window. `anchor` is any
// widget of the application (it leads to the main window).
QWidget* top_window(QWidget* anchor);

// Makes `window` (its frame included) no larger than the free area of
// `screen` (null: the screen it is on), lowering its minimum size when that
// is larger, and moves it into that area. At a high scale factor a design
// size or a size saved on a larger screen would otherwise put its buttons
// out of reach.
void fit_to_screen(QWidget& window, const QScreen* screen = nullptr);

// Places `window`, about to be shown (or shown again), fitted to the screen
// and centred on `owner`; centred again once the window manager has framed
// it. For the windows that are not run through exec_on_top.
void centre_on_owner(QWidget& window, QWidget& owner);

// Runs `dialog` modally above top_window(anchor), centred on it, and gives
// that window the focus back afterwards. Returns what exec() returned.
int exec_on_top(QDialog& dialog, QWidget* anchor);

// When a menu of `bar` closes and leaves its window active, the window kept
// above it (the progress window) gets the focus back, raised: Escape and
// Enter go on answering it, and it is not left behind its owner.
void return_focus_after_menus(QMenuBar* bar);

}  // namespace quorvane
