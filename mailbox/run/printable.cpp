/*
 * Copies at most max bytes, turns control bytes to '?', leaves bytes 0x80 and above, and marks
 * cuts.
 */
#include "mailbox/run/printable.h"

namespace quorvane {

std::string printable(std::string_view text, std::size_t max) {
  std::string out(text.substr(0, max));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (text.size() > out.size()) out += "...";
  return out;
}

}  // namespace quorvane
