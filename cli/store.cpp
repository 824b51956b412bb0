#include "cli/store.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "discovery/profile_locator.h"
#include "discovery/profile_lock.h"

namespace quorvane::cli {

namespace {

mail_account local_folders_account(const std::string& dir) {
  mail_account a;
  a.type = "none";
  a.display_name = "Local Folders";
  a.hostname = "Local Folders";
  a.directory = dir;
  a.local_folders = true;
  return a;
}

}  // namespace

bool resolve_store(command_env& env) {
  if (!env.options.local_folders.empty()) {
    if (!env.options.account.empty())
      throw usage_error("--account picks a store of the profile; it cannot go with --local-folders");
    env.local_folders_dir = env.options.local_folders;
    if (!env.ctx.fs.is_dir(env.local_folders_dir)) {
      std::fprintf(stderr, "quorvane-cli: %s is not a directory\n", env.local_folders_dir.c_str());
      return false;
    }
    if (env.local_folders_dir.back() != '/') env.local_folders_dir += '/';
    env.profile_dir = profile_dir_of(env.local_folders_dir);
    env.account = local_folders_account(env.local_folders_dir);
    env.account.maildir = looks_like_maildir(env.local_folders_dir, env.ctx.fs);
    return true;
  }
  // As the desktop application does at start-up; its log lines are printed.
  profile_lookup lookup;
  lookup.profile_name = env.options.profile;
  locate_profile(lookup, env.log, env.ctx.fs);
  std::fflush(stdout);
  // A mistyped profile name must not send the command to the default profile.
  if (!env.options.profile.empty() &&
      std::find(lookup.profile_names.begin(), lookup.profile_names.end(), env.options.profile) ==
          lookup.profile_names.end()) {
    std::string known;
    for (const auto& name : lookup.profile_names) known += (known.empty() ? "" : ", ") + ("\"" + name + "\"");
    std::fprintf(stderr, "quorvane-cli: no profile \"%s\"%s%s%s\n", env.options.profile.c_str(),
                 lookup.profiles_ini.empty() ? "" : (" in " + lookup.profiles_ini).c_str(),
                 known.empty() ? "" : "; profiles: ", known.c_str());
    return false;
  }
  env.profile_dir = lookup.profile_dir;
  if (!env.options.account.empty()) {
    if (lookup.accounts.empty()) {
      std::fprintf(stderr, "quorvane-cli: no accounts found in the profile (see the log above)\n");
      return false;
    }
    const mail_account* chosen = find_account(lookup.accounts, env.options.account);
    if (chosen == nullptr) {
      std::string names;
      for (const auto& a : lookup.accounts) names += (names.empty() ? "" : ", ") + a.display_name;
      throw usage_error("no account " + env.options.account + "; the accounts are: " + names);
    }
    env.account = *chosen;
    if (!chosen->local_folders) {
      env.local_folders_dir = chosen->directory;
      return true;
    }
  }
  if (lookup.local_folders_dir.empty()) {
    std::fprintf(stderr,
                 "quorvane-cli: no Local Folders directory found (see the log above); "
                 "use --local-folders DIR\n");
    return false;
  }
  env.local_folders_dir = lookup.local_folders_dir;
  if (env.options.account.empty()) {
    env.account = local_folders_account(env.local_folders_dir);
    for (const auto& a : lookup.accounts)
      if (a.local_folders) env.account = a;
  }
  env.account.directory = env.local_folders_dir;
  return true;
}

bool store_in_use(const command_env& env) { return profile_in_use(env.profile_dir); }

}  // namespace quorvane::cli
