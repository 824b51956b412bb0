#include "cli/store.h"

#include <cstdio>

namespace quorvane::cli {

bool resolve_store(command_env& env) {
  if (env.options.local_folders.empty()) {
    std::fprintf(stderr, "quorvane-cli: no store given; use --local-folders DIR\n");
    return false;
  }
  env.local_folders_dir = env.options.local_folders;
  if (!env.ctx.fs.is_dir(env.local_folders_dir)) {
    std::fprintf(stderr, "quorvane-cli: %s is not a directory\n", env.local_folders_dir.c_str());
    return false;
  }
  if (env.local_folders_dir.back() != '/') env.local_folders_dir += '/';
  return true;
}

bool store_in_use(const command_env&) { return false; }

}  // namespace quorvane::cli
