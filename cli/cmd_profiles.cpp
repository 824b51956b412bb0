// quorvane-cli profiles: the Thunderbird profiles found, the one that would
// be used marked with "*".

#include <algorithm>
#include <cstdio>

#include "cli/commands.h"
#include "cli/json_writer.h"
#include "discovery/profile_locator.h"
#include "discovery/profile_lock.h"

namespace quorvane::cli {

// profile_names and profile_sections are parallel lists read at the same index. The profile in use
// is recognised by its section, not by its name.
int run_profiles(command_env& env) {
  env.arguments.finish();
  profile_lookup lookup;
  lookup.profile_name = env.options.profile;
  locate_profile(lookup, env.log, env.ctx.fs);
  // stdout is flushed first so that the message on stderr follows anything already printed. The
  // exit status is EXIT_USAGE.
  if (lookup.profile_names.empty()) {
    std::fflush(stdout);
    std::fprintf(stderr, "quorvane-cli: no Thunderbird profiles found\n");
    return EXIT_USAGE;  // nothing to work on, as for every command without a profile
  }
  if (env.options.json) {
    std::vector<std::string> profiles;
    for (size_t i = 0; i < lookup.profile_names.size(); ++i)
      profiles.push_back(json_object()
                             .text("name", lookup.profile_names[i])
                             .text("section", lookup.profile_sections[i])
                             .boolean("used", lookup.profile_sections[i] == lookup.chosen_section)
                             .str());
    // in_use reports whether the chosen profile's directory is in use.
    print_json(json_object()
                   .text("profiles_ini", lookup.profiles_ini)
                   .add("profiles", json_array(profiles))
                   .boolean("in_use", profile_in_use(lookup.profile_dir))
                   .str());
    return EXIT_OK;
  }
  // width is the longest profile name, so the bracketed sections line up. With "default" and
  // "work", "work" is padded with three spaces.
  size_t width = 0;
  for (const auto& n : lookup.profile_names) width = std::max(width, n.size());
  for (size_t i = 0; i < lookup.profile_names.size(); ++i) {
    const bool chosen = lookup.profile_sections[i] == lookup.chosen_section;
    std::printf("%s %-*s  [%s]\n", chosen ? "*" : " ", static_cast<int>(width), lookup.profile_names[i].c_str(),
                lookup.profile_sections[i].c_str());
  }
  std::fflush(stdout);
  // The warning about a running Thunderbird goes to stderr after the list is flushed, and it
  // leaves the exit status EXIT_OK.
  if (profile_in_use(lookup.profile_dir))
    std::fprintf(stderr, "quorvane-cli: warning: Thunderbird is running on profile \"%s\"\n",
                 lookup.profile_name.c_str());
  return EXIT_OK;
}

}  // namespace quorvane::cli
