// The health check of a whole folder file: every finding it makes must lie
// inside the file, since repair cuts and rewrites by those extents.

#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file_system.h"
#include "mailbox/ops/health_check.h"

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
  return 0;
}
