/*
 * Declares the command table and the functions its entries point to. A declare function adds a
 * command's options to the CLI11 app that command_arguments::read parses. A run function does the
 * command's work on a command_env, and its return value becomes the exit status.
 */
#pragma once
// Every command of quorvane-cli: the table, and the functions of each
// cmd_*.cpp file that it lists.

#include <vector>

#include "cli/command.h"

namespace quorvane::cli {

// In the order --help lists them.
const std::vector<command_info>& commands();

int run_accounts(command_env& env);
void declare_backup(CLI::App& app);
// For a command that needs a store, run is called twice: first with env.checking_options set,
// before the store is found, then again to do the work.
int run_backup(command_env& env);
void declare_check(CLI::App& app);
int run_check(command_env& env);
int run_cleanup_msf(command_env& env);
int run_cleanup_mozmsgs(command_env& env);
void declare_cleanup_msf(CLI::App& app);
void declare_compact(CLI::App& app);
void declare_split(CLI::App& app);
int run_split(command_env& env);
int run_compact(command_env& env);
void declare_repair(CLI::App& app);
int run_repair(command_env& env);
void declare_dedupe(CLI::App& app);
int run_dedupe(command_env& env);
int run_demo_store(command_env& env);
void declare_folders(CLI::App& app);
int run_folders(command_env& env);
int run_originals(command_env& env);
int run_restore(command_env& env);
void declare_discard(CLI::App& app);
int run_discard(command_env& env);
int run_profiles(command_env& env);
int run_scan(command_env& env);
int run_space(command_env& env);
void declare_strip_attachments(CLI::App& app);
int run_strip_attachments(command_env& env);
void declare_undelete(CLI::App& app);
int run_undelete(command_env& env);

}  // namespace quorvane::cli
