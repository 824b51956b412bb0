#pragma once
// A small ZIP writer: entries are added from disk under a stored name and
// deflated one after another into a new archive, with an event at the
// start of each file, progress within it and its ratio at the end. Files
// are streamed in blocks that are deflated (libdeflate) on every core while
// the caller's thread reads the next blocks and writes the finished ones
// (the events come on the caller's thread); minizip writes the container.
// Every file operation goes through the file_system layer.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mailbox/io/file_system.h"

namespace quorvane {

class zip_writer {
 public:
  zip_writer(file_system& fs, std::string archive_name);
  zip_writer(const zip_writer&) = delete;
  zip_writer& operator=(const zip_writer&) = delete;
  ~zip_writer();

  const std::string& archive_name() const { return archive_name_; }
  // Another name for the next write_all(), when the first was taken.
  void set_archive_name(std::string name) { archive_name_ = std::move(name); }
  // The archive's comment (at most 65535 bytes), written with its directory.
  void set_comment(std::string comment) { comment_ = std::move(comment); }

  // Queues a regular file that can be opened for reading, under `stored_name`
  // ("/" between directories). False (errno set) when it cannot be read.
  bool add_entry(const std::string& disk_file, const std::string& stored_name);
  size_t entry_count() const { return entries_.size(); }

  // zlib's levels 1..9.
  void set_compression_level(int level) { level_ = level; }

  // Percent of the current file written, 0 at its start and 100 at its end.
  std::function<void(int percent)> on_progress;
  std::function<void(const std::string& stored_name)> on_start_file;
  // (uncompressed - compressed) * 100 / uncompressed, cut to a whole number; 0 for an empty file.
  std::function<void(int ratio)> on_end_file;

  // Creates the archive (readable by its owner only) and writes every entry
  // and the directory. The archive is a new file: anything already at its
  // name (a link included) is left alone and the write fails, name_taken()
  // then true. False when stopped or on a failure; error() then names the
  // file and the reason. A partly written archive is left for the caller
  // to delete.
  bool write_all();
  bool name_taken() const { return name_taken_; }
  // Whether the last write_all() created the archive file (and so whether
  // anything is there for the caller to delete after a failure).
  bool created() const { return created_; }

  // Asked from inside an event: no further block or entry is compressed,
  // and the archive is left unfinished.
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  const std::string& error() const { return error_; }

  // Bytes the archive took on disk after a write_all().
  std::uint64_t archive_size() const { return written_; }

 private:
  struct entry {
    std::string disk_file;
    std::string stored_name;
  };

  file_system& fs_;
  std::string archive_name_;
  std::vector<entry> entries_;
  int level_ = 6;
  bool stopped_ = false;
  bool name_taken_ = false;
  bool created_ = false;
  std::string comment_;
  std::string error_;
  std::uint64_t written_ = 0;
};

}  // namespace quorvane
