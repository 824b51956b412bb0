// Encoded words, charsets and the rule that no control character survives.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/model/mail_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string decoded = quorvane::decode_header(std::string_view(reinterpret_cast<const char*>(data), size));
  for (unsigned char c : decoded)
    if (c < 32 || c == 127) __builtin_trap();
  return 0;
}
