#include "cli/main_entry.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/store.h"
#include "mailbox/run/stop_signals.h"

namespace quorvane::cli {

namespace {

backup_mode backup_mode_of(const std::string& name) {
  return name == "none" ? backup_mode::none : name == "same" ? backup_mode::same : backup_mode::temp;
}

// Listings and dry runs only read.
bool only_reads(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) { return a == "--list" || a == "--dry-run"; });
}

// Some stores cannot be read at all, others not changed (IMAP, maildir).
std::optional<int> refuse_store(const command_info& command, const command_env& env) {
  std::string refusal = env.account.read_refusal();
  if (refusal.empty() && command.changes_files && !only_reads(env.args)) refusal = env.account.change_refusal();
  if (refusal.empty()) return std::nullopt;
  std::fflush(stdout);
  std::fprintf(stderr, "quorvane-cli: %s: %s\n", command.name, refusal.c_str());
  return EXIT_USAGE;
}

// Discard changes the store too: it deletes kept originals, which in the
// same-directory mode lie among the folders. The table leaves it unmarked
// only so that it may go on while Thunderbird runs.
bool changes_store(const command_info& command, const command_env& env) {
  const std::string name = command.name;
  return (command.changes_files || name == "discard") && !only_reads(env.args);
}

// One run of ours at a time changes a store, and none reads it meanwhile:
// a second run would list the folders while the first has one moved aside.
// Taken before the folders are listed; another run gets a few seconds to end.
std::optional<int> lock_store(const command_info& command, command_env& env) {
  const lock_kind kind = changes_store(command, env) ? lock_kind::exclusive : lock_kind::shared;
  bool told = false;
  const auto keep_waiting = [&told](const store_lock& refused) {
    if (platform::stop_signal() != 0) return false;  // Ctrl-C ends the wait too
    if (!told) std::fprintf(stderr, "quorvane-cli: waiting: %s\n", refused.refusal().c_str());
    told = true;
    return true;
  };
  env.lock = store_lock::take(env.ctx.fs, env.local_folders_dir, kind, std::string("quorvane-cli ") + command.name,
                              std::chrono::seconds(5), keep_waiting);
  if (env.lock.granted()) return std::nullopt;
  std::fflush(stdout);
  if (platform::stop_signal() != 0) return end_status(env.log, EXIT_IN_USE);
  std::fprintf(stderr, "quorvane-cli: %s\n", env.lock.advice().c_str());
  return env.lock.busy() ? EXIT_IN_USE : EXIT_ERRORS;
}

// Builds the store's folder tree and finds the folder --folder names.
std::optional<int> open_folder(command_env& env) {
  env.tree = build_folder_tree(std::vector<store_root>{{env.account.display_name, env.local_folders_dir, true}},
                               env.log, env.ctx.fs);
  env.folder = find_folder(env.tree, env.options.folder);
  if (env.folder != nullptr) return std::nullopt;
  std::fflush(stdout);
  std::string nearest;
  for (const auto& p : nearest_folder_paths(env.tree, env.options.folder))
    nearest += (nearest.empty() ? "" : ", ") + p;
  std::fprintf(stderr, "quorvane-cli: no folder %s in %s%s%s\n", env.options.folder.c_str(),
               env.local_folders_dir.c_str(), nearest.empty() ? "" : "; nearest: ", nearest.c_str());
  return EXIT_USAGE;
}

// While Thunderbird has the profile open, changes are refused unless
// forced; listings and dry runs only warn, like the commands that read.
std::optional<int> check_in_use(const command_info& command, const command_env& env) {
  if (!store_in_use(env)) return std::nullopt;
  if (command.changes_files && !only_reads(env.args) && !env.options.force) {
    std::fprintf(stderr,
                 "quorvane-cli: Thunderbird is running on this profile; close it first "
                 "(or use --force)\n");
    return EXIT_IN_USE;
  }
  std::fprintf(stderr, "quorvane-cli: warning: Thunderbird is running on this profile\n");
  return std::nullopt;
}

// The store and folder the command works on; an exit status when it may not.
std::optional<int> prepare_store(const command_info& command, command_env& env) {
  if (!resolve_store(env)) return EXIT_USAGE;
  if (const auto refused = refuse_store(command, env)) return refused;
  if (const auto taken = lock_store(command, env)) return taken;
  if (const auto missing = open_folder(env)) return missing;
  return check_in_use(command, env);
}

int run_command(const command_info& command, command_env& env) {
  try {
    if (command.needs_store)
      if (const auto stop = prepare_store(command, env)) return *stop;
    // The command's own options are read only now, as they always were:
    // a store that cannot be used is reported first.
    env.arguments = command_arguments::read(command.name, command.declare, env.args);
    const int rc = command.run(env);
    return end_status(env.log, rc);
  } catch (const usage_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
    return EXIT_USAGE;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
    return EXIT_ERRORS;
  }
}

}  // namespace

int end_status(const cli_reporter& log, int rc) {
  const bool flushed = std::fflush(stdout) == 0;
  if (const int signal_number = platform::stop_signal(); signal_number != 0) {
    const char* name =
        signal_number == SIGINT ? "Ctrl-C (SIGINT)" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
    if (log.completed_despite_stop().empty()) {
      std::fprintf(stderr, "quorvane-cli: stopped by %s; see the log for what was put back\n", name);
      return platform::exit_status_for_signal(signal_number);
    }
    std::fprintf(stderr, "quorvane-cli: %s came too late to stop %s; it was completed\n", name,
                 log.completed_despite_stop().c_str());
  }
  if (log.output_lost() || !flushed) {
    std::fprintf(stderr, "quorvane-cli: standard output was closed; the run went on without printing\n");
    if (rc == EXIT_OK) return EXIT_ERRORS;
  }
  return rc;
}

int main_entry(int argc, char** argv) {
  command_line line;
  if (const auto done = read_command_line(std::vector<std::string>(argv + 1, argv + argc), line)) return *done;
  cli_reporter log(line.options.debug_level);
  run_context ctx(log);
  const backup_mode mode = backup_mode_of(line.options.backup_mode);
  ctx.backup_setting = [mode] { return mode; };
  if (!line.options.line_ends.empty())
    ctx.line_ends = line.options.line_ends == "crlf" ? line_end_mode::crlf : line_end_mode::keep;
  command_env env{line.options, line.args, log, ctx, {}, nullptr, {}, {}, {}, {}, {}};
  return run_command(*line.command, env);
}

}  // namespace quorvane::cli
