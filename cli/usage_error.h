#pragma once
// A command line that cannot be run as written: printed as
// "quorvane-cli: <message>" and the program ends with EXIT_USAGE.

#include <stdexcept>

namespace quorvane::cli {

struct usage_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace quorvane::cli
