#include "cli/command.h"

namespace quorvane::cli {

namespace {
std::vector<command_info>& table() {
  static std::vector<command_info> registered;
  return registered;
}
}  // namespace

void register_command(const command_info& info) { table().push_back(info); }

const std::vector<command_info>& commands() { return table(); }

bool option_reader::flag(const std::string& name) {
  bool found = false;
  for (size_t i = 0; i < args_.size(); ++i)
    if (args_[i] == name) used_[i] = found = true;
  return found;
}

bool option_reader::value(const std::string& name, std::string& out) {
  bool found = false;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      if (i + 1 >= args_.size()) throw usage_error(name + " needs a value");
      used_[i] = used_[i + 1] = true;
      out = args_[++i];
      found = true;
    } else if (args_[i].rfind(name + "=", 0) == 0) {
      used_[i] = true;
      out = args_[i].substr(name.size() + 1);
      found = true;
    }
  }
  return found;
}

std::vector<std::string> option_reader::values(const std::string& name) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (args_[i] == name) {
      if (i + 1 >= args_.size()) throw usage_error(name + " needs a value");
      used_[i] = used_[i + 1] = true;
      out.push_back(args_[++i]);
    } else if (args_[i].rfind(name + "=", 0) == 0) {
      used_[i] = true;
      out.push_back(args_[i].substr(name.size() + 1));
    }
  }
  return out;
}

void option_reader::finish() const {
  for (size_t i = 0; i < args_.size(); ++i)
    if (!used_[i]) throw usage_error("unexpected argument " + args_[i]);
}

int finish_run(command_env& env) { return env.ctx.error_count > 0 ? EXIT_ERRORS : EXIT_OK; }

}  // namespace quorvane::cli
