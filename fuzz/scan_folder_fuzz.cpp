// The folder scan of a whole file: message cutting, header fields, the
// MIME part walk and the debug dump of every part.

#include <cstddef>
#include <cstdint>

#include "fuzz/memory_file_system.h"
#include "mailbox/model/scanner.h"

namespace {

class quiet_reporter : public quorvane::reporter {
 public:
  // Level 2 formats every part line, so that is exercised too.
  quiet_reporter() : reporter(2) { set_progress_state(quorvane::PROGRESS_RUNNING); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quorvane::fuzzing::memory_file_system fs("/fuzz/Inbox", data, size);
  quiet_reporter log;
  quorvane::run_context ctx(log, fs);
  quorvane::mbox_folder folder(nullptr, "Inbox", "/fuzz/Inbox");
  folder.exists = true;  // the record looks at the real disk
  quorvane::scan_folder(ctx, folder);
  for (const auto& m : folder.messages) {
    if (m->start_line > m->endline + 1) __builtin_trap();
    for (const auto& p : m->parts)
      if (p->parent != nullptr && (p->start_line < m->start_line || p->endline > m->endline)) __builtin_trap();
  }
  return 0;
}
