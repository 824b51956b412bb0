#include "cli/main_entry.h"

#include <algorithm>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/counting_file_system.h"
#include "cli/store.h"
#include "discovery/index_leeway.h"
#include "mailbox/model/mail_text.h"
#include "mailbox/ops/interrupted_rewrites.h"
#include "mailbox/ops/kept_originals.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/store_root.h"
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
  for (const auto& p : nearest_folder_paths(env.tree, env.options.folder)) nearest += (nearest.empty() ? "" : ", ") + p;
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
  // A subfolder's directory belongs to the store around it: its lock, its
  // kept originals.
  env.ctx.store_directory = store_top_directory(env.ctx.fs, env.local_folders_dir);
  if (env.ctx.store_directory != store_key(env.local_folders_dir))
    env.log.write_log(strf("%s lies in the store %s", env.local_folders_dir.c_str(), env.ctx.store_directory.c_str()),
                      LOG_LEVEL1);
  env.ctx.index_leeway = index_leeway_of(env.profile_dir, env.ctx.fs);
  if (const auto refused = refuse_store(command, env)) return refused;
  if (const auto taken = lock_store(command, env)) return taken;
  // Holding the store alone: what a run that did not finish left goes now.
  if (changes_store(command, env)) tidy_interrupted_rewrites(env.ctx, env.ctx.store_directory);
  if (const auto missing = open_folder(env)) return missing;
  return check_in_use(command, env);
}

// The bytes the run will read, for the progress line's total: its folder
// files once, twice for a rewrite (the scan, then the copy from the
// original). Small files (an index, the journal) are left out.
std::int64_t bytes_to_go_through(const command_info& command, command_env& env) {
  const std::string name = command.name;
  const bool rewrites = (name == "compact" || name == "dedupe" || name == "strip-attachments") && !only_reads(env.args);
  std::int64_t total = 0;
  for (const mbox_folder* f : folder_and_below(*env.folder, env.options.recursive)) {
    file_info info;
    if (f->exists && env.ctx.fs.stat(f->filename, info) && info.is_file) total += static_cast<std::int64_t>(info.size);
  }
  return rewrites ? 2 * total : total;
}

// The listings a script may read as JSON; the --list forms only with --list.
bool writes_json(const command_info& command, const command_env& env) {
  const std::string name = command.name;
  if (name == "scan" || name == "space" || name == "check" || name == "folders" || name == "accounts" ||
      name == "profiles" || name == "originals")
    return true;
  return (name == "dedupe" || name == "undelete" || name == "strip-attachments") &&
         std::find(env.args.begin(), env.args.end(), "--list") != env.args.end();
}

// A listing prints only what it lists; how the store was found is logged
// at --verbose (or --debuglevel 2 and up).
bool only_the_listing(const command_info& command, const command_env& env) {
  const std::string name = command.name;
  return (name == "folders" || name == "originals") && env.options.debug_level < 2;
}

int run_command(const command_info& command, command_env& env) {
  try {
    if (env.options.json && !writes_json(command, env))
      throw usage_error(std::string("--json is not available for ") + command.name +
                        " (only for scan, space, check, folders, accounts, profiles, originals and the --list forms)");
    // Every option and its value is checked before the store is read: a
    // mistyped option must not cost a walk through a large store first.
    env.arguments = command_arguments::read(command.name, command.declare, env.args);
    if (command.needs_store) {
      env.checking_options = true;
      command.run(env);
      env.checking_options = false;
      const int level = env.log.debug_level();
      if (only_the_listing(command, env)) env.log.set_debug_level(0);
      const auto stop = prepare_store(command, env);
      env.log.set_debug_level(level);
      if (stop) return *stop;
      env.log.set_work_bytes(bytes_to_go_through(command, env), [&env] { return env.fs_counter->bytes_read(); });
    }
    const int rc = command.run(env);
    env.log.finish_output();
    return end_status(env.log, rc);
  } catch (const usage_error& e) {
    env.log.finish_output();
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
    return EXIT_USAGE;
  } catch (const std::exception& e) {
    env.log.finish_output();
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
    return EXIT_ERRORS;
  }
}

}  // namespace

int end_status(const cli_reporter& log, int rc) {
  const bool flushed = std::fflush(stdout) == 0;
  if (const int signal_number = platform::stop_signal(); signal_number != 0) {
    const char* name = signal_number == SIGINT ? "Ctrl-C (SIGINT)" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP";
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

int main_entry(int argc, char** argv, std::function<std::time_t()> clock, counting_file_system* fs) {
  command_line line;
  if (const auto done = read_command_line(std::vector<std::string>(argv + 1, argv + argc), line)) return *done;
  // A JSON document is all that goes to standard output; --quiet leaves the
  // errors, which go to standard error at every level, and the last line.
  const bool no_log = line.options.json || line.options.quiet;
  cli_reporter log(no_log ? 0 : line.options.debug_level);
  log.set_quiet(line.options.quiet && !line.options.json);
  log.set_output_terminal(isatty(STDOUT_FILENO) == 1);
  // Only a person watching a terminal wants to see the run move.
  if (line.options.progress && !line.options.json && isatty(STDERR_FILENO) == 1) log.show_progress_on(stderr);
  counting_file_system real;
  counting_file_system& counting = fs != nullptr ? *fs : real;
  run_context ctx(log, counting);
  ctx.clock = std::move(clock);
  ctx.journal_directory = platform::data_dir();
  log.count_errors_with([&ctx] { return static_cast<int>(ctx.error_count); });
  const backup_mode mode = backup_mode_of(line.options.backup_mode);
  ctx.backup_setting = [mode] { return mode; };
  if (!line.options.line_ends.empty())
    ctx.line_ends = line.options.line_ends == "crlf" ? line_end_mode::crlf : line_end_mode::keep;
  command_env env{line.options, line.args, log, ctx, {}, nullptr, {}, {}, {}, {}, {}};
  env.fs_counter = &counting;
  return run_command(*line.command, env);
}

}  // namespace quorvane::cli
