#pragma once
// The scan every message operation starts with: the folder and, when
// recursive, every folder below it, with progress, cancellation and totals.

#include "mailbox/model/records.h"
#include "mailbox/run/run_context.h"

namespace quorvane {

// What a scan does besides reading the folders.
struct scan_extras {
  // Say, per folder, whether its index is current, stale or missing and
  // what it holds that the folder file does not (the scan command; an
  // operation's own scan does not need it).
  bool index_state = false;
  // Give every message its content digest (mbox_message::digest) from the
  // bytes the scan reads anyway: a duplicate search by content.
  bool content_digests = false;
};

void scan_folders(run_context& ctx, mbox_folder& folder, bool recursive, scan_extras extras = {});

}  // namespace quorvane
