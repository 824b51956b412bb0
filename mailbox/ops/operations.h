#pragma once
// Every operation on a folder, in one table: what the command line calls
// it, what the window's page and closing line say, whether it changes the
// store, what it asks the user and which driver does the work. Both front
// ends read their lists, their refusals and their texts from here, so an
// operation is added in one row.

#include <span>
#include <string>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

enum class operation_id {
  scan,
  cleanup_msf,
  cleanup_mozmsgs,
  undelete,
  compact,
  dedupe,
  strip_attachments,
  backup,
  repair,
  space,
  split
};

// The question a run asks before it changes anything, through
// run_context::choices; a run with a question needs a chooser.
enum class operation_question {
  none,
  messages_to_recover,  // chooser::select_messages_to_recover
  attachments_to_cut,   // chooser::select_attachments
  copies_to_keep,       // chooser::select_messages_to_keep
  uncompressed_backup,  // chooser::confirm_uncompressed_backup, only for a store too large to compress
};

// Works on `folder` and, when recursive, every folder below it. What a
// front end sets for one run (where attachments are saved, where the
// archive goes) travels in the context.
using operation_driver = void (*)(run_context& ctx, mbox_folder& folder, bool recursive);

// How the window's closing line says what a run did: "3 folders compacted".
struct outcome_phrase {
  const char* one;   // what the run counts, one: "folder"
  const char* many;  // and more: "folders"
  const char* done;  // what befell them: "compacted"
  // Put before what the run made (run_context::made): " to " an archive,
  // " into " recovered folder files; null: the run makes nothing to name.
  const char* made_joiner = nullptr;
  bool made_by_name = false;  // the file names only (they lie beside their folder), not whole paths
  // Put before the folders a run rewrote on the side, when it is not
  // itself a rewrite; null: nothing to add.
  const char* changed_note = nullptr;
};

struct operation_info {
  operation_id id;
  const char* command;    // the command line's name: "compact"
  const char* page;       // the window's page (its name in the page list): "Compact"; null: no page
  const char* run_title;  // the window's name for a run under way: "Compacting folders"
  bool changes_store;     // refused on a store that may only be read; locks it for itself
  operation_question question;
  operation_driver driver;
  outcome_phrase outcome;
};

// Every operation, in the order the window's Operations menu lists them.
std::span<const operation_info> operations();
const operation_info& operation(operation_id id);
// The operation the command line calls `command`; null when none.
const operation_info* operation_named(const std::string& command);

}  // namespace quorvane
