#pragma once
// Writes test stores: a folder file or a small Local Folders tree of
// realistic mail, the same bytes for the same seed and options, with a
// manifest of what was written (per message its line range, deletion,
// Message-ID and attachments) for tests to check a scan against.
//
// Everything random comes from our own generator, not from <random>'s
// distributions, whose results differ between standard libraries.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane::store_maker {

enum class line_end { lf, crlf, cr };

struct options {
  std::uint64_t size = 10ull << 20;  // about this many bytes in all
  std::uint64_t seed = 1;
  line_end eol = line_end::crlf;
  double deleted_ratio = 0.1;  // share with the deleted flag in X-Mozilla-Status
  double dup_ratio = 0.05;     // share repeating an earlier message (half exact, half one line longer)
  double attach_ratio = 0.3;   // share of multipart/mixed messages with 1-3 attachments
  // Share of odd messages (no Message-ID, folded headers, attachment as the
  // whole message, inline part with a file name, empty part, Message-Id
  // spelling). Each folder file also gets, with ten times this chance, text
  // before its first separator and, again, no line end after its last line.
  double odd_ratio = 0.01;
  bool tree = false;  // a Local Folders tree instead of one folder file
};

struct attachment_entry {
  std::int64_t content_start = 0;  // lines of its encoded content, in the folder file
  std::int64_t content_end = 0;
  std::uint64_t size = 0;  // decoded bytes
  std::string name;        // decoded, UTF-8
};

struct message_entry {
  int index = 0;             // 1-based within the folder
  std::int64_t start = 0;    // first line (the separator), 1-based
  std::int64_t end = 0;      // last line, before the next separator
  std::uint64_t offset = 0;  // byte offset of the separator
  std::uint64_t bytes = 0;
  bool deleted = false;
  std::string status;                         // X-Mozilla-Status value, empty without one
  std::string message_id;                     // as a reader unfolds it, empty without one
  std::string kind;                           // plain, alternative, mixed, nested, top-attachment, inline-name
  std::string odd;                            // empty, or the oddity
  std::string dup_of;                         // "folder:index" of the original, empty if none
  std::vector<attachment_entry> attachments;  // in the order they appear
};

struct folder_entry {
  std::string path;  // relative to the output; the file name for one folder file
  std::uint64_t bytes = 0;
  std::int64_t lines = 0;
  std::int64_t preamble_lines = 0;  // lines before the first separator
  bool final_line_end = true;
  std::vector<message_entry> messages;
};

// Where make-store --damage put its fault (see damage.h).
struct damage_entry {
  std::string kind;
  std::string file;          // relative to the store: the tree, or the directory of a single folder file
  std::int64_t line = 0;     // 1-based; 0 when the fault has no line
  std::uint64_t offset = 0;  // byte offset in the file after the damage
  std::uint64_t length = 0;  // bytes of the fault, where it has an extent
};

struct manifest {
  std::vector<folder_entry> folders;
  std::vector<damage_entry> damage;

  std::uint64_t messages() const;
  std::uint64_t deleted() const;
  std::uint64_t attachments() const;
};

// Writes the store at `output` (a file, or with options.tree a directory
// that is created) and returns what it holds. Throws std::runtime_error
// naming the file and the system's reason when a write fails.
manifest make_store(const options& options, const std::string& output);

// The manifest as text, one record per line, fields separated by tabs:
//   folder     PATH BYTES LINES PREAMBLE_LINES FINAL_LINE_END
//   message    INDEX START END OFFSET BYTES DELETED STATUS MESSAGE_ID KIND ODD DUP_OF
//   attachment CONTENT_START CONTENT_END SIZE NAME
//   damage     KIND LINE OFFSET LENGTH FILE
// Empty text fields are written as "-"; NAME is last and may hold blanks.
void write_manifest(const manifest& m, std::ostream& out);
// Reads what write_manifest wrote; throws std::runtime_error on a bad line.
manifest read_manifest(std::istream& in);

// "10M", "1G", "500K", "1234": bytes (binary units); false if malformed.
bool parse_size(const std::string& text, std::uint64_t& bytes);

}  // namespace quorvane::store_maker
