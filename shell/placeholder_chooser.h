#pragma once
// Stands in for the selection dialog until it exists. It answers every
// choice as the user's Cancel: unticking every row would be no safe
// stand-in, since for duplicates the unticked copies are the ones removed.

#include "mailbox/selection.h"

namespace quorvane {

class placeholder_chooser : public chooser {
 public:
  using chooser::chooser;
  bool confirm_uncompressed_backup() override { return false; }

 protected:
  bool choose(select_mode, const std::string&, std::vector<selection_row>& rows) override {
    for (auto& r : rows) r.ticked = false;
    return false;
  }
};

}  // namespace quorvane
