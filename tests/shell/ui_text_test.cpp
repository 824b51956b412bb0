// The window's texts about a folder and its subfolders.

#include <QTest>
#include <functional>

#include "shell/outcome.h"
#include "shell/ui_text.h"

using namespace quorvane;

class UiTextTest : public QObject {
  Q_OBJECT

 private slots:
  // Root expects 3 subfolders although Sub is linked only through Inbox, so the recursive count
  // covers every folder below, not just direct children; Sub, with none below it, drops the "and"
  // clause entirely.
  void folder_and_subfolder_counts() {
    mbox_folder root(nullptr, "Local Folders", "/x/");
    mbox_folder inbox(&root, "Inbox", "/x/Inbox");
    mbox_folder trash(&root, "Trash", "/x/Trash");
    mbox_folder sub(&inbox, "Sub", "/x/Inbox.sbd/Sub");
    // Each call links a child into the tree under the given folder; the counts in the table below
    // depend on all three calls.
    add_to_ancestors(&root, &inbox);
    add_to_ancestors(&inbox, &sub);
    add_to_ancestors(&root, &trash);
    struct row {
      const mbox_folder* folder;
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
    // Zero takes the plural like two ("0 folders"); only one is singular.
    QCOMPARE(plural_suffix(0), std::string("s"));
    QCOMPARE(plural_suffix(1), std::string(""));
    QCOMPARE(plural_suffix(2), std::string("s"));
  }

  // Sizes in one convention, binary units.
  void display_sizes() {
    // Traced: 10188/1024 = 9.949 gives "9.9", but 10189/1024 = 9.950 rounds to 10.0 and loses its
    // decimal. 1048575 bytes is 1023.999 KiB, which rounds to 1024 and is shown as 1.0 MiB. Below
    // 1024 the count stays in bytes, with "byte" for exactly one.
    const std::pair<std::uint64_t, const char*> table[] = {
        {0, "0 bytes"},       {1, "1 byte"},        {1023, "1023 bytes"},       {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},    {10188, "9.9 KiB"},   {10189, "10 KiB"},          {1048575, "1.0 MiB"},
        {1048576, "1.0 MiB"}, {20971520, "20 MiB"}, {3435973837ULL, "3.2 GiB"}, {1099511627776ULL, "1.0 TiB"},
    };
    for (const auto& [bytes, text] : table) QCOMPARE(display_size(bytes), std::string(text));
  }

  // How a run ended, in words a user reads right: the noun agrees with its
  // count, duplicates are said to be marked (they stay until compacted),
  // the first error is named, and saved attachments say where they went.
  void outcome_lines() {
    // One expected line per run: the kind picks the noun, done counts it, and errors, reason and
    // saved_to add the trailing clauses.
    struct row {
      operation_id kind;
      int done, errors;
      const char* reason;
      const char* saved_to;
      const char* line;
    };
    // A zero done count reads "nothing changed", and the reason follows the error count in
    // parentheses.
    const row table[] = {
        {operation_id::compact, 1, 0, "", "", "T: 1 folder compacted"},
        {operation_id::compact, 2, 0, "", "", "T: 2 folders compacted"},
        {operation_id::cleanup_msf, 1, 1, "", "", "T: 1 file deleted, 1 error"},
        {operation_id::cleanup_msf, 3, 2, "", "", "T: 3 files deleted, 2 errors"},
        {operation_id::undelete, 1, 0, "", "", "T: 1 message recovered"},
        {operation_id::dedupe, 1, 0, "", "", "T: 1 duplicate message marked deleted; compact to remove them"},
        {operation_id::dedupe, 5, 0, "", "", "T: 5 duplicate messages marked deleted; compact to remove them"},
        {operation_id::strip_attachments, 2, 0, "", "/home/u/Mail attachments",
         "T: 2 attachments removed, saved in /home/u/Mail attachments"},
        {operation_id::strip_attachments, 1, 0, "", "", "T: 1 attachment removed"},
        {operation_id::backup, 0, 1, "Cannot use backup destination /nowhere/: No such file or directory", "",
         "T: nothing changed, 1 error (Cannot use backup destination /nowhere/: No such file or directory)"},
    };
    for (const auto& r : table) {
      run_outcome o;
      o.kind = r.kind;
      o.title = "T";
      o.done = r.done;
      o.errors = r.errors;
      o.reason = r.reason;
      o.saved_to = r.saved_to;
      // The title "T" always leads, followed by a colon and the counts.
      QCOMPARE(outcome_text(o), QString(r.line));
    }
    // What the run made, kept and changed, and how it ended.
    const auto with = [](const std::function<void(run_outcome&)>& fill) {
      // The kind is left at its default here, and those lines read as a compaction ("folders
      // compacted").
      run_outcome o;
      o.title = "T";
      fill(o);
      return outcome_text(o);
    };
    // For kept originals, two in one directory are summed up as "kept in /tmp/", a single one is
    // named by its full path, and originals in different directories are each listed. What an
    // undelete made is named by its last path component, while a backup's archive keeps its full
    // path.
    const std::pair<QString, const char*> runs[] = {
        {with([](run_outcome& o) {
           o.done = 2;
           o.kept = {"/tmp/a_1", "/tmp/b_1"};
         }),
         "T: 2 folders compacted; 2 originals kept in /tmp/"},
        {with([](run_outcome& o) {
           o.done = 1;
           o.kept = {"/tmp/a_1"};
         }),
         "T: 1 folder compacted; original kept as /tmp/a_1"},
        {with([](run_outcome& o) {
           o.done = 2;
           o.kept = {"/tmp/a_1", "/var/b_1"};
         }),
         "T: 2 folders compacted; originals kept as /tmp/a_1, /var/b_1"},
        {with([](run_outcome& o) {
           o.kind = operation_id::undelete;
           o.done = 3;
           o.made = {"/m/Inbox_recovered"};
         }),
         "T: 3 messages recovered into Inbox_recovered"},
        {with([](run_outcome& o) {
           o.kind = operation_id::backup;
           o.done = 4;
           o.made = {"/b/x.zip"};
         }),
         "T: 4 files backed up to /b/x.zip"},
        {with([](run_outcome& o) {
           o.kind = operation_id::cleanup_msf;
           o.done = 1;
           o.changed = {"Inbox"};
         }),
         "T: 1 file deleted; flags, tags and deletions carried from the index into Inbox"},
        {with([](run_outcome& o) {
           // A cancelled run puts "cancelled" right after the title, then what was done, with the
           // changed folders in parentheses.
           o.cancelled = true;
           o.done = 1;
           o.changed = {"Inbox", "Trash"};
         }),
         "T cancelled; 1 folder compacted (Inbox, Trash)"},
        {with([](run_outcome& o) { o.cancelled = true; }), "T cancelled; nothing changed"},
        {with([](run_outcome& o) { o.failure = "disk full %1"; }), "T stopped: disk full %1; nothing changed"},
        // A name is data: a line break in it never breaks the line.
        {with([](run_outcome& o) {
           o.done = 1;
           // The line break inside the path comes out as "?", so the outcome stays on one line.
           o.kept = {"/tmp/a\nb"};
         }),
         "T: 1 folder compacted; original kept as /tmp/a?b"},
    };
    for (const auto& [seen, line] : runs) QCOMPARE(seen, QString(line));
  }
};

// Runs the slots under a non-GUI application object, since only text is compared.
QTEST_GUILESS_MAIN(UiTextTest)
#include "ui_text_test.moc"
