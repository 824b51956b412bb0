#pragma once
// The records of a large store are many small allocations on the heap. On a
// virtual machine the first touch of each 4 KiB page is a fault that costs
// more than filling the page, and on a store of thousands of small folders
// those faults were a third of the scan. Letting the heap grow in large
// steps, advised as transparent huge pages, makes that one fault per 2 MiB.
// Untouched pages cost no memory, so the resident size stays what the
// records use. Advice only: where the system has no such pages this does
// nothing.

#include <cstdint>

namespace quorvane {

class heap_pages {
 public:
  heap_pages();
  // Advises the heap grown since the last call; cheap when it has not.
  void follow();

 private:
  std::uintptr_t advised_end_ = 0;
};

}  // namespace quorvane
