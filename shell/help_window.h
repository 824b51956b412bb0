#pragma once
// The application's own help window: the HTML pages shown in a text
// browser, links between them followed inside the window, so no web
// browser is needed.

#include <QDialog>

class QTextBrowser;
class QPushButton;

namespace quorvane {

class help_window : public QDialog {
  Q_OBJECT
 public:
  explicit help_window(QWidget* parent = nullptr);

  // Shows `file` (an HTML page on disk) at the anchor `section` (its
  // start when empty) and brings the window up.
  void show_page(const QString& file, const QString& section = QString());

  QTextBrowser* browser;
  QPushButton* button_back;
  QPushButton* button_close;
};

}  // namespace quorvane
