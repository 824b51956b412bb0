/*
 * Picks the store a command works on and fills the command's environment from it. resolve_store
 * tries the options in turn. A directory given by --local-folders is taken as Local Folders
 * without any profile lookup. Otherwise the profile is looked up and must match a named --profile.
 * --account then picks one of its accounts, whose own directory is used unless it is Local
 * Folders. In every other case the profile's Local Folders directory is used. store_in_use asks
 * whether the profile directory found is in use.
 */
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

// --local-folders DIR: that directory, taken as Local Folders.
bool use_given_directory(command_env& env) {
  // Checked before the directory, so this combination is a usage error whatever the directory is.
  if (!env.options.account.empty())
    throw usage_error("--account picks a store of the profile; it cannot go with --local-folders");
  env.local_folders_dir = env.options.local_folders;
  if (!env.ctx.fs.is_dir(env.local_folders_dir)) {
    std::fprintf(stderr, "quorvane-cli: %s is not a directory\n", env.local_folders_dir.c_str());
    return false;
  }
  // back() has a character to read, since resolve_store calls this only for a non-empty option;
  // "/mail/Local" becomes "/mail/Local/".
  if (env.local_folders_dir.back() != '/') env.local_folders_dir += '/';
  env.profile_dir = profile_dir_of(env.local_folders_dir);
  env.account = local_folders_account(env.local_folders_dir);
  env.account.maildir = looks_like_maildir(env.local_folders_dir, env.ctx.fs);
  return true;
}

// As the desktop application does at start-up; its log lines are printed.
profile_lookup look_up_profile(const command_env& env) {
  profile_lookup lookup;
  lookup.profile_name = env.options.profile;
  locate_profile(lookup, env.log, env.ctx.fs);
  // Flushed so that the lookup's lines on standard output come out before any error printed on
  // standard error afterwards.
  std::fflush(stdout);
  return lookup;
}

// A mistyped profile name must not send the command to the default profile.
bool profile_found(const command_env& env, const profile_lookup& lookup) {
  // An empty --profile means the default profile and always passes; a named one must equal a found
  // profile name exactly.
  if (env.options.profile.empty() || std::find(lookup.profile_names.begin(), lookup.profile_names.end(),
                                               env.options.profile) != lookup.profile_names.end())
    return true;
  std::string known;
  // Names are quoted and comma-joined: profiles a and b give "a", "b" each in quotes.
  for (const auto& name : lookup.profile_names) known += (known.empty() ? "" : ", ") + ("\"" + name + "\"");
  std::fprintf(stderr, "quorvane-cli: no profile \"%s\"%s%s%s\n", env.options.profile.c_str(),
               lookup.profiles_ini.empty() ? "" : (" in " + lookup.profiles_ini).c_str(),
               known.empty() ? "" : "; profiles: ", known.c_str());
  return false;
}

enum class account_choice { failed, store_found, local_folders };

// --account NAME: that account; its store, unless it is Local Folders,
// whose directory the profile lookup found.
account_choice choose_account(command_env& env, const profile_lookup& lookup) {
  if (lookup.accounts.empty()) {
    std::fprintf(stderr, "quorvane-cli: no accounts found in the profile (see the log above)\n");
    return account_choice::failed;
  }
  const mail_account* chosen = find_account(lookup.accounts, env.options.account);
  if (chosen == nullptr) {
    std::string names;
    for (const auto& a : lookup.accounts) names += (names.empty() ? "" : ", ") + a.display_name;
    // Thrown rather than returned: a wrong name is bad usage, and the message offers every
    // account's display name.
    throw usage_error("no account " + env.options.account + "; the accounts are: " + names);
  }
  env.account = *chosen;
  // Local Folders takes its directory from the lookup, not from the account, so the caller goes on
  // to use_local_folders with env.account already set.
  if (chosen->local_folders) return account_choice::local_folders;
  env.local_folders_dir = chosen->directory;
  return account_choice::store_found;
}

// The profile's Local Folders, with its account when the profile has one.
bool use_local_folders(command_env& env, const profile_lookup& lookup) {
  if (lookup.local_folders_dir.empty()) {
    std::fprintf(stderr,
                 "quorvane-cli: no Local Folders directory found (see the log above); "
                 "use --local-folders DIR\n");
    return false;
  }
  env.local_folders_dir = lookup.local_folders_dir;
  // With --account naming Local Folders, choose_account has set env.account already. Otherwise a
  // built Local Folders account is used, replaced by the profile's own when it lists one; the last
  // such account wins.
  if (env.options.account.empty()) {
    env.account = local_folders_account(env.local_folders_dir);
    for (const auto& a : lookup.accounts)
      if (a.local_folders) env.account = a;
  }
  // In both cases the account's directory becomes the lookup's.
  env.account.directory = env.local_folders_dir;
  return true;
}

}  // namespace

bool resolve_store(command_env& env) {
  if (!env.options.local_folders.empty()) return use_given_directory(env);
  const profile_lookup lookup = look_up_profile(env);
  if (!profile_found(env, lookup)) return false;
  env.profile_dir = lookup.profile_dir;
  if (!env.options.account.empty()) {
    const account_choice choice = choose_account(env, lookup);
    // store_found gives true and failed gives false; only local_folders falls through.
    if (choice != account_choice::local_folders) return choice == account_choice::store_found;
  }
  return use_local_folders(env, lookup);
}

bool store_in_use(const command_env& env) { return profile_in_use(env.profile_dir); }

}  // namespace quorvane::cli
