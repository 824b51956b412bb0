/*
 * Rewrites the argument list before CLI11 parses it, putting a mark character in front of each
 * argument CLI11 would otherwise read differently. unshield strips that mark from what CLI11
 * leaves over. Long options are looked up by the text before any "=". The argument after an option
 * that takes a value is passed through untouched, tracked by value_next from one iteration to the
 * next.
 */
#include "cli/argument_shield.h"

#include <CLI/CLI.hpp>

namespace quorvane::cli {

namespace {

// No argument a person types starts with it; one that does is hidden too,
// so that unshield always gives back what was given.
constexpr char hidden_mark = '\x1f';

std::string hidden(const std::string& arg) { return hidden_mark + arg; }

bool takes_value(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

}  // namespace

std::vector<std::string> shield_arguments(const std::vector<std::string>& args, const CLI::App& app) {
  std::vector<std::string> out;
  bool value_next = false;
  for (const std::string& arg : args) {
    if (value_next) {
      value_next = false;
      out.push_back(arg);
      continue;
    }
    // An argument that already starts with the mark is marked again, so unshield removes exactly
    // one mark and gives back the original.
    if (arg == "--" || arg == "++" || (!arg.empty() && arg[0] == hidden_mark)) {
      out.push_back(hidden(arg));
      continue;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      const std::size_t equals = arg.find('=');
      const std::string name = arg.substr(0, equals);
      const CLI::Option* option = app.get_option_no_throw(name);
      if (option == nullptr) {
        out.push_back(arg);
      } else if (equals == std::string::npos) {
        out.push_back(arg);
        value_next = takes_value(*option);
      } else if (!takes_value(*option)) {
        out.push_back(hidden(arg));
      } else if (equals + 1 == arg.size()) {
        out.push_back(name);
        out.push_back("");
      } else {
        out.push_back(arg);
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      const CLI::Option* option = app.get_option_no_throw(arg.substr(0, 2));
      // For "-hx" with -h known, the whole argument is hidden rather than split into -h and -x.
      if (option != nullptr && arg.size() > 2) {
        out.push_back(hidden(arg));
        continue;
      }
      if (option != nullptr) value_next = takes_value(*option);
    }
    out.push_back(arg);
  }
  return out;
}

std::string unshield(const std::string& arg) { return !arg.empty() && arg[0] == hidden_mark ? arg.substr(1) : arg; }

}  // namespace quorvane::cli
