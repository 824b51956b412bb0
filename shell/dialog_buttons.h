#pragma once
// The OK and Cancel pair the modal forms share: OK is the default button
// and accepts, Cancel rejects (and so answers Esc), both at the right.

class QDialog;
class QHBoxLayout;
class QMessageBox;
class QPushButton;

namespace quorvane {

// Creates button_ok and button_cancel on `dialog` and returns the row that
// holds them, ready to be added below the form's content.
QHBoxLayout* make_ok_cancel_row(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// Gives the standard buttons of a message box their access keys (&OK,
// &Cancel), which the toolkit's own captions lack.
void add_access_keys(QMessageBox& box);

}  // namespace quorvane
