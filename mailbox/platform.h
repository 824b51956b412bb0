#pragma once
// Everything that differs between platforms: where data, temporary files
// and Thunderbird's profile list live, and how paths are written. Other
// platforms are a matter of this file pair.

#include <string>
#include <vector>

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
// The user's application-data directory as the locator logs it, ending with
// a separator ($HOME/ here).
std::string app_data_dir();
// Where Thunderbird's profiles.ini may be, in the order to try.
std::vector<std::string> profiles_ini_candidates();
// Makes a path absolute and normal ("." and ".." resolved), without
// touching the file system and without changing letter case.
std::string absolute_path(const std::string& path);

}  // namespace quorvane::platform
