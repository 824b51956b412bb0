// Content decoding of saved attachments: any bytes, in any encoding, cut
// into lines and pieces of lines anywhere, neither crash the decoder nor
// make it put out more than the content can hold.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mailbox/model/part_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const encodings[] = {"base64", "quoted-printable", "x-uuencode", "7bit"};
  const std::string_view encoding = encodings[data[0] % 4];
  const std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t out = 0;
  quorvane::part_decoder decoder(encoding, [&](std::string_view bytes) {
    out += bytes.size();
    return true;
  });
  // '\n' ends a line; '\x01' ends a piece of a line too long to hold.
  std::size_t start = 0;
  for (std::size_t i = 0; i <= content.size(); ++i) {
    if (i < content.size() && content[i] != '\n' && content[i] != '\x01') continue;
    const bool piece = i < content.size() && content[i] == '\x01';
    decoder.line(content.substr(start, i - start), piece || i == content.size() ? "" : "\r\n");
    start = i + 1;
  }
  decoder.finish();
  // A uuencoded line of 1 to 85 characters yields at most 63 bytes.
  const std::size_t limit = encoding == "x-uuencode" ? 63 * (content.size() + 1) : content.size() * 2 + 2;
  if (out > limit) __builtin_trap();
  if (!decoder.clean() && decoder.problem().empty()) __builtin_trap();
  return 0;
}
