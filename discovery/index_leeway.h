#pragma once
// The profile's mail.db_timestamp_leeway: how far a folder file's time may
// be from the date its index recorded for Thunderbird to keep the index.
// The engine trusts an index exactly when Thunderbird would, so the front
// ends read the profile's value and hand it to the run.

#include <cstdint>
#include <string>

#include "mailbox/io/file_system.h"

namespace quorvane {

// The value prefs.js in `profile_dir` sets (a whole number of seconds), or
// Thunderbird's default (default_index_leeway) when the profile is not
// known, its prefs.js cannot be read or does not set a number there.
std::int32_t index_leeway_of(const std::string& profile_dir, file_system& fs = file_system::real());

}  // namespace quorvane
