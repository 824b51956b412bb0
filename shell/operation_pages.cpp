/*
 * Holds the static table that describes each operation's page, with lookups by position and by id.
 * The texts a user reads (title, description and button text) are marked with QT_TRANSLATE_NOOP
 * under the "quorvane::operation_pages" context, so they stay English in the table and must be
 * translated with that same context wherever they are shown. operation_pages returns the table in
 * its written order, and page_of finds the single entry for an id.
 */
#include "shell/operation_pages.h"

#include <QtGlobal>

namespace quorvane {

namespace {

// Eight entries, one per operation id, with no id appearing twice. Adjacent string literals join
// into one at compile time, so each description's translation key is the whole joined paragraph,
// trailing space included; a translation keyed without that space would not be found. In each
// button text, "&" marks the next letter as the keyboard mnemonic. The "No selected folder" texts
// are not marked with QT_TRANSLATE_NOOP, so the extraction tool does not collect them.
const operation_page pages[] = {
    {operation_id::cleanup_msf, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Cleanup index files in %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "Thunderbird stores message indexes in files with the .msf extension. In very rare cases indexes may become "
         "corrupted and then you may have to delete them so that Thunderbird recreates them from scratch. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Cleanup &index files"), 0, "Cleanup: No selected folder",
     "cleanup-index", "a_run_cleanup_msf", "sb_cleanup_msf_folder", "label_cleanup_msf", "label_msf_info"},
    {operation_id::cleanup_mozmsgs,
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Cleanup Windows search files in %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "The .mozmsgs directories store data that allows Windows Search to index your mail messages. They are "
         "automatically recreated when the computer is idle if you have specified so in the Thunderbird Options. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Cleanup &Windows search files"), 0, "Cleanup: No selected folder",
     "cleanup-search", "a_run_cleanup_mozmsgs", "sb_cleanup_mozmsgs", "label_cleanup_mozmsgs", "label_mozmsgs_info"},
    {operation_id::undelete, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Undelete messages in %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "When the user deletes a message, Thunderbird marks the message as \"deleted\" but does not actually delete "
         "it "
         "until the user (or, Thunderbird by itself) \"compacts\" the folder that contains the message. So, in some "
         "cases it is possible to undelete messages that you have accidentally deleted. Select the folder you would "
         "like to undelete messages from and press \"Recover deleted messages\" to choose which of its deleted "
         "messages "
         "to bring back. "
         "Before proceeding, please make sure you have backed up your local folders directory. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Recover &deleted messages"), 1, "Undelete: No selected folder",
     "undelete", "a_run_undelete", "sb_undelete", "label_undelete", "label_undelete_info"},
    {operation_id::backup, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Backup messages in %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "This option will backup your messages in a zip file which will be placed in the directory defined below."),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "&Backup"), 2, "Backup: No selected folder", "backup",
     "a_run_backup", "sb_backup", "label_backup", "label_backup_info"},
    {operation_id::compact, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Compact %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "When the user deletes a message, Thunderbird marks the message as \"deleted\" but does not immediately "
         "delete "
         "it. Thunderbird folders are periodically compacted in order for \"deleted\" messages to be actually deleted "
         "and to save disk space. If you wish you can manually compact a single folder within Thunderbird by right "
         "clicking on the folder's name and selecting \"compact\". This program allows you to easily compact all your "
         "folders or a single folder with all its subfolders with only a few clicks. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "&Compact folders"), 1, "Compact: No selected folder", "compact",
     "a_run_compact", "sb_compact", "label_compact", "label_compact_info"},
    {operation_id::strip_attachments, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Remove attachments from %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "You can use this program to batch remove attachments from all your stored emails. If you no longer need the "
         "attachments, this will save you a large amount of disk space and will speed up loading of your messages. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Remove &attachments"), 1, "Remove attachments: No selected folder",
     "remove-attachments", "a_run_removeattachments", "sb_removeattachments", "label_removeattachments",
     "label_removeattachments_info"},
    {operation_id::dedupe, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Remove duplicate messages in %1"),
     QT_TRANSLATE_NOOP("quorvane::operation_pages",
                       "Thunderbird allows you to store duplicate copies of the same email, even in the same folder. "
                       "With this option "
                       "you can find and eliminate duplicate emails, freeing up precious disk space and, most "
                       "importantly, tidying up "
                       "your local folders. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Find d&uplicates"), 1, "Find duplicates: No selected folder",
     "duplicates", "a_run_findduplicates", "sb_duplicates", "label_duplicates", "label_duplicates_info"},
    {operation_id::space, QT_TRANSLATE_NOOP("quorvane::operation_pages", "Where the space goes in %1"),
     QT_TRANSLATE_NOOP(
         "quorvane::operation_pages",
         "When the profile has grown too big, this shows where the space of the folders goes: the messages marked "
         "deleted, the duplicate copies, the attachments by kind, year and size, the kept originals and the index "
         "files, "
         "and how much each operation would free. It only reads the folders. Choose a part of a folder's bar to select "
         "that folder and the operation that frees it. "),
     QT_TRANSLATE_NOOP("quorvane::operation_pages", "Where the &space goes"), 2, "Space: No selected folder", "space",
     "a_run_space", "sb_space", "label_space", "label_space_info"},
};

}  // namespace

// Callers that walk the pages see them in the order the array lists them.
std::span<const operation_page> operation_pages() { return pages; }

// A linear scan, which is enough for eight entries. Because no id appears twice, the first match
// is the only one.
const operation_page* page_of(operation_id id) {
  for (const operation_page& page : pages)
    if (page.id == id) return &page;
  // Returned for an id that has no entry, such as any operation_id not listed above, so callers
  // must check for null before using the result.
  return nullptr;
}

}  // namespace quorvane
