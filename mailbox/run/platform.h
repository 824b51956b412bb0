#pragma once
// What differs between platforms for the engine: where its data and
// temporary files live, and how paths are written. Where Thunderbird keeps
// its profile list is discovery/thunderbird_places.h; other platforms are a
// matter of these two file pairs.

#include <string>

#include "mailbox/io/line_writer.h"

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
// How rewrites end lines unless the user chose: Thunderbird on this
// platform keeps each message's bytes as they came (LF text beside its own
// CR LF lines), and the platform's mail tools expect LF, so every line keeps
// its own line end. Where Thunderbird writes CR LF throughout, this is
// `crlf`.
line_end_mode default_line_ends();
// Makes a path absolute and normal ("." and ".." resolved), without
// touching the file system and without changing letter case.
std::string absolute_path(const std::string& path);

}  // namespace quorvane::platform
