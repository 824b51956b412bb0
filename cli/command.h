#pragma once
// The command-line front end: global options, the store being worked on,
// and a table of commands. Each command lives in its own cmd_*.cpp file and
// registers itself with a `command_registrar`.

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_reporter.h"
#include "discovery/accounts.h"
#include "discovery/folder_tree.h"
#include "mailbox/run/run_context.h"

namespace quorvane::cli {

enum exit_code : int {
  EXIT_OK = 0,
  EXIT_ERRORS = 1,    // the run counted errors
  EXIT_USAGE = 2,     // bad option, unknown folder
  EXIT_IN_USE = 3,    // Thunderbird has the profile open
};

struct global_options {
  std::string local_folders;    // --local-folders DIR
  std::string folder;           // --folder PATH, "" = the root entry
  bool recursive = true;        // --recursive / --no-recursive
  int debug_level = 1;          // --debuglevel N
  std::string profile;          // --profile NAME
  std::string account;          // --account NAME, "" = Local Folders
  std::string backup_mode = "temp";  // --backup-mode none|temp|same
  bool force = false;           // --force
};

struct command_env {
  global_options options;
  std::vector<std::string> args;  // the command's own options
  cli_reporter& log;
  run_context& ctx;
  folder_tree tree;
  tmboxfolder* folder = nullptr;  // the folder named by --folder
  std::string local_folders_dir;  // the store worked on (Local Folders or --account's)
  std::string profile_dir;        // the profile holding the store, if known
  mail_account account;           // the store's account; a --local-folders DIR counts as Local Folders
};

struct command_info {
  const char* name;
  const char* usage;          // one line: "compact [--dry-run]"
  const char* summary;
  bool needs_store;           // resolves the Local Folders tree and --folder first
  bool changes_files;         // refused while Thunderbird has the profile open, unless
                              // run with --list or --dry-run, which only read
  int (*run)(command_env& env);
};

void register_command(const command_info& info);
const std::vector<command_info>& commands();

struct command_registrar {
  explicit command_registrar(const command_info& info) { register_command(info); }
};

// Command options: `--name value` / `--name=value` and flags.
class option_reader {
 public:
  explicit option_reader(const std::vector<std::string>& args) : args_(args) {}
  bool flag(const std::string& name);
  // False when absent; throws usage_error when the value is missing.
  bool value(const std::string& name, std::string& out);
  std::vector<std::string> values(const std::string& name);
  // Throws usage_error naming the first argument nobody asked for.
  void finish() const;

 private:
  std::vector<std::string> args_;
  std::vector<bool> used_ = std::vector<bool>(args_.size(), false);
};

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The exit code for a finished run.
int finish_run(command_env& env);

}  // namespace quorvane::cli
