#pragma once
// The small list chooser that offers the profiles found in profiles.ini.

#include <QDialog>
#include <QString>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace quorvane {

class choose_window : public QDialog {
  Q_OBJECT
 public:
  explicit choose_window(QWidget* parent = nullptr);

  QListWidget* list_main;
  QPushButton* button_ok;
  QPushButton* button_cancel;
};

// The chooser holds at most this many entries; with more it is not shown.
constexpr int choose_max_entries = 150;

// Zero-based position of the chosen entry; -2 after Cancel, closing, or OK
// with nothing selected; -3 when there are too many entries to offer. The
// entry `current` (the one in use) is selected when the list opens, so OK,
// Enter or a double-click on it choose it again.
int choose_from_list(const std::vector<std::string>& entries, QWidget* parent = nullptr, int current = -1,
                     const QString& title = QStringLiteral("Select Thunderbird Profile"));

}  // namespace quorvane
