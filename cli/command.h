#pragma once
// The command-line front end: global options, the store being worked on,
// and what a command is. The table of commands is in commands.cpp.

#include <string>
#include <vector>

#include "cli/cli_reporter.h"
#include "cli/command_arguments.h"
#include "discovery/accounts.h"
#include "discovery/folder_tree.h"
#include "mailbox/run/run_context.h"
#include "mailbox/run/store_lock.h"

namespace CLI {
class App;
}

namespace quorvane::cli {

class counting_file_system;

enum exit_code : int {
  EXIT_OK = 0,
  EXIT_ERRORS = 1,  // the run counted errors
  EXIT_USAGE = 2,   // bad option, unknown folder, no profile or store to work on
  EXIT_IN_USE = 3,  // Thunderbird has the profile open, or another run of ours the store
};

struct global_options {
  std::string local_folders;         // --local-folders DIR
  std::string folder;                // --folder PATH, "" = the root entry
  bool folder_given = false;         // --folder was on the command line
  bool recursive = true;             // --recursive / --no-recursive
  bool recursive_given = false;      // either was on the command line
  int debug_level = 1;               // --debuglevel N
  std::string profile;               // --profile NAME
  std::string account;               // --account NAME, "" = Local Folders
  std::string backup_mode = "temp";  // --backup-mode none|temp|same
  std::string line_ends;             // --line-ends keep|crlf; empty: the platform's default
  bool force = false;                // --force
  bool json = false;                 // --json: one JSON document on stdout, no log
  bool quiet = false;                // --quiet: errors and the run's last line only
  bool verbose = false;              // --verbose: --debuglevel 2, and the discovery log of listings
  bool progress = true;              // --no-progress: no progress line, even on a terminal
};

struct command_env {
  global_options options;
  std::vector<std::string> args;  // the command's own arguments, as given
  cli_reporter& log;
  run_context& ctx;
  folder_tree tree;
  mbox_folder* folder = nullptr;  // the folder named by --folder
  std::string local_folders_dir;  // the store worked on (Local Folders or --account's)
  std::string profile_dir;        // the profile holding the store, if known
  mail_account account;           // the store's account; a --local-folders DIR counts as Local Folders
  command_arguments arguments;    // args as the command's options read them
  store_lock lock;                // held on the store for the whole run
  // Set while the command only reads and checks its options, before the
  // store is looked at: the command returns once they are checked.
  bool checking_options = false;
  // Counts the bytes the run reads through ctx.fs, for the progress line.
  const counting_file_system* fs_counter = nullptr;
};

struct command_info {
  const char* name;
  const char* usage;  // one line: "compact [--dry-run]"
  const char* summary;
  bool needs_store;                // resolves the Local Folders tree and --folder first
  bool changes_files;              // refused while Thunderbird has the profile open, unless
                                   // run with --list or --dry-run, which only read
  void (*declare)(CLI::App& app);  // the command's own options; null when it has none
  int (*run)(command_env& env);
};

// The exit code for a finished run.
int finish_run(command_env& env);

}  // namespace quorvane::cli
