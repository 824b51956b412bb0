// quorvane-cli demo-store [DIR]: writes the sample profile and store, so
// Quorvane can be tried without Thunderbird, and prints its Local Folders
// directory for --local-folders.

#include <cstdio>

#include "cli/commands.h"
#include "discovery/demo_store.h"
#include "mailbox/run/platform.h"

namespace quorvane::cli {

int run_demo_store(command_env& env) {
  const std::vector<std::string>& args = env.arguments.rest();
  if (args.size() > 1) throw usage_error("demo-store takes at most one directory");
  if (!args.empty() && args[0].rfind("-", 0) == 0) throw usage_error("unexpected argument " + args[0]);
  const std::string dir = args.empty() ? platform::data_dir() + "/demo" : args[0];
  demo_store store;
  std::string error;
  if (!make_demo_store(dir, store, error)) {
    std::fprintf(stderr, "quorvane-cli: %s\n", error.c_str());
    return EXIT_ERRORS;
  }
  std::string shown = store.local_folders_dir;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  std::printf("%s\n", shown.c_str());
  return EXIT_OK;
}

}  // namespace quorvane::cli
