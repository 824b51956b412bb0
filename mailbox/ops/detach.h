#pragma once
// Detaching attachments: before a folder is rewritten, each chosen
// attachment is decoded into a file under the chosen directory; the
// rewrite then puts, in its place, a part in the form Thunderbird itself
// writes when it detaches an attachment, so Thunderbird shows it as
// detached and opens the saved file from the message.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "mailbox/io/line_writer.h"
#include "mailbox/model/records.h"
#include "mailbox/ops/selection.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct saved_attachment {
  std::string path;  // the file written
  std::string url;   // its file:// URL
  std::uint64_t bytes = 0;
  std::vector<std::string> headers;  // the part's header block, as it stood
};

using saved_attachments = std::map<const message_part*, saved_attachment>;

// Reads the folder file once and saves every part for which `chosen` holds,
// walking messages and parts in the order the rewrite does, into
// <ctx.save_attachments_to>/<folder path>/<safe name>. A part whose saving
// fails is left out of the result, logged and counted in error_count: it
// stays in its message. A folder changed since its scan, or a read error,
// saves nothing.
saved_attachments save_attachments(run_context& ctx, mbox_folder& folder,
                                   const std::function<bool(const message_part&)>& chosen);

// Sets `undecodable` on the rows whose attachment would not be saved
// because its content does not decode cleanly, reading each folder file
// once. A folder that cannot be read is logged and its rows left as they are.
void check_decoding(run_context& ctx, std::vector<selection_row>& rows);

// Deletes the files of a folder whose rewrite did not complete: its
// attachments are still in their messages.
void discard_saved_attachments(run_context& ctx, const saved_attachments& saved);

// The part that takes a saved attachment's place (header block, empty line,
// note, the original header block, empty line), each line ending in CR LF.
void write_detached_part(run_context& ctx, line_writer& out, const message_part& part,
                         const saved_attachment& saved);

}  // namespace quorvane
