#include "shell/ui_text.h"

#include "mailbox/run/report.h"

namespace quorvane {

std::string plural_suffix(long long count) { return count == 1 ? "" : "s"; }

std::string folder_text(const tmboxfolder& folder, bool recursive) {
  const long long n = static_cast<long long>(folder.subfolders.size());
  if (recursive && n != 0) return strf("[%s] and %lld subfolder%s", folder.name.c_str(), n, plural_suffix(n).c_str());
  return "[" + folder.name + "]";
}

}  // namespace quorvane
