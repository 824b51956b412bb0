#pragma once
// Splitting a folder file that has grown too large (Thunderbird warns that
// a folder is full past 4 GiB, and older builds cut such a file when they
// compact it) into the folder and new folders beside it: "Inbox",
// "Inbox 2", "Inbox 3"..., cut only between messages and in file order, so
// that the first messages keep the folder's own name.
//
// The new folders are written under hidden names, forced to disk and
// renamed in before the folder's own file is rewritten through the safe
// rewrite; the kept original's journal entry names them first, so that a
// run killed at any instant is finished or taken back by the next one
// (interrupted_rewrites) and restore takes the whole split back
// (made_folders).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct split_piece {
  std::string name;  // the folder file's name: "Inbox", "Inbox 2"
  std::string path;  // the file
  line_no first_line = 1;
  line_no last_line = 0;          // of the last piece: everything to the end of the file
  std::size_t first_message = 0;  // index into the folder's messages
  std::size_t messages = 0;       // how many
  std::uint64_t bytes = 0;        // at most: each line counted with a two-byte end
  bool oversized = false;         // one message larger than the limit, on its own
};

struct split_plan {
  bool over_limit = false;          // the folder's file is larger than the limit
  std::vector<split_piece> pieces;  // the folder's own file first; one piece: nothing to cut
};

// Where a scanned folder would be cut so that no piece is over `max_size`
// bytes. The size of a piece is bounded by counting two bytes for every
// line end, so that no piece comes out over the limit whatever its line
// ends are, or become. The new pieces take the next names "<name> N" (N
// from 2) for which no folder file, index or subfolder directory exists.
split_plan plan_split(file_system& fs, const mbox_folder& folder, std::uint64_t max_size);

// Splits one scanned folder to ctx.split_max_size.
void split_folder(run_context& ctx, mbox_folder& folder);
// The operation's driver: the folder and, when recursive, those below it.
void split_folders(run_context& ctx, mbox_folder& folder, bool recursive);

}  // namespace quorvane
