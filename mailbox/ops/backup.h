#pragma once
// Backs the folders' mbox files up into one time-stamped ZIP archive, or,
// when they are too large for it, into an uncompressed copy.

#include <cstdint>
#include <string>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// The most the folder files may sum to for the archive; larger sets are
// offered as an uncompressed copy instead.
constexpr std::uint64_t zip_size_limit = 2147483647;  // 2^31 - 1

inline bool fits_in_archive(std::uint64_t total, std::uint64_t limit = zip_size_limit) { return total <= limit; }

struct backup_options {
  std::uint64_t size_limit = zip_size_limit;  // tests lower it instead of writing 2 GiB
  int compression_level = 6;
};

// An empty destination puts the backup beside the folder's own file.
void backup_to_zip(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& destination);
void backup_to_zip(run_context& ctx, mbox_folder& folder, bool recursive, const std::string& destination,
                   const backup_options& options);

}  // namespace quorvane
