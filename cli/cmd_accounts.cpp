// quorvane-cli accounts: the accounts of the profile whose mail Quorvane can
// name, Local Folders first: each one's name (for --account), kind, server
// key, what operations may do with its store, and the store directory.

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "discovery/profile_locator.h"

namespace quorvane::cli {

int run_accounts(command_env& env) {
  env.arguments.finish();
  profile_lookup lookup;
  lookup.profile_name = env.options.profile;
  locate_profile(lookup, env.log, env.ctx.fs);
  std::fflush(stdout);
  if (lookup.accounts.empty()) {
    std::fprintf(stderr, "quorvane-cli: no accounts found (see the log above)\n");
    return EXIT_USAGE;  // nothing to work on, as for every command without a profile
  }
  if (env.options.json) {
    std::vector<std::string> accounts;
    for (const auto& a : lookup.accounts)
      accounts.push_back(json_object()
                             .text("name", a.display_name)
                             .text("kind", a.type)
                             .text("server", a.server_key)
                             .text("access", a.access_text())
                             .text("directory", a.directory)
                             .boolean("local_folders", a.local_folders)
                             .str());
    print_json(json_object().text("profile", lookup.profile_dir).add("accounts", json_array(accounts)).str());
    return EXIT_OK;
  }
  size_t name_width = 4, server_width = 6, access_width = 6;
  for (const auto& a : lookup.accounts) {
    name_width = std::max(name_width, a.display_name.size());
    server_width = std::max(server_width, a.server_key.size());
    access_width = std::max(access_width, a.access_text().size());
  }
  const auto row = [&](const std::string& name, const std::string& kind, const std::string& server,
                       const std::string& access, const std::string& dir) {
    std::printf("%-*s  %-4s  %-*s  %-*s  %s\n", static_cast<int>(name_width), name.c_str(), kind.c_str(),
                static_cast<int>(server_width), server.c_str(), static_cast<int>(access_width), access.c_str(),
                dir.c_str());
  };
  row("NAME", "KIND", "SERVER", "ACCESS", "DIRECTORY");
  for (const auto& a : lookup.accounts) row(a.display_name, a.type, a.server_key, a.access_text(), a.directory);
  std::fflush(stdout);
  return EXIT_OK;
}

}  // namespace quorvane::cli
