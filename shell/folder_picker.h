#pragma once
// A directory field with the "..." button beside it that picks a directory
// into the field: where backups go, where saved attachments go. Enabling
// or disabling the picker does both at once.

#include <QString>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace quorvane {

class folder_picker : public QWidget {
 public:
  // The field is named `name` and the button `name` + "_browse", as tests
  // and the settings know them. With `ends_with_slash` a picked directory
  // is written with a final "/", which says it is a directory to put
  // things into rather than a file's name.
  folder_picker(const QString& name, bool ends_with_slash, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  QToolButton* browse() const { return browse_; }

 private:
  QLineEdit* field_;
  QToolButton* browse_;
};

}  // namespace quorvane
