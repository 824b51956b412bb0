// prefs.js as Thunderbird writes it, and anything else in its place.

#include <cstddef>
#include <cstdint>
#include <string>

#include "discovery/prefs_file.h"
#include "fuzz/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The path must match the one given to tjsfile below: memory_file_system answers any other path
  // with ENOENT.
  quorvane::fuzzing::memory_file_system fs("/fuzz/prefs.js", data, size);
  const quorvane::tjsfile prefs("/fuzz/prefs.js", fs);
  (void)prefs.get_value("mail.server.server1.directory", "");
  (void)prefs.get_value("mail.accountmanager.localfoldersserver", "none");
  for (const std::string& line : prefs.lines) {
    const std::size_t quote = line.find('"');
    if (quote == std::string::npos) continue;
    std::string value;
    std::size_t end = 0;
    // Trap when decode_js_string succeeds but reports an end past the text from the quote on,
    // which is line.size() - quote bytes long; for the line a "x" that is 3.
    if (quorvane::decode_js_string(line.substr(quote), value, end) && end > line.size() - quote) __builtin_trap();
  }
  return 0;
}
