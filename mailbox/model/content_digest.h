#pragma once
// What a message is once the bytes that differ between copies of it are
// left out: its separator line, the X-Mozilla-* lines Thunderbird writes
// (and sometimes writes twice), the transport headers every delivery adds
// anew (Received, Delivered-To, X-Original-To, Return-Path, Status,
// X-Status, X-UID, Content-Length, Lines), the empty lines at its end and
// its line-end style. Two messages with equal content digests are copies of
// one message; the left-out headers are hashed per kind as well, so that a
// listing can say which of them differed. docs/same-content.md is the
// reference for users.
//
// 64 bytes a message: the duplicate search keeps one for each candidate.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/model/records.h"

namespace quorvane {

// The header kinds left out of the content, in the order listings name them.
enum class left_out_header : int {
  x_mozilla,
  received,
  delivered_to,
  x_original_to,
  return_path,
  status,
  x_status,
  x_uid,
  content_length,
  lines,
  count
};
constexpr int left_out_header_count = static_cast<int>(left_out_header::count);

// "X-Mozilla-*", "Received", ...: the name a listing shows for a kind.
const char* left_out_header_name(left_out_header kind);

struct content_digest {
  std::uint64_t content[2] = {0, 0};
  // Per kind, a hash of the kind's lines in their order (0: none).
  std::array<std::uint32_t, left_out_header_count> left_out{};
  std::uint64_t bytes = 0;  // of the message in its file, line ends as they are

  bool same_content(const content_digest& other) const {
    return content[0] == other.content[0] && content[1] == other.content[1];
  }
  // Whether the two copies differ in the lines of this kind.
  bool differs_in(const content_digest& other, left_out_header kind) const {
    return left_out[static_cast<int>(kind)] != other.left_out[static_cast<int>(kind)];
  }
};

struct message_text;

// Builds the digest of one message from its lines as a line reader gives
// them (without line ends), the separator line first. The content goes
// into XXH3's 128-bit hash as one stream of bytes, so that it does not
// matter in which pieces it comes: line by line from a second read of the
// file, or in runs of whole lines as the scan holds them.
class content_digest_builder {
 public:
  content_digest_builder();
  ~content_digest_builder();
  content_digest_builder(const content_digest_builder&) = delete;
  content_digest_builder& operator=(const content_digest_builder&) = delete;

  // Starts the next message; a builder serves any number of them.
  void reset();
  // A whole line; `more` is true when the line continues in add_piece()
  // calls (a line longer than the reader holds at once).
  void add_line(std::string_view line, bool more = false);
  void add_piece(std::string_view piece);
  void end_line();  // after the pieces of a line given with more = true
  // One message as the scanner holds it, every line whole; `end` is where
  // its last line end ends, counted like the lines' offsets. The body goes
  // to the hash in runs: lines ending in LF alone already are the content
  // as it is hashed, in place.
  void add_held(const message_text& held, std::size_t end);
  content_digest finish();
  void count_bytes(std::uint64_t n) { bytes_ += n; }

 private:
  struct hash_state;
  struct hash_state_free {
    void operator()(hash_state* s) const;
  };

  // Pieces as short as a line cost more in calls than in hashing: they are
  // gathered here and go to the hash a few kilobytes at a time.
  void content_bytes(std::string_view bytes) {
    if (bytes.size() <= sizeof(stage_) - staged_) {
      std::memcpy(stage_ + staged_, bytes.data(), bytes.size());
      staged_ += bytes.size();
    } else {
      content_bytes_apart(bytes);
    }
  }
  void content_bytes_apart(std::string_view bytes);
  void flush_stage();
  void start_line(std::string_view line);

  enum class where { separator, headers, body } where_ = where::separator;
  static constexpr int to_content = -1;
  static constexpr int nowhere = -2;
  // The kind of the header line being read, and where the bytes of the
  // current line go: a kind, to_content or nowhere.
  int header_kind_ = to_content;
  int target_ = nowhere;
  std::uint64_t empty_lines_ = 0;  // held back: trailing empty lines do not count
  std::unique_ptr<hash_state, hash_state_free> hash_;
  std::array<std::uint32_t, left_out_header_count> left_out_{};
  std::uint64_t bytes_ = 0;
  std::size_t staged_ = 0;
  char stage_[8192];
};

static_assert(sizeof(content_digest) == 64);

// The digests of `wanted` (messages of `folder`, in file order), read in one
// pass over the folder file; out[i] belongs to wanted[i]. False, with
// `error` naming the file and the system's reason, when it cannot be read.
bool digest_messages(file_system& fs, const mbox_folder& folder, const std::vector<const mbox_message*>& wanted,
                     std::vector<content_digest>& out, std::string& error);

}  // namespace quorvane
