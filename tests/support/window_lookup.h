#pragma once
// Finding a window's widgets and the rows of its folder tree, for the
// window tests. Header only: the engine tests that share tests/support do
// not link Qt.

#include <QObject>
#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>
#include <memory>

namespace quorvane::testing {

// The letter after a text's access-key mark ("&Compact": c), lower case;
// none for a text without one ("&&" is a plain ampersand).
inline QChar access_key(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '&') {
      if (text[i + 1] != '&') return text[i + 1].toLower();
      ++i;
    }
  return QChar();
}

// The widget (or action) named `name` anywhere below `window`. The window
// keeps its widgets to itself; a test finds them by the names it gives
// them. A name that is not there ends the test program, saying which.
template <class T>
T* child(const QObject* window, const char* name) {
  T* found = window->findChild<T*>(QString::fromLatin1(name));
  if (found == nullptr) qFatal("%s has no %s", qPrintable(window->objectName()), name);
  return found;
}
template <class T>
T* child(const QObject& window, const char* name) {
  return child<T>(&window, name);
}
template <class T, class W>
T* child(const std::unique_ptr<W>& window, const char* name) {
  return child<T>(window.get(), name);
}

// The child of `parent` (null: none) whose first column reads `name`.
inline QTreeWidgetItem* child_named(QTreeWidgetItem* parent, const QString& name) {
  for (int i = 0; parent != nullptr && i < parent->childCount(); ++i)
    if (parent->child(i)->text(0) == name) return parent->child(i);
  return nullptr;
}

// The first row anywhere in `tree` whose first column reads `name`.
inline QTreeWidgetItem* folder_item(QTreeWidget* tree, const QString& name) {
  const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
  return found.isEmpty() ? nullptr : found.first();
}

// Clicks `item` as a user would, scrolled into view first.
inline void click_item(QTreeWidget* tree, QTreeWidgetItem* item) {
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

}  // namespace quorvane::testing
