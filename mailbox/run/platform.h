#pragma once
// What differs between platforms for the engine: where its data and
// temporary files live, and how paths are written. Where Thunderbird keeps
// its profile list is discovery/thunderbird_places.h; other platforms are a
// matter of these two file pairs.

#include <string>

namespace quorvane::platform {

// The directory separator of this platform's paths.
constexpr char separator = '/';

std::string home_dir();
// Quorvane's own data directory (the demo store lives there), no trailing '/'.
std::string data_dir();
// The temporary-files directory, ending with a separator: $TMPDIR when set,
// else /var/tmp/, which survives a reboot (moved-aside copies are the user's
// backups).
std::string temp_dir();
// Makes a path absolute and normal ("." and ".." resolved), without
// touching the file system and without changing letter case.
std::string absolute_path(const std::string& path);

}  // namespace quorvane::platform
