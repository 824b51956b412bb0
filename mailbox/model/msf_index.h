#pragma once
// What Thunderbird's index of a local folder (the ".msf" file beside it)
// says: per message, where it starts in the folder file and the state
// Thunderbird keeps for it (flags, tags); and which folder file it
// describes (its size and modification time when the index was written).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/run/index_leeway.h"

namespace quorvane {

// Message flags as the index holds them (the low 16 bits go into
// X-Mozilla-Status, the high 16 into X-Mozilla-Status2).
inline constexpr std::uint32_t msg_flag_read = 0x1;
inline constexpr std::uint32_t msg_flag_replied = 0x2;
inline constexpr std::uint32_t msg_flag_marked = 0x4;
inline constexpr std::uint32_t msg_flag_expunged = 0x8;
// Set only while the message list is shown (a collapsed thread).
inline constexpr std::uint32_t msg_flag_elided = 0x20;
// "Arrived since the folder was last looked at": Thunderbird clears it
// itself, and it is not state a folder file should keep.
inline constexpr std::uint32_t msg_flag_new = 0x10000;
// Bits Thunderbird works out from the message itself whenever it reads it
// into an index (nsParseMailMessageState::FinalizeHeaders): the subject
// starts "Re:", a multipart/mixed Content-Type, a Disposition-Notification-To
// header; and one it always clears for a local folder.
inline constexpr std::uint32_t msg_flag_has_re = 0x10;
inline constexpr std::uint32_t msg_flag_offline = 0x80;
inline constexpr std::uint32_t msg_flag_mdn_report_needed = 0x400000;
inline constexpr std::uint32_t msg_flag_mdn_report_sent = 0x800000;
inline constexpr std::uint32_t msg_flag_attachment = 0x10000000;
// A priority in X-Mozilla-Status. Thunderbird takes it out of the flags as
// it reads the line and keeps it in a column of its own, so the index's
// flags never hold it.
inline constexpr std::uint32_t msg_flag_priorities = 0xe000;

struct msf_message {
  std::uint64_t key = 0;     // the row's id: Thunderbird's message key
  std::uint64_t offset = 0;  // of its "From " line in the folder file
  std::uint64_t size = 0;    // its bytes after the "From " line, as Thunderbird counted them
  std::string message_id;    // as stored, without angle brackets
  std::uint32_t flags = 0;
  std::string keywords;        // tags, separated by blanks
  bool grow_keywords = false;  // the tags did not fit the file's X-Mozilla-Keys
};

struct msf_index {
  std::vector<msf_message> messages;  // in the order of the index's message table
  std::uint64_t folder_size = 0;      // of the folder file the index describes
  std::uint32_t folder_date = 0;      // its modification time, seconds since 1970
};

// Reads an index from its text. False with `error` saying what is wrong:
// not Mork, damaged, or without the tables and values every index has.
bool parse_msf_index(std::string_view text, msf_index& out, std::string& error);

enum class index_state { missing, damaged, stale, valid };

struct index_check {
  index_state state = index_state::missing;
  std::string reason;  // for damaged and stale: what is wrong
  // For missing: there is an index file, of 0 bytes (as good as none for
  // reading it, but worth naming).
  bool empty_file = false;
  msf_index index;  // read (for stale and valid)
};

// Whether an index that recorded `folder_date` and `folder_size` is current
// for a file of `size` bytes modified at `mtime_seconds`, as Thunderbird
// decides it: the sizes equal and, for a file that is not empty, the times
// equal (leeway 0) or at most `leeway` seconds apart, compared as 32-bit
// seconds the way Thunderbird stores them.
bool index_is_current(std::uint64_t folder_size, std::uint32_t folder_date, std::uint64_t size,
                      std::int64_t mtime_seconds, std::int32_t leeway);

// Reads `folder_path`.msf and checks it against the folder file with
// index_is_current().
index_check check_index(file_system& fs, const std::string& folder_path, std::int32_t leeway = default_index_leeway);

}  // namespace quorvane
