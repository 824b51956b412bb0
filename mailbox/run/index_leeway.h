#pragma once
// How far, in seconds, a folder file's modification time may be from the
// date its index recorded for Thunderbird to still trust the index
// (its preference mail.db_timestamp_leeway): an hour and a bit, so that a
// daylight-saving change or a FAT, exFAT or NTFS drive's coarser clock does
// not cost the index. A run carries the profile's own value.

#include <cstdint>

namespace quorvane {

inline constexpr std::int32_t default_index_leeway = 4000;

}  // namespace quorvane
