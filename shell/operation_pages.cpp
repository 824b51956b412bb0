#include "shell/operation_pages.h"

namespace quorvane {

namespace {

const operation_page pages[] = {
    {operation_id::cleanup_msf, "Cleanup index files in %1",
     "Thurderbird stores message indexes in files with the .msf extension. In very rare cases indexes may become "
     "corrupted and then you may have to delete them so that Thunderbord recreates them from scratch. ",
     "Cleanup &index files", 0, "Cleanup: No selected folder", "cleanup-index", "a_run_cleanup_msf",
     "sb_cleanup_msf_folder", "label_cleanup_msf", "label_msf_info"},
    {operation_id::cleanup_mozmsgs, "Cleanup Windows search files in %1",
     "The .mozmsgs directories store data that allows Windows Search to index your mail messages. They are "
     "automatically recreated when the computer is idle if you have specified so in the Thunderbird Options. ",
     "Cleanup &windows search files", 0, "Cleanup: No selected folder", "cleanup-search", "a_run_cleanup_mozmsgs",
     "sb_cleanup_mozmsgs", "label_cleanup_mozmsgs", "label_mozmsgs_info"},
    {operation_id::undelete, "Undelete messages in %1",
     "When the user deletes a message, Thurderbird marks the message as \"deleted\" but does not actually delete it "
     "until the user (or, Thunderbird by itself) \"compacts\" the folder that contains the message. So, in some "
     "cases. it is possible to undelete messages that you have accidentally deleted. Select the folder you would "
     "like to undelete messages from and press \"undelete\" to undelete all the deleted messages in this folder. "
     "Before proceeeding, please make sure you have backed up your local folders directory. ",
     "Revover &deleted messages", 1, "Undelete: No selected folder", "undelete", "a_run_undelete", "sb_undelete",
     "label_undelete", "label_undelete_info"},
    {operation_id::backup, "Backup messages in %1",
     "This option will backup your messages in a zip file which will be placed in the directory defined below.",
     "&Backup", 2, "Backup: No selected folder", "backup", "a_run_backup", "sb_backup", "label_backup",
     "label_backup_info"},
    {operation_id::compact, "Compact %1",
     "When the user deletes a message, Thurderbird marks the message as \"deleted\" but does not immediately delete "
     "it. Thunderbird folders are periodiacally compacted in order for \"deleted\" messages to be actually deleted "
     "and to save disk space. If you wish you can manually compact a single folder within Thunderbird by right "
     "clicking on the folder's name and selecting \"compact\". This program allows you to easily compact all your "
     "folders or a single folder with all its subfolders with only a few clicks. ",
     "&Compact folders", 1, "Compact: No selected folder", "compact", "a_run_compact", "sb_compact", "label_compact",
     "label_compact_info"},
    {operation_id::strip_attachments, "Remove attachments from %1",
     "You can use this program to batch remove attachments from all your storred emails. If you no longer need the "
     "attachments, this will save you a large amount of disk space and will speed up loading of your messages. ",
     "Remove &attachments", 1, "Remove attachments: No selected folder", "remove-attachments",
     "a_run_removeattachments", "sb_removeattachments", "label_removeattachments", "label_removeattachments_info"},
    {operation_id::dedupe, "Remove duplicate messages in %1",
     "Thunderbird allows you to store duplicate copies of the same email, even in the same folder. With this option "
     "you can find and eliminate duplicate emails, freeing up precious disk space and, most importantly, tidying up "
     "your local folders. ",
     "Find d&uplicates", 1, "Find duplicates: No selected folder", "duplicates", "a_run_findduplicates",
     "sb_duplicates", "label_duplicates", "label_duplicates_info"},
    {operation_id::space, "Where the space goes in %1",
     "When the profile has grown too big, this shows where the space of the folders goes: the messages marked "
     "deleted, the duplicate copies, the attachments by kind, year and size, the kept originals and the index files, "
     "and how much each operation would free. It only reads the folders. Choose a part of a folder's bar to select "
     "that folder and the operation that frees it. ",
     "Where the &space goes", 2, "Space: No selected folder", "space", "a_run_space", "sb_space", "label_space",
     "label_space_info"},
};

}  // namespace

std::span<const operation_page> operation_pages() { return pages; }

const operation_page* page_of(operation_id id) {
  for (const operation_page& page : pages)
    if (page.id == id) return &page;
  return nullptr;
}

}  // namespace quorvane
