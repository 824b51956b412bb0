#include "shell/window_owner.h"

#include <QEvent>

#include <QTimer>

#include <QApplication>
#include <QGuiApplication>
#include <QDialog>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quorvane {

namespace {

const char* const above_owner = "quorvane_above_owner";

// The application's main window: the top of the chain of owners.
QWidget* root_of(QWidget* w) {
  QWidget* root = w->window();
  while (root->parentWidget() != nullptr) root = root->parentWidget()->window();
  return root;
}

// What the window manager adds around a window: the real frame once it is
// shown, before that room for a title bar and borders.
QSize frame_extra(const QWidget& window) {
  if (window.isVisible()) {
    const QSize extra = window.frameGeometry().size() - window.geometry().size();
    if (extra.width() > 0 || extra.height() > 0) return extra;
  }
  return {16, 48};
}

void centre_on(QWidget& window, const QWidget& owner, bool fit = true) {
  // A window the user has sized keeps its size; the others get theirs now.
  if (fit && !window.testAttribute(Qt::WA_Resized)) window.adjustSize();
  if (fit) fit_to_screen(window, owner.screen());
  const QRect frame = owner.frameGeometry();
  // Once shown, the window has its frame: centre that (move() places the
  // frame's corner), else the size it will have.
  const QSize size = window.isVisible() ? window.frameGeometry().size() : window.size();
  QPoint at = frame.center() - QPoint(size.width() / 2, size.height() / 2);
  // Never off the screen the owner is on.
  if (const QScreen* screen = owner.screen()) {
    const QRect area = screen->availableGeometry();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() - size.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - size.height())));
  }
  if (window.pos() != at) window.move(at);
}

// A message box takes its final size only while it is being shown, and the
// window manager adds its frame after that: the dialog is centred again
// once it is up, and once more when the frame has come.
class centre_when_shown : public QObject {
 public:
  centre_when_shown(QWidget& window, QWidget& owner) : QObject(&window), owner_(&owner) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    QPointer<QWidget> window(static_cast<QWidget*>(watched));
    QPointer<QWidget> owner(owner_);
    const auto again = [window, owner] {
      if (window != nullptr && owner != nullptr && window->isVisible()) centre_on(*window, *owner, false);
    };
    QTimer::singleShot(0, window, again);
    QTimer::singleShot(200, window, again);
    // One dialog, one showing: the next exec sets up its own.
    watched->removeEventFilter(this);
    deleteLater();
    return false;
  }

 private:
  QPointer<QWidget> owner_;
};

}  // namespace

void fit_to_screen(QWidget& window, const QScreen* screen) {
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  const QSize room = area.size() - frame_extra(window);
  if (room.width() <= 0 || room.height() <= 0) return;
  const QSize minimum = window.minimumSize();
  if (minimum.width() > room.width() || minimum.height() > room.height())
    window.setMinimumSize(minimum.boundedTo(room));
  const QSize size = window.size().boundedTo(room);
  if (size != window.size()) window.resize(size);
  // A place saved on another screen, or off its edge: back into the area.
  if (window.isWindow() && window.parentWidget() == nullptr) {
    const QSize outer = size + frame_extra(window);
    QPoint at = window.pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
    if (at != window.pos()) window.move(at);
  }
}

void keep_above(QWidget* window, QWidget* owner) {
  // A dialog-type window with a parent is a transient of it: the window
  // manager keeps it above the parent and minimises it with it.
  const Qt::WindowFlags flags =
      (window->windowFlags() & ~(Qt::WindowType_Mask | Qt::WindowStaysOnTopHint)) | Qt::Dialog;
  const bool visible = window->isVisible();
  window->setParent(owner, flags);
  window->setProperty(above_owner, true);
  if (visible) window->show();
}

QWidget* top_window(QWidget* anchor) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) return modal;
  if (anchor == nullptr) return nullptr;
  QWidget* top = root_of(anchor);
  for (;;) {
    QWidget* next = nullptr;
    for (QWidget* child : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isWindow() && child->isVisible() && child->property(above_owner).toBool()) next = child;
    if (next == nullptr) return top;
    top = next;
  }
}

void centre_on_owner(QWidget& window, QWidget& owner) {
  fit_to_screen(window, owner.screen());
  centre_on(window, owner, false);
  new centre_when_shown(window, owner);
}

int exec_on_top(QDialog& dialog, QWidget* anchor) {
  QPointer<QWidget> owner = top_window(anchor != nullptr ? anchor : dialog.parentWidget());
  if (owner == &dialog) owner = dialog.parentWidget();
  if (owner != nullptr && dialog.parentWidget() != owner) {
    dialog.setParent(owner, dialog.windowFlags() | Qt::Dialog);
  }
  if (owner != nullptr) {
    centre_on(dialog, *owner);
    new centre_when_shown(dialog, *owner);
  }
  dialog.setWindowModality(Qt::ApplicationModal);
  const int result = dialog.exec();
  if (owner != nullptr && owner->isVisible()) {
    owner->raise();
    owner->activateWindow();
  }
  return result;
}

void return_focus_after_menus(QMenuBar* bar) {
  QWidget* owner = bar->window();
  QPointer<QWidget> window(owner);
  const auto give_back = [window] {
    // Only when the menu left its own window active: an entry that opened
    // a dialog or another window keeps that one in front.
    if (window == nullptr || QApplication::activeModalWidget() != nullptr ||
        QApplication::activeWindow() != window.data())
      return;
    QWidget* top = top_window(window);
    if (top == window.data()) return;
    top->raise();
    top->activateWindow();
  };
  for (QAction* a : bar->actions())
    if (QMenu* menu = a->menu())
      // Once the menu is gone and what its entry did is done.
      QObject::connect(menu, &QMenu::aboutToHide, owner,
                       [owner, give_back] { QTimer::singleShot(0, owner, give_back); });
}

}  // namespace quorvane
