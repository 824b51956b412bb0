/*
 * Matches substrings over the argument list. One function tests whether a name occurs; the other
 * returns the last matching argument with the name cut out.
 */
#include "shell/command_line.h"

namespace quorvane {

bool has_param(const std::vector<std::string>& args, const std::string& name) {
  for (const auto& a : args)
    if (a.find(name) != std::string::npos) return true;
  return false;
}

std::string param_value(const std::vector<std::string>& args, const std::string& name) {
  std::string result;
  for (const auto& a : args) {
    const size_t at = a.find(name);
    // Later matches overwrite the result, so the last one wins: "debuglevel2" with the name
    // "debuglevel" yields "2".
    if (at != std::string::npos) result = a.substr(0, at) + a.substr(at + name.size());
  }
  return result;
}

}  // namespace quorvane
