// A parameter inside a header line: the first byte picks the name,
// separator and quote, the rest is the line. The same line is also read
// as MIME parameters (RFC 2231 sections, charsets, encoded words).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/model/mail_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const struct {
    const char* name;
    const char* separator;
    const char* quote;
  } calls[] = {
      {"boundary", "=", "\""}, {"filename", "=", "\""}, {"content-type", ":", ""}, {"name", "=", ""}, {"", "=", "\""},
  };
  const auto& call = calls[data[0] % (sizeof calls / sizeof calls[0])];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string value = quorvane::get_header_param(text, call.name, call.separator, call.quote, "fallback");
  if (value.size() > text.size() && value != "fallback") __builtin_trap();
  if (const auto mime = quorvane::mime_param(text, call.name)) {
    for (const char c : *mime)
      if (static_cast<unsigned char>(c) < 32 || c == 127) __builtin_trap();  // names are never lines
  }
  return 0;
}
