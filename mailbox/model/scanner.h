#pragma once
// Reads one folder file into message and part records: cuts the lines into
// messages at "From " separator lines, takes the header values, and cuts
// each message into MIME parts with their line ranges and attachment names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/io/heap_pages.h"
#include "mailbox/io/line_reader.h"
#include "mailbox/model/content_digest.h"
#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

struct scan_buffers;

// Replaces the folder's messages, deleted list and linecount. A folder
// without a file, or whose file cannot be opened, is left as it was. A
// read error propagates as io_error after the file has been closed.
// Reports the per-folder statistics (deleted lines, summary line); a file
// that is there but cannot be read is a failure of the run.
void scan_folder(run_context& ctx, mbox_folder& folder);

// A header field line as Thunderbird's boundary test sees one: a name of
// printable ASCII other than ':' (none at all passes too) followed by ':'.
// A line that ends before anything else is seen counts only at the end of
// the file (`ended`: no line end follows), where Thunderbird gives the
// benefit of the doubt; of a line held only as its start (`cut`) nothing
// more is known.
bool looks_like_header(std::string_view line, bool ended, bool cut);
// The same with buffers that outlive the folder: a run over many folders
// makes them once, so a small folder costs little more than its opening.
void scan_folder(run_context& ctx, mbox_folder& folder, scan_buffers& buffers);
// The scan itself: reports to `log` (its lines, its pump, its cancel flag)
// and reads through the buffers' file layer. Returns the line that says a
// file that is there could not be read, for the caller to report as it
// counts failures; empty when it was read or nothing was there.
std::string scan_folder(reporter& log, mbox_folder& folder, scan_buffers& buffers);

// One message's lines as the scanner holds them: in order in one block of
// text, separated only by their line ends (as the line reader keeps a
// message in place). What the part walk needs per line is gathered while
// each line is read, so the message is not read a second time for it.
struct message_text {
  // A line's length is where the next one's sum starts, less its own.
  struct line {
    std::size_t offset;   // from the start of the block
    std::int64_t before;  // summed length of the earlier lines
  };
  const char* text = nullptr;
  // The most of a line the text holds: a longer line is held as its start,
  // followed by its line end, and counts with its whole length.
  std::size_t max_held = static_cast<std::size_t>(-1);
  std::vector<line> lines;
  std::int64_t total = 0;        // summed length of all lines
  std::vector<line_no> c_lines;  // lines beginning with "c" or "C", 1-based
  // Some line is held only as its start (or may be): the text is not the
  // whole message.
  bool has_cut = false;

  void clear() {
    lines.clear();
    c_lines.clear();
    total = 0;
    has_cut = false;
  }
  void add(std::size_t offset, std::string_view l) {
    lines.push_back({offset, total});
    total += static_cast<std::int64_t>(l.size());
    // Only such lines can be Content-Type or Content-Disposition.
    if (!l.empty() && (l.front() | 0x20) == 'c') c_lines.push_back(static_cast<line_no>(lines.size()));
  }
  // A line held only as its start, which begins with `first`.
  void add_cut(std::size_t offset, char first, std::uint64_t whole_length) {
    lines.push_back({offset, total});
    total += static_cast<std::int64_t>(whole_length);
    if ((first | 0x20) == 'c') c_lines.push_back(static_cast<line_no>(lines.size()));
  }
  // Summed length of the lines up to and including index i (0-based).
  std::int64_t through(std::size_t i) const { return i + 1 < lines.size() ? lines[i + 1].before : total; }
  std::size_t length(std::size_t i) const { return static_cast<std::size_t>(through(i) - lines[i].before); }
  std::string_view at(std::size_t i) const {
    const std::size_t n = length(i);
    return std::string_view(text + lines[i].offset, n < max_held ? n : max_held);
  }
};

// What a scan keeps from one folder to the next: the reader with its
// buffer, the list of the held message's lines, and the heap's advice.
// With `content_digests` set, each message gets its content digest while
// its bytes are at hand, for a run that compares messages by content.
struct scan_buffers {
  explicit scan_buffers(file_system& f);
  file_system& fs;
  line_reader reader;
  message_text held;
  heap_pages heap;
  bool content_digests = false;
  content_digest_builder digest;
};

// Fills the header fields, counts, parts and attachments of one message
// from its lines (the first being its separator line) and converts the
// part line numbers to folder-file numbers.
void parse_message(reporter& log, mbox_message& message, const message_text& lines);

}  // namespace quorvane
