#pragma once
// The desktop application's two command-line parameters are found anywhere
// inside an argument ("debuglevel2", "-profileWork"): these readers follow
// that rule. Arguments exclude the program path.

#include <string>
#include <vector>

namespace quorvane {

// True when at least one argument contains `name` (case-sensitive).
bool has_param(const std::vector<std::string>& args, const std::string& name);
// The last argument that contains `name`, with the first occurrence of
// `name` deleted; "" when none contains it.
std::string param_value(const std::vector<std::string>& args, const std::string& name);

}  // namespace quorvane
