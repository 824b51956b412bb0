#pragma once
// Checks a store's health without changing anything: reads each folder
// file once, front to back, and reports what makes Thunderbird refuse a
// folder, show garbage or lose messages (errors), what a rewrite or another
// mbox reader would get wrong (warnings), and what is worth knowing
// (notes); then compares each valid index with the file, and looks for the
// files interrupted runs leave behind.
//
// A finding carries a kind with a stable id and the byte extent it is
// about, so that a repair can act on the same detection it reports.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"
#include "mailbox/model/msf_index.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

enum class finding_severity { error, warning, note };

enum class finding_kind {
  first_line_not_from,  // the file does not start with a "From " line
  nul_run,              // a run of NUL bytes
  not_mail,             // a folder file that holds no mail at all (an image, an archive, text without headers)
  glued_separator,      // a "From " separator that does not start its line: the message is glued onto the one before
  index_offset,         // an index entry where no message starts
  index_extent,         // an index entry whose message runs into the next one
  lone_cr,              // CR bytes not followed by LF
  mixed_line_ends,      // lines ending in CR LF and lines in LF alone
  header_not_ended,     // a header block that no empty line ends
  no_header_fields,     // a message without a single header field
  duplicate_status,     // X-Mozilla-Status more than once in one header block
  bad_status,           // an X-Mozilla-Status value that is not 4 hex digits
  no_final_line_end,    // the last line has no line end
  body_from_line,       // a body line beginning "From " that Thunderbird keeps in the body
  bare_separator,       // a separator line without sender and date
  large_folder,         // a folder file over 4 GiB
  index_missing,
  index_damaged,
  index_stale,
  index_only_state,     // messages the index no longer lists (deleted in Thunderbird, not compacted)
  thunderbird_temp,     // nstmp* or a compaction's temporary files
  restore_leftover,     // our own hidden files of an interrupted restore
  interrupted_rewrite,  // what a rewrite that did not finish left: its hidden file, a kept original
  old_originals,        // kept originals older than the age given
  empty_sbd,            // a subfolder directory with nothing in it
  orphan_msf,           // an index without its folder file
  more_findings,        // further findings of one kind in one folder, counted only
};

// The stable id of a kind ("nul-run"), as --json and make-store --damage write it.
const char* finding_kind_id(finding_kind kind);
// "error", "warning", "note".
const char* finding_severity_name(finding_severity severity);
// Every kind, in declaration order.
const std::vector<finding_kind>& all_finding_kinds();

struct finding {
  finding_kind kind = finding_kind::first_line_not_from;
  finding_severity severity = finding_severity::note;
  std::string folder;        // the folder's path in the store ("Inbox/Work", "" for the root)
  std::string file;          // the file the finding is about
  std::int64_t line = 0;     // 1-based; 0 when it is about the whole file
  std::uint64_t offset = 0;  // byte offset of what it is about
  std::uint64_t length = 0;  // bytes it covers (a NUL run's extent); 0 for a position
  std::uint64_t count = 1;   // occurrences it stands for (lone CRs, lines, messages, files)
  std::string text;          // one line of plain text; control bytes blanked
  std::string action;        // what to do about it
  // Only for a glued separator, for the repair: the bytes of its line
  // before it, and whether it stands in a header block (where Thunderbird
  // would take it for a header line even at the start of a line).
  std::uint64_t column = 0;
  bool in_header_block = false;
};

struct check_options {
  std::uint64_t large_folder = std::uint64_t{4} << 30;
  // How far a file without a "From " line is read before it is judged
  // mail or not (a header field there, and few control bytes).
  std::uint64_t mail_sniff = 64 << 10;
  // Findings of one kind per folder before the rest are only counted: a
  // file peppered with NUL runs must not give a million lines.
  std::size_t max_per_kind = 100;
  std::time_t kept_original_age = 30 * 24 * 3600;
  // How far an index's recorded date may lie from its folder file's time
  // (the profile's mail.db_timestamp_leeway); check_folders takes the run's.
  std::int32_t index_leeway = default_index_leeway;
};

struct check_result {
  std::vector<finding> findings;  // per folder in walk order, then leftovers
  int folders = 0;                // folder files checked
  std::uint64_t bytes = 0;        // bytes read from them
  bool complete = true;           // false when the check was stopped before its end
  int count(finding_severity severity) const;
};

// Checks one folder file and its index; `folder` labels the findings.
// `keep_going`, when given, is asked every few hundred lines; false stops
// the check of this file (result.complete becomes false). Throws io_error
// when the file cannot be opened or read.
void check_folder_file(file_system& fs, const std::string& path, const std::string& folder,
                       const check_options& options, check_result& result,
                       const std::function<bool()>& keep_going = {});

// Files left beside the folders in `directory` (one level): Thunderbird's
// temporary files, our restore leftovers, empty .sbd directories, indexes
// without a folder file. `folder` labels the findings.
void check_leftovers(file_system& fs, const std::string& directory, const std::string& folder,
                     const check_options& options, check_result& result);

// The driver: the folder and, when recursive, those below it; the
// directories they lie in; the store's kept originals of these folders
// older than the age given. A folder that cannot be read is logged
// ("Cannot read ...") and counted in ctx.error_count; the others are still
// checked. Moves the progress bars; a cancel stops before the next folder.
check_result check_folders(run_context& ctx, mbox_folder& folder, bool recursive, const check_options& options = {});

// The folder's path in the store as the findings name it: "Inbox/Work".
std::string folder_label(const mbox_folder& folder);

}  // namespace quorvane
