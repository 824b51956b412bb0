/*
 * Builds the one table of every command the program knows: name, usage line, summary, whether it
 * needs a store, whether it changes files, and its declare and run functions. Commands tied to an
 * operation get their name and their changes flag from the operation table through
 * operation_command. The other commands are written out in full. The table is a function-local
 * constant static, built on the first call, so the address of each entry stays fixed for the whole
 * run. command_line and the subcommand callbacks can therefore keep a pointer to one.
 */
#include "cli/commands.h"

#include "mailbox/ops/operations.h"

namespace quorvane::cli {

namespace {

// An operation's command: its name and whether it changes the store come
// from the operation table; it works on a folder of the store.
command_info operation_command(operation_id id, const char* usage, const char* summary, void (*declare)(CLI::App& app),
                               int (*run)(command_env& env)) {
  // The command's name and its changes flag are read from the operation table rather than repeated
  // here, so the two cannot drift apart.
  const operation_info& op = operation(id);
  // needs_store is true for every operation command, since each one works on a folder of a store.
  // changes_files copies the operation's changes_store.
  return {op.command, usage, summary, true, op.changes_store, declare, run};
}

}  // namespace

// Entries with a null declare function take no options. command_arguments::read then declares
// nothing for them, so every argument they get is left over in rest. Discard is marked as changing
// no files, so it may run while Thunderbird is open; main_entry still takes the store's exclusive
// lock for it unless it only lists. Restore is the only hand-written entry marked as changing
// files.
const std::vector<command_info>& commands() {
  // name, usage, summary, needs_store, changes_files, declare, run
  static const std::vector<command_info> table{
      {"accounts", "accounts", "list the profile's accounts and their mail stores (for --account)", false, false,
       nullptr, run_accounts},
      operation_command(operation_id::backup, "backup [--to DIR] [--uncompressed-if-too-large] [--verify]",
                        "save the folders' mbox files into a ZIP archive (--verify: then read it back against the "
                        "folders)",
                        declare_backup, run_backup),
      {"check", "check [--archive FILE]",
       "read the folders and list what is damaged or odd in their files, indexes and the files beside them "
       "(exit status 1 when there is an error or a warning); changes nothing (--archive: verify that backup "
       "archive against the folders instead)",
       true, false, declare_check, run_check},
      operation_command(operation_id::cleanup_msf, "cleanup-msf [--dry-run]",
                        "delete the .msf index files (Thunderbird rebuilds them), first carrying into each folder file "
                        "the flags, tags and deletions only its index holds (--dry-run: only show them)",
                        declare_cleanup_msf, run_cleanup_msf),
      operation_command(operation_id::cleanup_mozmsgs, "cleanup-mozmsgs", "delete the .mozmsgs search-data directories",
                        nullptr, run_cleanup_mozmsgs),
      operation_command(operation_id::compact, "compact [--dry-run]",
                        "drop the messages marked deleted from the folders", declare_compact, run_compact),
      operation_command(operation_id::dedupe,
                        "dedupe [--by id|content|both] [--keep RULE]... [--scope S] [--include-different] [--list]",
                        "mark all but one copy of each duplicate message deleted (--list: only show them)",
                        declare_dedupe, run_dedupe),
      {"demo-store", "demo-store [DIR]", "write a sample profile and store, print its Local Folders", false, false,
       nullptr, run_demo_store},
      {"folders", "folders [--paths]", "show the folder tree with each folder's --folder path", true, false,
       declare_folders, run_folders},
      {"originals", "originals", "list the originals kept by rewrites of this store, newest first, numbered", true,
       false, nullptr, run_originals},
      operation_command(operation_id::repair, "repair [--dry-run]",
                        "fix what has one sound fix in the folder files (NUL bytes, a \"From \" line glued onto the "
                        "line before, empty lines or a byte-order mark before the first message, a missing first "
                        "\"From \" line or last line end; a file that holds no mail is left as it is) and remove "
                        "Thunderbird's compaction leftovers beside complete folders; the originals are kept "
                        "(--dry-run: only show it)",
                        declare_repair, run_repair),
      {"restore", "restore N", "put kept original N back as its folder's file (the current file is kept)", true, true,
       nullptr, run_restore},
      {"discard", "discard N...|--older-than DAYS|--all",
       "delete kept originals of this store and say how much space came back", true, false, declare_discard,
       run_discard},
      {"profiles", "profiles", "list the Thunderbird profiles, the one used marked *", false, false, nullptr,
       run_profiles},
      operation_command(operation_id::scan, "scan",
                        "read the folders and log their messages, deleted messages and attachments", nullptr, run_scan),
      operation_command(operation_id::space, "space",
                        "show where the folders' space goes and what compact, dedupe, strip-attachments and discard "
                        "would free; changes nothing",
                        nullptr, run_space),
      operation_command(operation_id::split, "split [--max-size SIZE] [--dry-run]",
                        "cut a folder file larger than SIZE (default 3.5G) into the folder and new folders beside it "
                        "(\"Inbox 2\", \"Inbox 3\"...), between messages and in file order; the original is kept "
                        "and restore takes the whole split back (--dry-run: only show what would go where)",
                        declare_split, run_split),
      operation_command(
          operation_id::strip_attachments,
          "strip-attachments [--min-size SIZE] [--name GLOB]... [--older-than YYYY-MM-DD] [--save-to DIR] [--list]",
          "cut the attachments matching every filter out of their messages (--save-to: save each under DIR first and "
          "leave a link to it; --list: only show them)",
          declare_strip_attachments, run_strip_attachments),
      operation_command(operation_id::undelete, "undelete [--list] [--pick 1,4,7]",
                        "copy messages marked deleted into a new folder beside their own", declare_undelete,
                        run_undelete),
  };
  // The vector is const and lives until the program ends, so references and pointers into it never
  // dangle.
  return table;
}

}  // namespace quorvane::cli
