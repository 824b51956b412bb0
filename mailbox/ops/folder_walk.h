#pragma once
// The walk every operation makes over the selected folder and, when
// recursive, the folders below it: the main bar moves before each
// subfolder, and a cancel or an error during one folder starts no further one.

#include <cstddef>
#include <vector>

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

template <class Work>
void for_each_folder(run_context& ctx, mbox_folder& folder, bool recursive, Work&& work) {
  work(folder);
  if (!recursive) return;
  // A copy: the list belongs to the tree, which a window might rebuild
  // while its events are processed.
  const std::vector<mbox_folder*> subfolders = folder.descendants;
  const std::size_t n = subfolders.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!ctx.running()) break;
    ctx.log.set_progress_main(static_cast<double>(i + 1) / static_cast<double>(n));
    work(*subfolders[i]);
  }
}

}  // namespace quorvane
