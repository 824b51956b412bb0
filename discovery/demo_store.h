#pragma once
// A small sample Thunderbird profile with a Local Folders store (deleted
// messages, duplicates, attachments, subfolders) and the stores of a POP3, a
// feed, an IMAP and a maildir account beside it, so that Quorvane can be
// tried on a machine without Thunderbird.

#include <string>

namespace quorvane {

struct demo_store {
  std::string thunderbird_dir;    // holds profiles.ini
  std::string profile_dir;        // holds prefs.js
  std::string local_folders_dir;  // ends with '/'
};

// Creates the sample under `dir` unless it is already there (then it is
// left as the user left it). False with a reason in `error`.
bool make_demo_store(const std::string& dir, demo_store& out, std::string& error);

}  // namespace quorvane
