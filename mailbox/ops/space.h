#pragma once
// Where a store's space goes: per folder and in total, the bytes of live
// messages, of messages marked deleted, of duplicate copies, of attachments
// (by kind, by year and by size), of kept originals and of index and search
// data, with what compact, dedupe, strip-attachments and discard would free.
//
// Everything comes from the records the scan builds, so a folder file is
// read once, and nothing is written: not the store, not the journal.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// Attachment families, by MIME type and, for a type that says nothing
// (application/octet-stream), by the file name's extension.
enum class attachment_kind { images, pdf, office, archives, media, other };
constexpr std::size_t attachment_kind_count = 6;
// "images", "pdf", "office", "archives", "audio-video", "other".
const char* attachment_kind_name(attachment_kind kind);
attachment_kind kind_of_attachment(std::string_view content_type, std::string_view file_name);

// The --min-size values the report sizes strip-attachments for: 100 KiB, 1 MiB, 10 MiB.
constexpr std::array<std::int64_t, 3> space_bands = {std::int64_t{100} << 10, std::int64_t{1} << 20,
                                                     std::int64_t{10} << 20};
// "100K", "1M", "10M": as --min-size takes them.
std::string band_name(std::size_t band);

struct space_figures {
  std::int64_t file_bytes = 0;  // the folder files as scanned
  std::int64_t messages = 0;    // not marked deleted
  std::int64_t live_bytes = 0;
  std::int64_t deleted_messages = 0;  // marked deleted with a status line: what compact drops
  std::int64_t deleted_bytes = 0;     // what compact frees
  std::int64_t duplicate_messages = 0;
  std::int64_t duplicate_bytes = 0;  // what dedupe marks deleted, freed by the compaction after it
  std::int64_t attachments = 0;      // of live messages, as strip-attachments offers them
  std::int64_t attachment_bytes = 0;
  std::array<std::int64_t, attachment_kind_count> kind_bytes{};
  std::map<int, std::int64_t> year_bytes;  // by the message's year; 0: no readable Date
  // Per space_bands entry: the attachments --min-size of that band takes,
  // their bytes, and what cutting them frees (their bytes less the notes).
  std::array<std::int64_t, space_bands.size()> band_attachments{};
  std::array<std::int64_t, space_bands.size()> band_bytes{};
  std::array<std::int64_t, space_bands.size()> band_frees{};
  std::int64_t kept_originals = 0;  // offered by `originals`
  std::int64_t kept_bytes = 0;      // what discard frees
  std::int64_t index_bytes = 0;     // .msf
  std::int64_t search_bytes = 0;    // .mozmsgs

  void add(const space_figures& other);
};

// One of the largest messages or attachments.
struct space_item {
  std::string folder;  // "Local Folders/Inbox"
  std::string date;
  std::string from;
  std::string subject;
  std::string name;  // attachments only
  std::int64_t bytes = 0;
  const mbox_folder* where = nullptr;  // not owned; valid while the tree is
};

struct space_folder {
  mbox_folder* folder = nullptr;  // not owned
  space_figures figures;
};

struct space_report {
  static constexpr std::size_t top = 20;
  std::vector<space_folder> folders;  // walk order: the folder, then those below it
  space_figures total;
  std::vector<space_item> largest_messages;  // largest first, at most `top`
  std::vector<space_item> largest_attachments;
  bool complete = false;  // every folder was scanned to its end
};

// The bytes a message's lines take in its folder file, line ends included.
// The records count each line end as two bytes; `eol_width` is the folder's
// (see line_end_width).
std::int64_t message_bytes(const mbox_message& message, double eol_width);
// The average bytes of a line end in the folder's file (1 for LF, 2 for CR
// LF), from the file's size and what the scan summed of its lines.
double line_end_width(const mbox_folder& folder);

// The report on `folder` (and, when recursive, those below it) from the
// records of their last scan. The context's app_title and line ends size
// strip's notes as the rewrite would write them.
space_report measure_space(run_context& ctx, mbox_folder& folder, bool recursive);

// The operation: scans, then measures into `*ctx.space` when a front end
// asked for the figures, and logs the total.
void space_folders(run_context& ctx, mbox_folder& folder, bool recursive);

}  // namespace quorvane
