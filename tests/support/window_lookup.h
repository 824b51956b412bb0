#pragma once
// Finding and clicking the rows of a window's folder tree, for the window
// tests. Header only: the engine tests that share tests/support do not
// link Qt.

#include <QString>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItem>

namespace quorvane::testing {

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
