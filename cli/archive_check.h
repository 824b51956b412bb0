#pragma once
// Verifies a backup archive against the store it was made of, for the
// commands that offer it. The folders are the ones the archive says it
// holds (its label, written by the backup); --folder (and --recursive or
// --no-recursive) name them for an archive that does not say, and
// override what it says.

#include <string>

#include "cli/command.h"

namespace quorvane::cli {

// Throws usage_error naming the file and the reason when the archive
// cannot be opened at all: no archive is no verification, exit 2.
void check_archive_readable(command_env& env, const std::string& archive);

// Runs the verification once the command's options are checked and the
// store is found. Exit 1 when an entry of the archive is damaged or a
// folder is missing on either side; a folder that only changed since the
// backup (new mail, a compaction) is listed but is no failure.
int run_archive_check(command_env& env, const std::string& archive);

}  // namespace quorvane::cli
