#include "mailbox/io/heap_pages.h"

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#endif

namespace quorvane {

#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)

namespace {
constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// How much more than asked the heap grows each time it must.
constexpr int growth_step = 32 << 20;

std::uintptr_t heap_end() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }
}  // namespace

heap_pages::heap_pages() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_TOP_PAD, growth_step);
    // Setting the pad fixes glibc's threshold for serving a request from
    // mmap at its 128 KiB default; a message held whole or a large part
    // is better served from the heap, where its pages are reused.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
  });
  advised_end_ = heap_end();
}

void heap_pages::follow() {
  const std::uintptr_t end = heap_end();
  if (end <= advised_end_) return;
  // Only whole aligned 2 MiB ranges can become huge pages; a range whose
  // first page was already touched stays in small pages.
  const std::uintptr_t start = (advised_end_ + huge_page - 1) & ~(huge_page - 1);
  if (end > start + huge_page) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  advised_end_ = end;
}

#else

heap_pages::heap_pages() = default;
void heap_pages::follow() {}

#endif

}  // namespace quorvane
