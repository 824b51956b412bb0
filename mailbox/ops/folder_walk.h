#pragma once
// The walk every operation makes over the selected folder and, when
// recursive, the folders below it: the main bar moves before each
// subfolder, and the walk stops as soon as the run is no longer going.

#include <cstddef>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

template <class Work>
void walk_folders(run_context& ctx, tmboxfolder& folder, bool recursive, Work&& work) {
  work(folder);
  if (!recursive) return;
  const std::size_t n = folder.subfolders.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!ctx.running()) break;
    ctx.log.set_progress_main(static_cast<double>(i + 1) / static_cast<double>(n));
    work(*folder.subfolders[i]);
  }
}

}  // namespace quorvane
