#pragma once
// Thunderbird profile trees for the discovery tests, laid out as a Linux
// Thunderbird leaves them under $HOME/.thunderbird: a profiles.ini with
// [Install...], [Profile...] and [General] sections, profile directories
// with a prefs.js full of unrelated lines, and a small Local Folders store.

#include <sys/types.h>

#include <string>

namespace quorvane::testing {

// A child process that holds a write record lock on `file` until released,
// as a running Thunderbird holds .parentlock. A lock of the test process
// itself would not show: record locks never conflict with their owner.
class lock_holder {
 public:
  explicit lock_holder(const std::string& file);
  ~lock_holder() { release(); }
  lock_holder(const lock_holder&) = delete;
  lock_holder& operator=(const lock_holder&) = delete;
  void release();
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool locked_ = false;
};

struct prefs_options {
  std::string server_key = "server1";             // "" = no localfoldersserver line
  std::string directory;                           // absolute entry, "" = no line
  std::string directory_rel = "[ProfD]Mail/Local Folders";  // "" = no line
};

// A prefs.js as Thunderbird writes it: comment header, sorted lines, quoted
// values with escaped quotes and Windows paths with doubled backslashes.
std::string prefs_js(const prefs_options& options);

// Writes the mbox files of a small store: Inbox (with Inbox.sbd/Sub),
// Trash, their .msf indexes and the .dat files Thunderbird keeps beside them.
void write_store(const std::string& local_folders_dir);

// $HOME/.thunderbird/ with two profiles: "default-release" (Profile0, the one
// the [Install...] section records) and "default" (Profile1, an abandoned
// profile still marked Default=1). Each gets a prefs.js and a store in
// Mail/Local Folders. Returns the .thunderbird directory, ending with '/'.
std::string write_thunderbird_home(const std::string& home);

// Text of the profiles.ini written by write_thunderbird_home().
std::string standard_profiles_ini();

}  // namespace quorvane::testing
