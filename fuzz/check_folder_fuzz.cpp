// The health check of a whole folder file: every finding it makes must lie
// inside the file, since repair cuts and rewrites by those extents; a
// glued separator is a "From " at its offset, its column within its line.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/memory_file_system.h"
#include "mailbox/checks/health_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::fuzzing::memory_file_system fs("/fuzz/Inbox", data, size);
  quorvane::check_options options;
  quorvane::check_result result;
  try {
    quorvane::check_folder_file(fs, "/fuzz/Inbox", "Inbox", options, result);
  } catch (const std::exception&) {
    return 0;  // a read error is reported, not a fault
  }
  for (const quorvane::finding& f : result.findings)
    if (f.offset > size || f.length > size - f.offset) __builtin_trap();
  for (const quorvane::finding& f : result.findings) {
    if (f.kind != quorvane::finding_kind::glued_separator) continue;
    if (f.offset + 5 > size || std::memcmp(data + f.offset, "From ", 5) != 0 || f.column > f.offset) __builtin_trap();
    // The line holding it starts `column` bytes before it.
    const std::uint64_t line_start = f.offset - f.column;
    if (line_start > 0 && data[line_start - 1] != '\n') __builtin_trap();
    if (std::memchr(data + line_start, '\n', f.column) != nullptr) __builtin_trap();
  }
  return 0;
}
