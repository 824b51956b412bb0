#pragma once
// Finding the store a command works on, and whether Thunderbird has it open.

#include "cli/command.h"

namespace quorvane::cli {

// Fills env.local_folders_dir (and env.profile_dir when known). Returns
// false after printing a one-line error.
bool resolve_store(command_env& env);

// True when a running Thunderbird has the store's profile open.
bool store_in_use(const command_env& env);

}  // namespace quorvane::cli
