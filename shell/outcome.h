#pragma once
// The one line that tells the user how a run ended: what was done (or that
// nothing changed) and where the result is.

#include <QString>
#include <string>
#include <vector>

#include "mailbox/ops/operations.h"

namespace quorvane {

struct run_outcome {
  operation_id kind = operation_id::compact;
  std::string title;  // "Compacting folders"
  bool cancelled = false;
  std::string failure;  // why the run stopped, "" when it did not
  int done = 0;         // files, messages or folders, as the driver counts them
  int errors = 0;
  std::vector<std::string> made;     // archive, copy directory, recovered folder files
  std::vector<std::string> kept;     // originals kept after a rewrite
  std::vector<std::string> changed;  // folders rewritten, as paths in their store
  std::string reason;                // the first error the run logged, "" when none
  std::string saved_to;              // where removed attachments were saved, "" when they were not
};

// The line in the interface's language (the log keeps the engine's own
// English closing line): made from the run's figures with the shell's own
// texts, so the engine's English need not be taken apart. Paths, names and
// the run's reasons are data and stay as they came.
QString outcome_text(const run_outcome& outcome);

}  // namespace quorvane
