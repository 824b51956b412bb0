#pragma once
// A modal dialog that shows lines of text in a large text box; the log
// viewer. Each call makes a fresh dialog.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace quorvane {

class edit_text_window : public QDialog {
  Q_OBJECT
 public:
  explicit edit_text_window(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  friend bool edit_text(const QString& caption, QStringList& lines, bool read_only, QWidget* parent);

  // Sizes the dialog to its text: the longest line and the lines it
  // holds, within a limit (the screen's comes on top when it is shown).
  void fit_to_text(const QStringList& lines);

  QCheckBox* cb_wrap;
  QPushButton* button_cancel;
  QPushButton* button_ok;
  QPlainTextEdit* memo_main;
};

// Shows `lines` under `caption`. With read_only false and OK, `lines` is
// replaced by the edited text. True when closed with OK.
bool edit_text(const QString& caption, QStringList& lines, bool read_only, QWidget* parent = nullptr);

}  // namespace quorvane
