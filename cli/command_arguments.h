#pragma once
// A command's own arguments, read by CLI11 against the options the command
// declares: what each option was given, in order, and the arguments no
// option took. Options are `--name value`, `--name=value` or flags.

#include <map>
#include <string>
#include <vector>

#include "cli/usage_error.h"

namespace CLI {
class App;
}

namespace quorvane::cli {

// For a command's declare function.
void declare_flag(CLI::App& app, const std::string& name);
void declare_value(CLI::App& app, const std::string& name);   // given again, the last one counts
void declare_values(CLI::App& app, const std::string& name);  // given again, each one counts

class command_arguments {
 public:
  static command_arguments read(const std::string& command, void (*declare)(CLI::App&),
                                const std::vector<std::string>& args);

  // A flag counts wherever it stands, even where an option took it as its
  // value ("--name --list" lists): the check that lets listings and dry
  // runs go ahead while Thunderbird runs looks at the arguments so, and
  // what the command does must agree with it.
  bool flag(const std::string& name) const;
  // False when absent. value and values throw usage_error for the option
  // that ended the line without its value.
  bool value(const std::string& name, std::string& out) const;
  std::vector<std::string> values(const std::string& name) const;
  // The arguments no option took, in order.
  const std::vector<std::string>& rest() const { return rest_; }
  // Throws usage_error naming the first argument no option took.
  void finish() const;

 private:
  std::vector<std::string> args_;  // as given
  std::map<std::string, std::vector<std::string>> given_;
  std::vector<std::string> rest_;
  std::string missing_value_;
};

}  // namespace quorvane::cli
