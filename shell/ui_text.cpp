/*
 * Formats counts, byte sizes and folder names into the English strings the window shows.
 */
#include "shell/ui_text.h"

#include "mailbox/run/report.h"

#include <iterator>

namespace quorvane {

// Zero and negative counts get "s".
std::string plural_suffix(long long count) { return count == 1 ? "" : "s"; }

std::string display_size(std::uint64_t bytes) {
  if (bytes < 1024) return strf("%llu byte%s", static_cast<unsigned long long>(bytes), bytes == 1 ? "" : "s");
  const char* const units[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // The loop stops at PiB, so larger sizes print as many PiB.
  while (value >= 1024.0 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  // Rounded as printed, 9.96 KiB is "10 KiB", not "10.0 KiB".
  if (value < 9.95) return strf("%.1f %s", value, units[unit]);
  // A value that would print as 1024 moves up a unit: 1048064 bytes is 1023.5 KiB and shows as
  // "1.0 MiB".
  if (value >= 1023.5 && unit + 1 < std::size(units)) return strf("1.0 %s", units[unit + 1]);
  return strf("%.0f %s", value, units[unit]);
}

std::string folder_text(const mbox_folder& folder, bool recursive) {
  const long long n = static_cast<long long>(folder.descendants.size());
  if (recursive && n != 0) return strf("[%s] and %lld subfolder%s", folder.name.c_str(), n, plural_suffix(n).c_str());
  return "[" + folder.name + "]";
}

}  // namespace quorvane
