// quorvane-cli [global options] COMMAND [command options]

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/store.h"
#include "mailbox/run/platform.h"
#include "mailbox/run/stop_signals.h"

namespace quorvane::cli {

namespace {

void print_usage(std::FILE* out) {
  std::fprintf(out,
               "usage: quorvane-cli [global options] COMMAND [command options]\n"
               "\n"
               "global options:\n"
               "  --local-folders DIR   the Local Folders directory to work on\n"
               "                        (default: the one of the Thunderbird profile)\n"
               "  --profile NAME        the Thunderbird profile to use\n"
               "  --account NAME        the account whose store to work on: its name, server\n"
               "                        key or host name, as \"accounts\" lists them\n"
               "                        (default: Local Folders); IMAP accounts can only be\n"
               "                        scanned and backed up, maildir stores not at all\n"
               "  --folder PATH         a folder below the store's root, names joined by \"/\"\n"
               "                        (default: the whole store)\n"
               "  --recursive           include every folder below it (default)\n"
               "  --no-recursive        only that folder\n"
               "  --backup-mode MODE    none, temp (default) or same: where the original of\n"
               "                        a rewritten folder is kept\n"
               "  --force               work even while Thunderbird has the profile open\n"
               "  --debuglevel N        0 to 3, how much is logged (default 1)\n"
               "  --help, --version\n"
               "\n"
               "commands:\n");
  for (const auto& c : commands()) {
    if (std::strlen(c.usage) <= 34)
      std::fprintf(out, "  %-34s %s\n", c.usage, c.summary);
    else
      std::fprintf(out, "  %s\n  %-34s %s\n", c.usage, "", c.summary);
  }
}

bool take_value(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& out) {
  const std::string& a = args[i];
  if (a == name) {
    if (i + 1 >= args.size()) throw usage_error(name + " needs a value");
    out = args[++i];
    return true;
  }
  if (a.rfind(name + "=", 0) == 0) {
    out = a.substr(name.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

// A run stopped by a signal ends with the status a shell expects for that
// signal; one whose output could not be printed is not a clean success.
int end_status(const cli_reporter& log, int rc) {
  const bool flushed = std::fflush(stdout) == 0;
  if (const int signal_number = platform::stop_signal(); signal_number != 0) {
    std::fprintf(stderr, "quorvane-cli: stopped by %s; see the log for what was put back\n",
                 signal_number == SIGINT ? "Ctrl-C (SIGINT)" : signal_number == SIGTERM ? "SIGTERM" : "SIGHUP");
    return platform::exit_status_for_signal(signal_number);
  }
  if (log.output_lost() || !flushed) {
    std::fprintf(stderr, "quorvane-cli: standard output was closed; the run went on without printing\n");
    if (rc == EXIT_OK) return EXIT_ERRORS;
  }
  return rc;
}

int main_entry(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  global_options options;
  std::string command_name;
  std::vector<std::string> command_args;
  try {
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      std::string value;
      if (a == "--help" || a == "-h") {
        print_usage(stdout);
        return EXIT_OK;
      } else if (a == "--version") {
        std::printf("quorvane-cli %s\n", QUORVANE_VERSION);
        return EXIT_OK;
      } else if (take_value(args, i, "--local-folders", options.local_folders)) {
      } else if (take_value(args, i, "--folder", options.folder)) {
      } else if (take_value(args, i, "--profile", options.profile)) {
      } else if (take_value(args, i, "--account", options.account)) {
        if (options.account.empty()) throw usage_error("--account needs a name");
      } else if (take_value(args, i, "--backup-mode", options.backup_mode)) {
        if (options.backup_mode != "none" && options.backup_mode != "temp" && options.backup_mode != "same")
          throw usage_error("--backup-mode takes none, temp or same");
      } else if (take_value(args, i, "--debuglevel", value)) {
        char* end = nullptr;
        const long level = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || level < 0 || level > 3)
          throw usage_error("--debuglevel takes a number from 0 to 3");
        options.debug_level = static_cast<int>(level);
      } else if (a == "--recursive") {
        options.recursive = true;
      } else if (a == "--no-recursive") {
        options.recursive = false;
      } else if (a == "--force") {
        options.force = true;
      } else if (command_name.empty()) {
        if (a.rfind("-", 0) == 0) throw usage_error("unknown option " + a);
        command_name = a;
      } else {
        command_args.push_back(a);
      }
    }
    if (command_name.empty()) {
      print_usage(stderr);
      return EXIT_USAGE;
    }
  } catch (const usage_error& e) {
    std::fprintf(stderr, "quorvane-cli: %s\n", e.what());
    return EXIT_USAGE;
  }

  const command_info* command = nullptr;
  for (const auto& c : commands())
    if (command_name == c.name) command = &c;
  if (command == nullptr) {
    std::fprintf(stderr, "quorvane-cli: unknown command %s (see --help)\n", command_name.c_str());
    return EXIT_USAGE;
  }

  cli_reporter log(options.debug_level);
  run_context ctx(log);
  const backup_mode mode = options.backup_mode == "none"   ? backup_mode::none
                           : options.backup_mode == "same" ? backup_mode::same
                                                           : backup_mode::temp;
  ctx.backup_setting = [mode] { return mode; };
  command_env env{options, command_args, log, ctx, {}, nullptr, {}, {}, {}};

  try {
    if (command->needs_store) {
      if (!resolve_store(env)) return EXIT_USAGE;
      // Listings and dry runs only read.
      const bool only_reads = std::any_of(command_args.begin(), command_args.end(), [](const std::string& a) {
        return a == "--list" || a == "--dry-run";
      });
      std::string refusal = env.account.read_refusal();
      if (refusal.empty() && command->changes_files && !only_reads) refusal = env.account.change_refusal();
      if (!refusal.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "quorvane-cli: %s: %s\n", command->name, refusal.c_str());
        return EXIT_USAGE;
      }
      env.tree = build_folder_tree(std::vector<store_root>{{env.account.display_name, env.local_folders_dir, true}},
                                   log, ctx.fs);
      env.folder = find_folder(env.tree, options.folder);
      if (env.folder == nullptr) {
        std::fflush(stdout);
        std::string nearest;
        for (const auto& p : nearest_folder_paths(env.tree, options.folder))
          nearest += (nearest.empty() ? "" : ", ") + p;
        std::fprintf(stderr, "quorvane-cli: no folder %s in %s%s%s\n", options.folder.c_str(),
                     env.local_folders_dir.c_str(), nearest.empty() ? "" : "; nearest: ", nearest.c_str());
        return EXIT_USAGE;
      }
      if (store_in_use(env)) {
        // Listings and dry runs warn like the read-only commands.
        if (command->changes_files && !only_reads && !options.force) {
          std::fprintf(stderr,
                       "quorvane-cli: Thunderbird is running on this profile; close it first "
                       "(or use --force)\n");
          return EXIT_IN_USE;
        }
        std::fprintf(stderr, "quorvane-cli: warning: Thunderbird is running on this profile\n");
      }
    }
    const int rc = command->run(env);
    return end_status(log, rc);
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

}  // namespace quorvane::cli

int main(int argc, char** argv) {
  // Before anything is read or written: from here on a signal only asks
  // the run to stop, and the run decides where that is safe.
  quorvane::platform::install_stop_signals();
  return quorvane::cli::main_entry(argc, argv);
}
