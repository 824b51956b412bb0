#pragma once
// Names for attachments saved to disk. A file name taken from a message is
// whatever its sender wrote: it must never choose a directory, climb out of
// the target, carry control characters or bytes a file system refuses.

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// The longest file name we write, in bytes (file systems allow 255; the
// numbering " (12)" must still fit).
constexpr std::size_t max_saved_name = 200;

// The last path component of `name` with control characters, the bytes
// Windows-formatted disks refuse (<>:"|?*) and broken UTF-8 turned into
// '_', without leading blanks or trailing blanks and dots, cut to
// max_saved_name bytes keeping its extension; "attachment" when nothing
// is left.
std::string safe_file_name(std::string_view name);

// `safe` (a result of safe_file_name) numbered for the n-th clash:
// n = 0 gives it unchanged, n = 2 gives "name (2).ext"; still at most
// max_saved_name bytes.
std::string numbered_file_name(const std::string& safe, int n);

// "file://" and the absolute path, each byte other than letters, digits,
// "/" and -._~!$&'()*+,;=:@ written as %XX.
std::string file_url(std::string_view absolute_path);

}  // namespace quorvane
