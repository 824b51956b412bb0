#pragma once
// Reads one folder file into message and part records: cuts the lines into
// messages at "From " separator lines, takes the header values, and cuts
// each message into MIME parts with their line ranges and attachment names.

#include <string_view>
#include <vector>

#include "mailbox/records.h"
#include "mailbox/run_context.h"

namespace quorvane {

// Replaces the folder's messages, deleted list and linecount. A folder
// without a file, or whose file cannot be opened, is left as it was. A
// read error propagates as io_error after the file has been closed.
// Reports the per-folder statistics (deleted lines, summary line).
void scan_folder(run_context& ctx, tmboxfolder& folder);

// Fills the header fields, counts, parts and attachments of one message
// from its lines (the first being its separator line) and converts the
// part line numbers to folder-file numbers.
void parse_message(run_context& ctx, tmboxmessage& message, const std::vector<std::string_view>& lines);

}  // namespace quorvane
