/*
 * Reads the mail accounts from a profile's prefs and says what may be done with each store.
 * read_accounts takes the Local Folders server first. It then adds each listed account whose
 * server has a listed type, skipping servers already taken and those deferred to another account.
 * read_server fills one account from its prefs and checks its directory on disk. access,
 * access_text and the refusals decide from the same facts: maildir, a missing directory, or type
 * imap.
 */
#include "discovery/accounts.h"

#include <algorithm>

#include "discovery/ini_file.h"
#include "mailbox/run/platform.h"

namespace quorvane {

namespace {

std::string trimmed(const std::string& s) {
  // Only spaces and tabs are trimmed; an all-blank string gives "".
  const size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  const size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  // `<=` lets the text after the last comma be read: "a, b," gives "a" and "b", "a,,b" skips the
  // empty item, and an empty text gives nothing.
  while (pos <= text.size()) {
    // Without a further comma, find gives npos and min turns it into text.size(), so the last item
    // runs to the end.
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string item = trimmed(text.substr(pos, comma - pos));
    if (!item.empty()) out.push_back(item);
    pos = comma + 1;
  }
  return out;
}

bool is_listed_type(const std::string& type) {
  return type == "none" || type == "pop3" || type == "rss" || type == "imap";
}

mail_account read_server(const tjsfile& prefs, const std::string& server, const std::string& profile_dir,
                         file_system& fs) {
  const auto pref = [&](const char* name) { return prefs.get_value("mail.server." + server + "." + name, ""); };
  mail_account a;
  a.server_key = server;
  a.type = pref("type");
  a.hostname = pref("hostname");
  a.display_name = pref("name");
  if (a.display_name.empty()) {
    // As Thunderbird names a server without a name of its own.
    const std::string user = pref("userName");
    // The user name and host name are joined by "@"; without a user name the host name alone is
    // used.
    a.display_name = user.empty() ? a.hostname : user + "@" + a.hostname;
  }
  std::string dir = server_directory(prefs, server, profile_dir, fs);
  // A directory missing on disk stays empty, which access() reads as no store.
  if (!dir.empty() && fs.is_dir(dir)) {
    a.directory = platform::absolute_path(dir);
    if (a.directory.back() != platform::separator) a.directory += platform::separator;
  }
  // Maildir when the store pref names the maildir contract, or when the directory's layout looks
  // like one.
  a.maildir = pref("storeContractID") == maildir_store_contract ||
              (!a.directory.empty() && looks_like_maildir(a.directory, fs));
  return a;
}

}  // namespace

store_access mail_account::access() const {
  // The order matters: maildir and a missing directory are checked before the type, so an IMAP
  // maildir store gets none, not read_only.
  if (maildir || directory.empty()) return store_access::none;
  if (type == "imap") return store_access::read_only;
  return store_access::full;
}

std::string mail_account::access_text() const {
  if (maildir) return "maildir store: not operated on";
  if (directory.empty()) return "no store directory";
  if (type == "imap") return "read-only: scan and backup only";
  return "maintained";
}

std::string mail_account::read_refusal() const {
  if (maildir)
    return "[" + display_name +
           "] keeps its mail in a maildir store, one file per message; Quorvane works only on mbox folders and "
           "leaves this store alone.";
  if (directory.empty()) return "[" + display_name + "] has no store directory.";
  return "";
}

std::string mail_account::change_refusal() const {
  // Whatever refuses reading also refuses changes; IMAP refuses changes only.
  if (const std::string r = read_refusal(); !r.empty()) return r;
  if (type == "imap")
    return "[" + display_name +
           "] is an IMAP account: its folders are Thunderbird's offline copies of the mail on the server, which "
           "Thunderbird replaces from the server. Changing them saves nothing and puts Thunderbird out of step "
           "with the server, so only scanning and backup are offered.";
  return "";
}

std::string server_directory(const tjsfile& prefs, const std::string& server_key, const std::string& profile_dir,
                             file_system& fs) {
  static const std::string profd = "[ProfD]";
  const std::string relative = prefs.get_value("mail.server." + server_key + ".directory-rel", "");
  // A relative pref such as "[ProfD]Mail" is joined to the profile directory and used only when
  // that directory exists; otherwise the absolute pref is returned, possibly empty.
  if (relative.compare(0, profd.size(), profd) == 0 && fs.is_dir(profile_dir + relative.substr(profd.size())))
    return profile_dir + relative.substr(profd.size());
  return prefs.get_value("mail.server." + server_key + ".directory", "");
}

bool looks_like_maildir(const std::string& directory, file_system& fs) {
  std::string dir = directory;
  if (dir.empty()) return false;
  if (dir.back() != platform::separator) dir += platform::separator;
  // Any one of cur, new or tmp is enough.
  const auto holds_maildir_parts = [&fs](const std::string& d) {
    return fs.is_dir(d + "cur") || fs.is_dir(d + "new") || fs.is_dir(d + "tmp");
  };
  if (holds_maildir_parts(dir)) return true;
  std::vector<dir_entry> entries;
  // Also one level down, so a store whose folders are each maildirs counts; a directory that
  // cannot be listed gives false.
  if (!fs.list_dir(dir, entries)) return false;
  for (const auto& e : entries)
    if (e.is_dir && holds_maildir_parts(dir + e.name + platform::separator)) return true;
  return false;
}

std::vector<mail_account> read_accounts(const tjsfile& prefs, const std::string& profile_dir, file_system& fs) {
  std::vector<mail_account> out;
  const std::string local_server = prefs.get_value("mail.accountmanager.localfoldersserver", "");
  std::string local_account;
  std::vector<std::pair<std::string, std::string>> listed;  // account, server
  for (const auto& account : split_list(prefs.get_value("mail.accountmanager.accounts", ""))) {
    const std::string server = prefs.get_value("mail.account." + account + ".server", "");
    if (server.empty()) continue;
    // When several accounts share the Local Folders server, the last one listed gives the key.
    if (server == local_server) local_account = account;
    listed.emplace_back(account, server);
  }
  // Local Folders goes first whatever its place among the accounts, and is added even when no
  // account names its server, then with an empty account key.
  if (!local_server.empty()) {
    mail_account a = read_server(prefs, local_server, profile_dir, fs);
    a.account_key = local_account;
    a.local_folders = true;
    if (a.type.empty()) a.type = "none";
    if (a.display_name.empty()) a.display_name = "Local Folders";
    out.push_back(std::move(a));
  }
  for (const auto& [account, server] : listed) {
    if (server == local_server) continue;
    // Named copy: clang before 16 cannot capture a structured binding.
    const std::string& key = server;
    // A server shared by several accounts is listed once, under the first of them.
    if (std::any_of(out.begin(), out.end(), [&key](const mail_account& a) { return a.server_key == key; })) continue;
    mail_account a = read_server(prefs, server, profile_dir, fs);
    // Only the types none, pop3, rss and imap are kept.
    if (!is_listed_type(a.type)) continue;
    // A POP3 account set to the global inbox keeps no folders of its own.
    if (!prefs.get_value("mail.server." + server + ".deferred_to_account", "").empty()) continue;
    a.account_key = account;
    if (a.display_name.empty()) a.display_name = server;
    out.push_back(std::move(a));
  }
  return out;
}

const mail_account* find_account(const std::vector<mail_account>& accounts, const std::string& name) {
  // Exact matches over all accounts come first, then case-insensitive ones, so an exact match on a
  // later account beats a case-only match on an earlier one.
  for (const auto& a : accounts)
    if (a.display_name == name || a.server_key == name || a.hostname == name) return &a;
  for (const auto& a : accounts)
    if (equals_ignore_case(a.display_name, name) || equals_ignore_case(a.server_key, name) ||
        equals_ignore_case(a.hostname, name))
      return &a;
  return nullptr;
}

}  // namespace quorvane
