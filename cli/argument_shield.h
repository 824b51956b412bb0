#pragma once
// CLI11 gives a few arguments a meaning this command line never gave them:
// "--" ends option reading, "++" ends a subcommand, a flag takes "=value",
// "-hx" is -h followed by -x, and "--name=" with nothing after the "=" takes
// the next argument as its value. Such arguments are hidden from it behind a
// prefix, so that it leaves them, in their place, among the arguments no
// option took; "--name=" becomes "--name" and an empty value.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace quorvane::cli {

// args as CLI11 should read them against app's options. An argument that
// is the value of the option before it is left alone: CLI11 takes it as
// it stands.
std::vector<std::string> shield_arguments(const std::vector<std::string>& args, const CLI::App& app);

// An argument CLI11 left over, as it was given.
std::string unshield(const std::string& arg);

}  // namespace quorvane::cli
