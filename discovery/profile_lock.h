#pragma once
// Whether a running Thunderbird has a profile open. Rewriting or deleting
// files of a store Thunderbird has open loses mail: it keeps writing to the
// file it opened, which may by then be the moved-aside copy.

#include <string>

namespace quorvane {

bool profile_in_use(const std::string& profile_dir);

// The profile directory that holds a Local Folders directory, if any: the
// nearest ancestor with a prefs.js. "" when there is none.
std::string profile_dir_of(const std::string& local_folders_dir);

}  // namespace quorvane
