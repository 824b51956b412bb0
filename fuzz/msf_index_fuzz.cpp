// A .msf index as Thunderbird writes it, and anything else in its place:
// the reader must refuse or read it, never crash, and what it reads must
// hold together.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mailbox/model/msf_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  quorvane::msf_index index;
  std::string error;
  const bool ok = quorvane::parse_msf_index(text, index, error);
  if (ok == !error.empty()) __builtin_trap();
  return 0;
}
