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
  std::string server_key = "server1";                       // "" = no localfoldersserver line
  std::string directory;                                    // absolute entry, "" = no line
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

// $HOME/.thunderbird/ with one profile "accounts" holding every kind of
// store Thunderbird makes, with prefs.js written as Thunderbird writes it:
//  - Local Folders in Mail/Local Folders (the write_store() folders);
//  - a POP3 account without a name pref (shown as anna@pop.example.com) in
//    Mail/pop.example.com: Inbox (6 messages, 2 marked deleted, 2 with the
//    Message-ID of a message in Inbox.sbd/Archive), Inbox.sbd/Archive (2),
//    Sent (1), Trash (1, deleted);
//  - a feed account "Blogs & News Feeds" in Mail/Feeds (feeds.json and
//    feeditems.json beside a Planet folder of 2 messages);
//  - an IMAP account in ImapMail/imap.example.org (INBOX of 3 messages, one
//    marked deleted, and INBOX.sbd/Lists);
//  - a POP3 account "Maildir POP" kept in a maildir store in Mail/pop.example.net;
//  - a news account, which is not listed.
// The account order puts POP3 first and Local Folders second. Returns the
// profile directory, ending with '/'.
std::string write_accounts_home(const std::string& home);

// Text of the profiles.ini written by write_thunderbird_home().
std::string standard_profiles_ini();

}  // namespace quorvane::testing
