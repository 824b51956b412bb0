#include "mailbox/ops/operations.h"

#include <stdexcept>

#include "mailbox/ops/backup.h"
#include "mailbox/ops/repair.h"
#include "mailbox/checks/verify_backup.h"
#include "mailbox/ops/cleanup.h"
#include "mailbox/ops/compact.h"
#include "mailbox/ops/dedupe.h"
#include "mailbox/ops/recover.h"
#include "mailbox/ops/scan.h"
#include "mailbox/ops/space.h"
#include "mailbox/ops/split.h"
#include "mailbox/ops/strip.h"

namespace quorvane {

namespace {

// Drivers whose own functions take more than the folder and the recursion
// get it here, in the form a front end asks for.

// A scan asked for by itself also says what it found of each folder's index.
void scan_driver(run_context& ctx, mbox_folder& folder, bool recursive) {
  scan_folders(ctx, folder, recursive, {.index_state = true});
}

void cleanup_msf_driver(run_context& ctx, mbox_folder& folder, bool recursive) {
  delete_msf_files(ctx, folder, recursive);
}

void repair_driver(run_context& ctx, mbox_folder& folder, bool recursive) { repair_folders(ctx, folder, recursive); }

void backup_driver(run_context& ctx, mbox_folder& folder, bool recursive) {
  backup_to_zip(ctx, folder, recursive, ctx.backup_destination);
  // Within the same run, so that its errors count in the run's last line.
  if (ctx.verify_backup) verify_new_backup(ctx, folder, recursive);
}

const operation_info table[] = {
    {operation_id::scan,
     "scan",
     nullptr,
     "Scanning folders",
     false,
     operation_question::none,
     scan_driver,
     {"folder", "folders", "scanned"}},
    {operation_id::cleanup_msf,
     "cleanup-msf",
     "Cleanup Index Files",
     "Deleting .msf folders",
     true,
     operation_question::none,
     cleanup_msf_driver,
     // Index clean-up rewrites a folder only to carry what its index alone held.
     {"file", "files", "deleted", nullptr, false, "; flags, tags and deletions carried from the index into "}},
    {operation_id::cleanup_mozmsgs,
     "cleanup-mozmsgs",
     "Cleanup Search Files",
     "Deleting .mozmsgs folders",
     true,
     operation_question::none,
     delete_mozmsgs_dirs,
     {"file", "files", "deleted"}},
    {operation_id::undelete,
     "undelete",
     "Undelete",
     "Recovering deleted messages",
     true,
     operation_question::messages_to_recover,
     recover_folders,
     {"message", "messages", "recovered", " into ", true}},
    {operation_id::compact,
     "compact",
     "Compact",
     "Compacting folders",
     true,
     operation_question::none,
     compact_folders,
     {"folder", "folders", "compacted"}},
    // The copies are flagged, not gone: Thunderbird hides them, and the
    // space comes back when the folder is compacted.
    {operation_id::dedupe,
     "dedupe",
     "Find duplicate messages",
     "Removing duplicates",
     true,
     operation_question::copies_to_keep,
     remove_duplicates,
     {"duplicate message", "duplicate messages", "marked deleted; compact to remove them"}},
    {operation_id::strip_attachments,
     "strip-attachments",
     "Remove Attachments",
     "Removing attachments",
     true,
     operation_question::attachments_to_cut,
     remove_attachments,
     {"attachment", "attachments", "removed"}},
    {operation_id::backup,
     "backup",
     "Backup",
     "Backing up messages",
     false,
     operation_question::uncompressed_backup,
     backup_driver,
     {"file", "files", "backed up", " to "}},
    // Reads only, like scan; the window shows its figures in a window of their own.
    {operation_id::space,
     "space",
     "Space",
     "Measuring where the space goes",
     false,
     operation_question::none,
     space_folders,
     {"folder", "folders", "measured"}},
    // No page: the window checks a store in a dialog of its own.
    {operation_id::repair,
     "repair",
     nullptr,
     "Repairing folders",
     true,
     operation_question::none,
     repair_driver,
     {"folder", "folders", "repaired"}},
    // No page: a folder grows too large over years, and the command line's
    // limit says how far it is cut.
    {operation_id::split,
     "split",
     nullptr,
     "Splitting folders",
     true,
     operation_question::none,
     split_folders,
     {"folder", "folders", "split", " into ", true}},
};

}  // namespace

std::span<const operation_info> operations() { return table; }

const operation_info& operation(operation_id id) {
  for (const operation_info& op : table)
    if (op.id == id) return op;
  throw std::logic_error("an operation without a row in the operation table");
}

const operation_info* operation_named(const std::string& command) {
  for (const operation_info& op : table)
    if (command == op.command) return &op;
  return nullptr;
}

}  // namespace quorvane
