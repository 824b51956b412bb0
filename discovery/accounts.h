#pragma once
// The mail accounts of a profile and where each keeps its mail, read from
// prefs.js the way Thunderbird reads them: the accounts in the order of
// mail.accountmanager.accounts, each with its incoming server's type, name,
// host and store directory.
//
// Local Folders, POP3 and feed accounts keep their folders as mbox files and
// get every operation. An IMAP account's folders are Thunderbird's offline
// copies of the server's mail: Thunderbird replaces them from the server, so
// changing them gains nothing and puts Thunderbird out of step with the
// server; they may be read (scanned, backed up) but not changed. A maildir
// store keeps one file per message, which no operation here understands.

#include <string>
#include <vector>

#include "discovery/prefs_file.h"
#include "mailbox/io/file_system.h"

namespace quorvane {

enum class store_access {
  full,       // every operation
  read_only,  // scanning and backup only
  none,       // named, never worked on: maildir store, or no store directory
};

struct mail_account {
  std::string account_key;   // "account3"; "" for a Local Folders server no account names
  std::string server_key;    // "server3"
  std::string type;          // "none", "pop3", "rss" or "imap"
  std::string display_name;  // the server's name, else userName@hostname
  std::string hostname;
  std::string directory;  // the store directory, ending with '/'; "" when not found
  bool local_folders = false;
  bool maildir = false;

  store_access access() const;
  // One line for listings: "maintained", "read-only: scan and backup only", ...
  std::string access_text() const;
  // Why an operation that changes files is refused here; "" when it is not.
  std::string change_refusal() const;
  // Why even reading is refused here (maildir, no directory); "" when it is not.
  std::string read_refusal() const;
};

constexpr const char* maildir_store_contract = "@mozilla.org/msgstore/maildirstore;1";

// The store directory of a server: the profile-relative entry when it names
// an existing directory (after a profile was moved the absolute one can still
// name the old copy), else the absolute entry. "" when neither is set; the
// result may name a directory that does not exist.
std::string server_directory(const tjsfile& prefs, const std::string& server_key, const std::string& profile_dir,
                             file_system& fs);

// The Local Folders account first (when mail.accountmanager.localfoldersserver
// names one), then the POP3, feed and IMAP accounts in the account order.
// News and unknown kinds are left out, and so is a POP3 account that delivers
// into another account's inbox (it keeps no mail of its own).
std::vector<mail_account> read_accounts(const tjsfile& prefs, const std::string& profile_dir,
                                        file_system& fs = file_system::real());

// Whether a directory is laid out as a maildir store: it, or one of its
// folder directories, holds cur/, new/ or tmp/.
bool looks_like_maildir(const std::string& directory, file_system& fs);

// The account a command-line name picks: the display name, the server key or
// the host name, compared exactly first and then without regard to case.
// Null when none matches.
const mail_account* find_account(const std::vector<mail_account>& accounts, const std::string& name);

}  // namespace quorvane
