#pragma once
// Texts the window shows about folders.

#include <string>

#include "mailbox/model/records.h"

namespace quorvane {

// "" for one, "s" otherwise.
std::string plural_suffix(long long count);
// "[Inbox] and 1 subfolder" / "[Inbox]".
std::string folder_text(const tmboxfolder& folder, bool recursive);

}  // namespace quorvane
