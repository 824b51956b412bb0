#pragma once
// Marks the stores a window shows, so that a second window of ours on the
// same store can say so when it opens it: two windows that each rewrite
// the same folders confuse the user (the runs themselves are kept apart by
// the store's run lock).
//
// The mark is a shared lock on the hidden file ".quorvane-window" in each
// store's directory, held for as long as the window shows that store. The
// system drops it when the process ends, however it ends, and the last
// window removes the file. Whether others share it is asked of the lock,
// never of the names in the file: a process that died leaves its line.

#include <string>
#include <utility>
#include <vector>

#include "mailbox/io/file_system.h"
#include "mailbox/run/store_lock.h"

namespace quorvane {

class window_presence {
 public:
  static constexpr const char* file_name = ".quorvane-window";

  // Holds the stores in `directories` from now on and lets go of the
  // others. True when another window already showed one of the stores
  // newly held (those held before are not asked again).
  bool hold(file_system& fs, const std::vector<std::string>& directories);
  // Whether another window shows one of the held stores now; false once
  // the others have gone, however they went.
  bool shared_now() const;
  // Lets go of every store (when the window closes).
  void release() { held_.clear(); }

 private:
  std::vector<std::pair<std::string, store_lock>> held_;
};

}  // namespace quorvane
