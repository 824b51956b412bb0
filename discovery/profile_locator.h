#pragma once
// Finds Thunderbird's profile list, chooses a profile and reads the Local
// Folders directory from its prefs.js, logging every step.

#include <string>
#include <vector>

#include "discovery/accounts.h"
#include "mailbox/io/file_system.h"
#include "mailbox/run/report.h"

namespace quorvane {

struct profile_lookup {
  std::string profile_name;                // in: the wanted profile ("" = none); out: the one used
  std::vector<std::string> profile_names;  // out: every profile section's name, in file order
  std::string profile_dir;                 // out: the chosen profile's directory, ending with '/'
  std::string local_folders_dir;           // out: ending with '/', "" when any step failed
  std::string profiles_ini;                // out: the profiles.ini used, "" when none was found
  // Where to look for profiles.ini, in order; empty = the platform's places.
  std::vector<std::string> candidates;

  // out: the section of each entry of profile_names, and the section chosen
  // ("" when the lookup stopped before a profile was chosen).
  std::vector<std::string> profile_sections;
  std::string chosen_section;

  // out: every account of the chosen profile whose mail Quorvane can name,
  // Local Folders first; empty when prefs.js was not read.
  std::vector<mail_account> accounts;
};

void locate_profile(profile_lookup& lookup, reporter& log, file_system& fs = file_system::real());

}  // namespace quorvane
