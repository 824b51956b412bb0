#pragma once
// The project's message box: a QMessageBox at least as wide as its title
// needs under a window manager. The toolkit sizes a box by its text and
// allows the title only a few pixels beyond its own width, so a short
// message left "Quorvane" cut to "Qu… ne" between the frame's buttons.

#include <QMessageBox>

namespace quorvane {

class message_box : public QMessageBox {
  Q_OBJECT
 public:
  using QMessageBox::QMessageBox;

  // The least width for `title`: the text as a title bar draws it (bold)
  // and room for the frame's icon and buttons on both sides, since many
  // window managers centre the title.
  static int width_for_title(const QWidget& box, const QString& title);

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void widen_for_title();
};

}  // namespace quorvane
