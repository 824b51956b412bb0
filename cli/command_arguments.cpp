/*
 * Parses one command's own arguments with a CLI11 app that the command's declare function fills.
 * It keeps each option's results keyed by its long name with "--" in front, the arguments no
 * option took, the raw arguments, and the name of an option that ended the line without a value.
 * read runs first. flag, value and values look in what read kept, and values throws for the option
 * missing its value only when a command asks for it. finish refuses leftovers once the command has
 * taken what it wants.
 */
#include "cli/command_arguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "cli/argument_shield.h"

namespace quorvane::cli {

void declare_flag(CLI::App& app, const std::string& name) { app.add_flag(name); }

void declare_value(CLI::App& app, const std::string& name) {
  app.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void declare_values(CLI::App& app, const std::string& name) {
  app.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

command_arguments command_arguments::read(const std::string& command, void (*declare)(CLI::App&),
                                          const std::vector<std::string>& args) {
  CLI::App app("", command);
  app.set_help_flag();
  app.allow_extras();
  if (declare != nullptr) declare(app);
  const std::vector<std::string> shielded = shield_arguments(args, app);
  // CLI11's vector form of parse takes the arguments in reverse order, so the shielded list is
  // reversed before it is parsed.
  std::vector<std::string> reversed(shielded.rbegin(), shielded.rend());
  command_arguments out;
  try {
    app.parse(reversed);
  } catch (const CLI::ArgumentMismatch& e) {
    // Only an option that ends the line goes without its value. Everything
    // before it has been read; the command hears of it when it asks for
    // that option, so its checks of the options before come first.
    if (shielded.empty() || app.get_option_no_throw(shielded.back()) == nullptr) throw usage_error(e.what());
    out.missing_value_ = shielded.back();
  } catch (const CLI::ParseError& e) {
    throw usage_error(e.what());
  }
  for (const CLI::Option* option : app.get_options())
    for (const std::string& name : option->get_lnames()) out.given_["--" + name] = option->results();
  for (const std::string& arg : app.remaining()) out.rest_.push_back(unshield(arg));
  out.args_ = args;
  return out;
}

bool command_arguments::flag(const std::string& name) const {
  return !values(name).empty() || std::find(args_.begin(), args_.end(), name) != args_.end();
}

bool command_arguments::value(const std::string& name, std::string& out) const {
  const std::vector<std::string> given = values(name);
  if (given.empty()) return false;
  out = given.back();
  return true;
}

std::vector<std::string> command_arguments::values(const std::string& name) const {
  if (name == missing_value_) throw usage_error(name + " needs a value");
  const auto found = given_.find(name);
  return found == given_.end() ? std::vector<std::string>{} : found->second;
}

void command_arguments::finish() const {
  if (!rest_.empty()) throw usage_error("unexpected argument " + rest_.front());
}

}  // namespace quorvane::cli
