#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "mailbox/run/version.h"
#include "cli/argument_shield.h"
#include "cli/commands.h"
#include "cli/usage.h"

namespace quorvane::cli {

namespace {

// CLI11 leaves the arguments no option took in one list, in order: those
// before the command's name (a stray option, or a name that is no command)
// and, from where the command's subcommand began, the command's own.
struct reading {
  CLI::App app{"", "quorvane-cli"};
  std::optional<std::size_t> command_start;

  std::vector<std::string> before_command() const {
    std::vector<std::string> left = app.remaining();
    if (command_start) left.resize(*command_start);
    for (std::string& arg : left) arg = unshield(arg);
    return left;
  }

  std::vector<std::string> command_args() const {
    std::vector<std::string> left = app.remaining();
    left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(command_start.value_or(left.size())));
    for (std::string& arg : left) arg = unshield(arg);
    return left;
  }

  // Arguments are judged in order: a stray option before the command's name
  // is the error, whatever a later option says.
  void refuse_stray_option() const {
    const std::vector<std::string> before = before_command();
    if (!before.empty() && before.front().rfind("-", 0) == 0) throw usage_error("unknown option " + before.front());
  }
};

int debug_level_of(const std::string& value) {
  char* end = nullptr;
  const long level = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || level < 0 || level > 3)
    throw usage_error("--debuglevel takes a number from 0 to 3");
  return static_cast<int>(level);
}

// Every global option acts where it stands (trigger_on_parse), so that the
// first bad argument is the one reported.
void declare_global_options(reading& r, global_options& o) {
  const auto value_option = [&r](const char* name, std::function<void(const std::string&)> take) {
    r.app
        .add_option_function<std::string>(name,
                                          [&r, take](const std::string& value) {
                                            r.refuse_stray_option();
                                            take(value);
                                          })
        ->trigger_on_parse();
  };
  const auto flag_option = [&r](const char* name, std::function<void()> take) {
    r.app
        .add_flag_callback(name,
                           [&r, take] {
                             r.refuse_stray_option();
                             take();
                           })
        ->trigger_on_parse();
  };
  value_option("--local-folders", [&o](const std::string& v) { o.local_folders = v; });
  value_option("--folder", [&o](const std::string& v) {
    o.folder = v;
    o.folder_given = true;
  });
  value_option("--profile", [&o](const std::string& v) { o.profile = v; });
  value_option("--account", [&o](const std::string& v) {
    if (v.empty()) throw usage_error("--account needs a name");
    o.account = v;
  });
  value_option("--backup-mode", [&o](const std::string& v) {
    if (v != "none" && v != "temp" && v != "same") throw usage_error("--backup-mode takes none, temp or same");
    o.backup_mode = v;
  });
  value_option("--line-ends", [&o](const std::string& v) {
    if (v != "keep" && v != "crlf") throw usage_error("--line-ends takes keep or crlf");
    o.line_ends = v;
  });
  value_option("--debuglevel", [&o](const std::string& v) {
    o.debug_level = debug_level_of(v);
    o.quiet = o.verbose = false;
  });
  flag_option("--recursive", [&o] { o.recursive = o.recursive_given = true; });
  flag_option("--no-recursive", [&o] {
    o.recursive = false;
    o.recursive_given = true;
  });
  flag_option("--force", [&o] { o.force = true; });
  flag_option("--json", [&o] { o.json = true; });
  flag_option("--no-progress", [&o] { o.progress = false; });
  // The last of --quiet, --verbose and --debuglevel counts.
  flag_option("--quiet", [&o] {
    o.quiet = true;
    o.verbose = false;
    o.debug_level = 1;
  });
  flag_option("--verbose", [&o] {
    o.verbose = true;
    o.quiet = false;
    o.debug_level = 2;
  });
  flag_option("-h,--help", [] { throw CLI::CallForHelp(); });
  flag_option("--version", [] { throw CLI::CallForVersion(); });
}

// Each command is a subcommand that hands every argument it does not know
// to the global options (fallthrough), where the unknown ones are left over.
void declare_commands(reading& r, command_line& line) {
  for (const command_info& command : commands()) {
    CLI::App* sub = r.app.add_subcommand(command.name);
    sub->fallthrough();
    sub->preparse_callback([&r, &line, &command](std::size_t) {
      r.command_start = r.app.remaining().size();
      line.command = &command;
    });
  }
  // A second command's name is one more argument of the first.
  r.app.require_subcommand(0, 1);
}

int usage_failure(const std::string& message) {
  std::fprintf(stderr, "quorvane-cli: %s\n", message.c_str());
  return EXIT_USAGE;
}

}  // namespace

std::optional<int> read_command_line(const std::vector<std::string>& args, command_line& line) {
  reading r;
  r.app.set_help_flag();
  r.app.allow_extras();
  declare_global_options(r, line.options);
  declare_commands(r, line);
  const std::vector<std::string> shielded = shield_arguments(args, r.app);
  std::vector<std::string> reversed(shielded.rbegin(), shielded.rend());
  try {
    try {
      r.app.parse(reversed);
    } catch (const CLI::ArgumentMismatch&) {
      // Only an option that ends the line goes without its value.
      r.refuse_stray_option();
      throw usage_error(shielded.back() + " needs a value");
    }
    r.refuse_stray_option();
  } catch (const CLI::CallForHelp&) {
    // After a command's name, --help is that command's help.
    if (line.command != nullptr)
      print_command_usage(stdout, *line.command);
    else
      print_usage(stdout);
    return EXIT_OK;
  } catch (const CLI::CallForVersion&) {
    std::printf("quorvane-cli %s\n", QUORVANE_VERSION);
    return EXIT_OK;
  } catch (const usage_error& e) {
    return usage_failure(e.what());
  } catch (const CLI::ParseError& e) {
    return usage_failure(e.what());
  }
  const std::vector<std::string> before = r.before_command();
  if (!before.empty()) return usage_failure("unknown command " + before.front() + " (see --help)");
  if (line.command == nullptr) {
    print_usage(stderr);
    return EXIT_USAGE;
  }
  line.args = r.command_args();
  return std::nullopt;
}

}  // namespace quorvane::cli
