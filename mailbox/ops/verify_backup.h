#pragma once
// Checks a ZIP archive made by backup_to_zip against the store it was made
// of: every entry is read to its end so that its CRC is checked, and each
// entry is compared byte for byte with the folder file it was made from.
// For a folder whose file changed since, the messages added and removed
// since the backup are listed by Message-ID and a digest of their text.
// Both the archive and the folder files are streamed: nothing is held
// whole in memory.

#include <cstdint>
#include <string>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct verify_summary {
  int identical = 0;         // folders whose file is byte for byte the archived one
  int changed = 0;           // folders changed since the backup (new mail, flags, a compaction)
  int damaged = 0;           // entries that could not be read back (CRC, compressed data, headers)
  int missing_in_store = 0;  // entries whose folder file is gone
  int missing_in_archive = 0;
  bool unreadable_archive = false;  // the archive could not be opened as a ZIP at all
  bool stopped = false;             // cancelled, or a folder file could not be read

  // What a user must act on: the backup cannot restore what it should.
  bool failed() const { return unreadable_archive || damaged > 0 || missing_in_store > 0 || missing_in_archive > 0; }
};

// `folder` and `recursive` name the folders as the backup chose them: the
// archive's entry names are the folder files' paths below the directory of
// `folder`'s own file, as backup_to_zip stores them. Adds every damaged
// entry and every missing folder to ctx.error_count; a folder that merely
// changed is no error. A read error of a folder file is logged and counted.
verify_summary verify_backup(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& archive);

// Right after backup_to_zip with the same folders: verifies the archive it
// made, when it made one without errors and was not cancelled. A backup
// with errors and an uncompressed copy are not read back, and the log says so.
void verify_new_backup(run_context& ctx, mbox_folder& folder, bool recursive);

}  // namespace quorvane
