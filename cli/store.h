#pragma once
// Finding the store a command works on, and whether Thunderbird has it open.

#include "cli/command.h"

namespace quorvane::cli {

// Fills env.local_folders_dir, env.account (and env.profile_dir when known):
// the Local Folders store, or the store of the account --account names.
// Returns false after printing a one-line error; throws usage_error for an
// --account that names no account.
bool resolve_store(command_env& env);

// True when a running Thunderbird has the store's profile open.
bool store_in_use(const command_env& env);

}  // namespace quorvane::cli
