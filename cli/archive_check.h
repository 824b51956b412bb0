#pragma once
// Verifies a backup archive against the store it was made of, for the
// commands that offer it: the folders are the run's --folder and below,
// as they were chosen for the backup.

#include <string>

#include "cli/command.h"

namespace quorvane::cli {

// Runs the verification once the command's options are checked and the
// store is found. Exit 1 when an entry of the archive is damaged or a
// folder is missing on either side; a folder that only changed since the
// backup (new mail, a compaction) is listed but is no failure.
int run_archive_check(command_env& env, const std::string& archive);

}  // namespace quorvane::cli
