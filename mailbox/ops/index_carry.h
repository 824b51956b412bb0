#pragma once
// Thunderbird keeps a message's state in the folder's index and, where it
// has a line to patch, in the message's X-Mozilla-Status, X-Mozilla-Status2
// and X-Mozilla-Keys headers. What only the index holds (the flags of a
// message that has no such headers, tags beyond the 80 characters of
// X-Mozilla-Keys, messages deleted or moved away) would be lost with the
// index. Before an index is deleted, that state is carried into the folder
// file, written as Thunderbird's own compaction writes it.

#include <string>
#include <vector>

#include "mailbox/model/msf_index.h"
#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct carry_plan {
  index_check check;
  bool matches = false;  // a valid index that describes the scanned file
  int flags = 0;         // messages whose flags the file does not hold
  int tags = 0;          // tags added or removed
  int deletions = 0;     // messages the index no longer lists
  // Per message of the folder, in file order: the header lines it gets.
  struct headers {
    std::string status, status2, keys;
  };
  std::vector<headers> messages;

  bool needed() const { return matches && flags + tags + deletions > 0; }
};

// "Carried 4 flags, 12 tags and 4 deletions from the index into [Foreign]".
std::string carried_line(const carry_plan& plan, const mbox_folder& folder);

// Compares the folder's index with its scanned file; reads the file's
// header lines. Logs a damaged or stale index ("index of [X] does not match
// its folder; not used"). Throws io_error when the folder cannot be read.
carry_plan plan_index_carry(run_context& ctx, mbox_folder& folder);
// The same with the index already read and checked.
carry_plan plan_index_carry(run_context& ctx, mbox_folder& folder, index_check check);

// "Would carry 4 flags, ..." for dry runs and listings.
std::string would_carry_line(const carry_plan& plan, const mbox_folder& folder);

// Whether a current index certainly holds nothing its folder file does not,
// found without reading the whole file: its messages cover the file end to
// end and each one's header block, read where the index says it starts,
// already holds its flags and tags. False also when it cannot tell; the
// full comparison then decides. `messages`, when given, gets how many
// messages the file holds as seen so (listed ones and those between).
bool index_adds_nothing(file_system& fs, const std::string& folder_path, const msf_index& index,
                        std::size_t* messages = nullptr);

// Rewrites the folder through folder_rewrite with the plan's headers (the
// original kept as the backup mode says; the index deleted afterwards) and
// logs what was carried. True when the new file is in place.
bool carry_index_state(run_context& ctx, mbox_folder& folder, const carry_plan& plan);

// For the operations that rewrite a scanned folder and so delete its index:
// carries the index's state first and scans the folder again, keeping which
// messages and parts were chosen (a carry changes only header lines, never
// where messages or parts begin).
void carry_before_rewrite(run_context& ctx, mbox_folder& folder);

// What `scan` says about a folder's index, at level 1.
void log_index_state(run_context& ctx, mbox_folder& folder);

}  // namespace quorvane
