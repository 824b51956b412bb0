#pragma once
// Texts the window shows about folders.

#include <cstdint>
#include <string>

#include "mailbox/model/records.h"

namespace quorvane {

// "" for one, "s" otherwise.
std::string plural_suffix(long long count);
// A size as the window shows it: binary units, 1 KiB = 1024 bytes, one
// decimal below ten ("1 byte", "900 bytes", "1.5 KiB", "12 MiB", "3.2 GiB").
// The log keeps the engine's own format.
std::string display_size(std::uint64_t bytes);
// "[Inbox] and 1 subfolder" / "[Inbox]".
std::string folder_text(const mbox_folder& folder, bool recursive);

}  // namespace quorvane
