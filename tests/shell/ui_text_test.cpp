// The window's texts about a folder and its subfolders.

#include <QTest>

#include "shell/ui_text.h"

using namespace quorvane;

class UiTextTest : public QObject {
  Q_OBJECT

 private slots:
  void folder_and_subfolder_counts() {
    tmboxfolder root(nullptr, "Local Folders", "/x/");
    tmboxfolder inbox(&root, "Inbox", "/x/Inbox");
    tmboxfolder trash(&root, "Trash", "/x/Trash");
    tmboxfolder sub(&inbox, "Sub", "/x/Inbox.sbd/Sub");
    add_to_ancestors(&root, &inbox);
    add_to_ancestors(&inbox, &sub);
    add_to_ancestors(&root, &trash);
    struct row {
      const tmboxfolder* folder;
      bool recursive;
      const char* text;
    };
    const row table[] = {
        {&root, true, "[Local Folders] and 3 subfolders"},
        {&root, false, "[Local Folders]"},
        {&inbox, true, "[Inbox] and 1 subfolder"},
        {&inbox, false, "[Inbox]"},
        {&sub, true, "[Sub]"},
    };
    for (const auto& r : table) QCOMPARE(folder_text(*r.folder, r.recursive), std::string(r.text));
    QCOMPARE(plural_suffix(0), std::string("s"));
    QCOMPARE(plural_suffix(1), std::string(""));
    QCOMPARE(plural_suffix(2), std::string("s"));
  }
};

QTEST_GUILESS_MAIN(UiTextTest)
#include "ui_text_test.moc"
