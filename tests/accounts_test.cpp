// The accounts of a profile as prefs.js names them: which are listed, in
// which order, under which name, where their stores are and what may be done
// with them.

#include <gtest/gtest.h>

#include "discovery/accounts.h"
#include "discovery/folder_tree.h"
#include "discovery/profile_locator.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Runs the whole lookup, from profiles.ini through locate_profile, over the profile that
// write_accounts_home writes, and checks every listed account row by row. The table is in list
// order. accounts[0], [2], [3] and [4] are also used by position further down, so an account that
// moves in the list shifts each of those checks.
TEST(Accounts, EveryStoreKindOfAThunderbirdProfile) {
  scoped_test_env env;
  const std::string profile = testing::write_accounts_home(env.path("home"));
  profile_lookup lookup;
  lookup.candidates = {env.path("home/.thunderbird/profiles.ini")};
  recording_reporter log;
  locate_profile(lookup, log);
  EXPECT_EQ(lookup.local_folders_dir, profile + "Mail/Local Folders/");

  // One expected account. `access_text` is the exact text access_text() must give, and `directory`
  // is joined to the profile path before it is compared.
  struct row {
    const char* name;
    const char* type;
    const char* server;
    const char* directory;  // below the profile
    store_access access;
    const char* access_text;
  };
  // Local Folders heads the list although its server is server2 and its account key is account2,
  // checked below. There is no row for a news account.
  const row expected[] = {
      {"Local Folders", "none", "server2", "Mail/Local Folders/", store_access::full, "maintained"},
      {"anna@pop.example.com", "pop3", "server1", "Mail/pop.example.com/", store_access::full, "maintained"},
      {"Blogs & News Feeds", "rss", "server3", "Mail/Feeds/", store_access::full, "maintained"},
      {"anna@example.org@imap.example.org", "imap", "server4", "ImapMail/imap.example.org/", store_access::read_only,
       "read-only: scan and backup only"},
      {"Maildir POP", "pop3", "server5", "Mail/pop.example.net/", store_access::none, "maildir store: not operated on"},
  };
  // The count is checked before the loop indexes by position. An extra account, such as the news
  // one, fails here with that message instead of shifting every row after it.
  ASSERT_EQ(lookup.accounts.size(), std::size(expected)) << "the news account is not listed";
  for (size_t i = 0; i < std::size(expected); ++i) {
    const mail_account& a = lookup.accounts[i];
    const row& r = expected[i];
    EXPECT_EQ(a.display_name, r.name);
    EXPECT_EQ(a.type, r.type) << r.name;
    EXPECT_EQ(a.server_key, r.server) << r.name;
    EXPECT_EQ(a.directory, profile + r.directory) << r.name;
    EXPECT_EQ(a.access(), r.access) << r.name;
    EXPECT_EQ(a.access_text(), r.access_text) << r.name;
    // Only a fully maintained store has no change refusal. A read-only store such as the IMAP one
    // refuses changes but not reading; only access none refuses reading as well.
    EXPECT_EQ(a.change_refusal().empty(), r.access == store_access::full) << r.name;
    EXPECT_EQ(a.read_refusal().empty(), r.access != store_access::none) << r.name;
  }
  EXPECT_TRUE(lookup.accounts[0].local_folders);
  EXPECT_EQ(lookup.accounts[0].account_key, "account2");
  // Each refusal names its reason, so a user told "no" learns why.
  EXPECT_NE(lookup.accounts[3].change_refusal().find("IMAP account"), std::string::npos);
  EXPECT_NE(lookup.accounts[4].read_refusal().find("maildir store"), std::string::npos);
  // The log line for an account joins its quoted name, its type in brackets, its full directory
  // and its access text.
  EXPECT_TRUE(log.has_line("Account \"Maildir POP\" (pop3): " + profile +
                           "Mail/pop.example.net/, maildir store: not operated on"))
      << log.text();

  // The feed store's data files are not folders.
  const folder_tree feeds = build_folder_tree({{"Blogs & News Feeds", lookup.accounts[2].directory}}, log);
  // Exactly two folders, in this order. Any other file of the feed directory taken for a folder
  // would raise the count.
  ASSERT_EQ(feeds.root->descendants.size(), 2u);
  EXPECT_EQ(feeds.root->descendants[0]->name, "Planet");
  EXPECT_EQ(feeds.root->descendants[1]->name, "Trash");
}

// A profile whose prefs.js holds only the lines under test.
std::vector<mail_account> accounts_of(const scoped_test_env& env, const std::string& prefs) {
  // A fresh "profile/" directory under the test environment. "[ProfD]" entries resolve below it,
  // as the expected directories in the tests show.
  const std::string profile = env.path("profile/");
  // prefs.js holds only the given lines, so every account read comes from them.
  write_file(profile + "prefs.js", prefs);
  return read_accounts(tjsfile(profile + "prefs.js"), profile);
}

// One user_pref line with key and value in double quotes. Neither is escaped, so both must be free
// of quotes and backslashes.
std::string pref(const std::string& key, const std::string& value) {
  return "user_pref(\"" + key + "\", \"" + value + "\");\n";
}

// Of six accounts with a server, three survive the list "a3, a1,a9 , a2,a4,a5,a6,a1". The Local
// Folders account (a2) moves to the front, and a3 and a1 follow in listed order. a9 has no server
// and a1's second mention adds nothing. a4 defers to another account, a5 is nntp and a6 is
// exchange.
TEST(Accounts, OrderNamesDirectoriesAndWhatIsLeftOut) {
  scoped_test_env env;
  const std::string profile = env.path("profile/");
  // The Inbox files make these directories exist. A store directory that does not exist is read as
  // none (see the maildir test).
  write_file(profile + "Mail/Local Folders/Inbox", "");
  write_file(profile + "Mail/pop.example.com/Inbox", "");
  write_file(profile + "Mail/global/Inbox", "");
  // The moved profile's store really is here, outside the profile.
  write_file(env.path("elsewhere/Inbox"), "");
  const auto accounts = accounts_of(
      env, pref("mail.account.a1.server", "s1") + pref("mail.account.a2.server", "s2") +
               pref("mail.account.a3.server", "s3") + pref("mail.account.a4.server", "s4") +
               pref("mail.account.a5.server", "s5") + pref("mail.account.a6.server", "s6") +
               // spaces and an account without a server, as hand edits leave them
               pref("mail.accountmanager.accounts", "a3, a1,a9 , a2,a4,a5,a6,a1") +
               pref("mail.accountmanager.localfoldersserver", "s2") +
               pref("mail.server.s1.directory-rel", "[ProfD]Mail/pop.example.com") +
               pref("mail.server.s1.hostname", "pop.example.com") + pref("mail.server.s1.type", "pop3") +
               pref("mail.server.s1.userName", "anna") +
               // no name, no type, no directory: Local Folders all the same
               pref("mail.server.s2.directory-rel", "[ProfD]Mail/Local Folders") +
               // a moved profile: the relative entry names nothing, the absolute one holds
               pref("mail.server.s3.directory", env.path("elsewhere")) +
               pref("mail.server.s3.directory-rel", "[ProfD]Mail/gone") + pref("mail.server.s3.hostname", "Feeds") +
               pref("mail.server.s3.type", "rss") +
               // the global inbox: no store of its own
               pref("mail.server.s4.deferred_to_account", "a2") +
               pref("mail.server.s4.directory-rel", "[ProfD]Mail/global") + pref("mail.server.s4.type", "pop3") +
               pref("mail.server.s5.hostname", "news.example.org") + pref("mail.server.s5.type", "nntp") +
               pref("mail.server.s6.hostname", "x.example.org") + pref("mail.server.s6.type", "exchange"));
  // A count of 3 proves that the skipped accounts leave no gap.
  ASSERT_EQ(accounts.size(), 3u);
  // s2 has no name, type or hostname, yet as localfoldersserver it is named "Local Folders" and
  // typed "none".
  EXPECT_EQ(accounts[0].display_name, "Local Folders");
  EXPECT_EQ(accounts[0].type, "none");
  EXPECT_EQ(accounts[0].directory, profile + "Mail/Local Folders/");
  // s3 has no name, so its hostname "Feeds" is shown. The POP account has neither and is named
  // userName@hostname.
  EXPECT_EQ(accounts[1].display_name, "Feeds");
  // The relative entry "[ProfD]Mail/gone" names a missing directory, so the absolute entry is
  // used, with a slash appended.
  EXPECT_EQ(accounts[1].directory, env.path("elsewhere/"));
  EXPECT_EQ(accounts[2].display_name, "anna@pop.example.com");

  // Names, keys and hosts pick an account; exact spelling first.
  EXPECT_EQ(find_account(accounts, "anna@pop.example.com"), &accounts[2]);
  // A host matches regardless of letter case.
  EXPECT_EQ(find_account(accounts, "POP.example.com"), &accounts[2]);
  // A server key picks its account too.
  EXPECT_EQ(find_account(accounts, "s3"), &accounts[1]);
  // The Local Folders name also matches regardless of case.
  EXPECT_EQ(find_account(accounts, "local folders"), &accounts[0]);
  // The news server's account was left out, so its host finds nothing.
  EXPECT_EQ(find_account(accounts, "news.example.org"), nullptr);
}

// Preference names are read as Thunderbird reads them, letter case
// included: a line for "...Directory" or "...Type" is another preference,
// left by a hand edit, and must not stand in for the one Thunderbird uses.
TEST(Accounts, PreferenceNamesKeepTheirLetterCase) {
  // Every preference here has a twin that differs only in letter case. The lowercase one must win
  // each time.
  scoped_test_env env;
  const std::string profile = env.path("profile/");
  write_file(profile + "Mail/Local Folders/Inbox", "");
  write_file(env.path("wrong/Inbox"), "");
  write_file(env.path("right/Inbox"), "");
  // "Mail.AccountManager.Accounts" lists a9. If it were read, the list would be empty of real
  // accounts.
  const auto accounts = accounts_of(
      env, pref("Mail.AccountManager.Accounts", "a9") + pref("mail.account.a1.server", "server1") +
               pref("mail.account.a2.server", "server2") + pref("mail.accountmanager.accounts", "a1,a2") +
               pref("mail.accountmanager.LocalFoldersServer", "server2") +
               pref("mail.accountmanager.localfoldersserver", "server1") +
               pref("mail.server.server1.directory-rel", "[ProfD]Mail/Local Folders") +
               pref("mail.server.server2.Directory", env.path("wrong")) +
               pref("mail.server.server2.directory", env.path("right")) +
               pref("mail.server.server2.Name", "Wrong name") + pref("mail.server.server2.name", "Archive POP") +
               pref("mail.server.server2.TYPE", "imap") + pref("mail.server.server2.type", "pop3"));
  // Both accounts of the lowercase list are read, in order.
  ASSERT_EQ(accounts.size(), 2u);
  // server1 is Local Folders through the lowercase key. The "LocalFoldersServer" line naming
  // server2 counts for nothing.
  EXPECT_TRUE(accounts[0].local_folders);
  EXPECT_EQ(accounts[0].directory, profile + "Mail/Local Folders/");
  // The lowercase "name" is used, not "Name".
  EXPECT_EQ(accounts[1].display_name, "Archive POP");
  // "TYPE" says imap and is ignored. Read as imap, the account would be read-only.
  EXPECT_EQ(accounts[1].type, "pop3");
  // The "directory" holding right/ wins over "Directory" holding wrong/. Both exist, so only the
  // letter case picks between them.
  EXPECT_EQ(accounts[1].directory, env.path("right/"));
  // Full access follows from type pop3 and an mbox store.
  EXPECT_EQ(accounts[1].access(), store_access::full);
}

// A store is judged by what is on disk, not only by its settings. s1 says pop3, but its Inbox is a
// directory with cur/ and is taken as maildir. s2's Inbox is a file with Inbox.sbd beside it, so
// s2 is an mbox store.
TEST(Accounts, MaildirStoresAreKnownByTheirLayoutToo) {
  scoped_test_env env;
  const std::string profile = env.path("profile/");
  write_file(profile + "Mail/md/Inbox/cur/1", "");
  write_file(profile + "Mail/md/Inbox.msf", "");
  write_file(profile + "Mail/mbox/Inbox", "");
  write_file(profile + "Mail/mbox/Inbox.sbd/Sub", "");
  write_file(profile + "Mail/missing.txt", "");
  const auto accounts = accounts_of(
      env, pref("mail.account.a1.server", "s1") + pref("mail.account.a2.server", "s2") +
               pref("mail.account.a3.server", "s3") + pref("mail.accountmanager.accounts", "a1,a2,a3") +
               pref("mail.server.s1.directory-rel", "[ProfD]Mail/md") + pref("mail.server.s1.type", "pop3") +
               pref("mail.server.s2.directory-rel", "[ProfD]Mail/mbox") + pref("mail.server.s2.type", "pop3") +
               pref("mail.server.s3.directory-rel", "[ProfD]Mail/none") + pref("mail.server.s3.type", "imap"));
  ASSERT_EQ(accounts.size(), 3u);
  // Maildir is found from the layout alone, since no preference here says so.
  EXPECT_TRUE(accounts[0].maildir);
  // A maildir store is not worked on at all.
  EXPECT_EQ(accounts[0].access(), store_access::none);
  EXPECT_FALSE(accounts[1].maildir);
  // An mbox store of type pop3 is fully maintained.
  EXPECT_EQ(accounts[1].access(), store_access::full);
  // A store directory that does not exist is named, not worked on.
  EXPECT_EQ(accounts[2].directory, "");
  // The missing directory gives its own access text rather than the IMAP read-only one.
  EXPECT_EQ(accounts[2].access_text(), "no store directory");
  // The refusal names the server key in brackets.
  EXPECT_EQ(accounts[2].read_refusal(), "[s3] has no store directory.");
}

}  // namespace
}  // namespace quorvane
