// quorvane-cli on the stores of a profile's accounts: the accounts listing,
// --account, the operations on a POP3 store, and the refusals for an IMAP
// cache and a maildir store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::has_line;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;

// Each search restarts one byte past the last match, so overlapping matches all count. For
// example, count("aaa", "aa") is 2.
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// The profile is written under whatever HOME holds once `env` is built. Members initialise in
// declaration order, so `env` must stay first. `pop` ends with a slash so file names can be
// appended directly.
struct cli_accounts : ::testing::Test {
  scoped_test_env env;
  std::string profile = testing::write_accounts_home(std::getenv("HOME"));
  std::string pop = profile + "Mail/pop.example.com/";
};

// Each row is compared as a whole line, padding included, so the column widths are checked too.
// The account on news.example.org must not be listed at all.
TEST_F(cli_accounts, ListsEveryAccountWithItsStore) {
  const auto r = run_cli({"accounts"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string expected[] = {
      "NAME                               KIND  SERVER   ACCESS                           DIRECTORY",
      "Local Folders                      none  server2  maintained                       " + profile +
          "Mail/Local Folders/",
      "anna@pop.example.com               pop3  server1  maintained                       " + pop,
      "Blogs & News Feeds                 rss   server3  maintained                       " + profile + "Mail/Feeds/",
      "anna@example.org@imap.example.org  imap  server4  read-only: scan and backup only  " + profile +
          "ImapMail/imap.example.org/",
      "Maildir POP                        pop3  server5  maildir store: not operated on   " + profile +
          "Mail/pop.example.net/",
  };
  for (const auto& line : expected) EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
  EXPECT_EQ(r.out.find("news.example.org"), std::string::npos);
}

// An account can be picked by its name, by its server key or by its host name. Each way lists only
// the POP3 store, with no Local Folders subfolders.
TEST_F(cli_accounts, AccountNamesTheStoreAndItsRoot) {
  // Name, server key and host name all pick the POP3 account.
  for (const char* name : {"anna@pop.example.com", "server1", "pop.example.com"}) {
    const auto r = run_cli({"--account", name, "folders"});
    ASSERT_EQ(r.exit_code, 0) << name << "\n" << r.err;
    EXPECT_TRUE(has_line(r.out, "anna@pop.example.com  " + pop)) << r.out;
    EXPECT_TRUE(has_line(r.out, "    Archive           Inbox/Archive")) << r.out;
    EXPECT_EQ(r.out.find("Inbox/Sub"), std::string::npos) << "Local Folders is not listed";
  }
  auto r = run_cli({"--account", "anna@pop.example.com", "--folder", "anna@pop.example.com/Inbox", "folders"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(has_line(r.out, "Inbox      Inbox")) << r.out;

  // An unknown name exits with 2 and lists every account in profile order. Naming an account
  // together with --local-folders is also refused with 2.
  r = run_cli({"--account", "nobody", "folders"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("no account nobody; the accounts are: Local Folders, anna@pop.example.com, Blogs & News "
                       "Feeds, anna@example.org@imap.example.org, Maildir POP"),
            std::string::npos)
      << r.err;
  r = run_cli({"--account", "server1", "--local-folders", profile + "Mail/Local Folders", "folders"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("cannot go with --local-folders"), std::string::npos) << r.err;
}

// The search is for "\nFrom - ", so the message at the very start of the file has no newline
// before it and is missed. The four messages left after compaction therefore count as 3.
TEST_F(cli_accounts, CompactionDuplicatesAndBackupOnThePopStore) {
  const std::string local_inbox = read_file(profile + "Mail/Local Folders/Inbox");

  auto r = run_cli({"--account", "pop.example.com", "--backup-mode", "none", "compact"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  std::string inbox = read_file(pop + "Inbox");
  EXPECT_EQ(count(inbox, "\nFrom - "), 3u) << inbox;  // 6 less "Pop two" and "Pop four"
  EXPECT_EQ(inbox.find("Pop two"), std::string::npos);
  EXPECT_EQ(read_file(pop + "Trash"), "");

  // Inbox and its Archive subfolder hold the same two messages: one copy of
  // each stays unmarked across the two.
  r = run_cli({"--account", "pop.example.com", "--folder", "Inbox", "--backup-mode", "none", "dedupe"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  inbox = read_file(pop + "Inbox");
  const std::string archive = read_file(pop + "Inbox.sbd/Archive");
  const std::string both = inbox + archive;
  EXPECT_EQ(count(both, "X-Mozilla-Status: 0009"), 2u) << both;
  EXPECT_EQ(count(both, "X-Mozilla-Status: 0001"), 4u) << both;  // a1, a2 once each, p1, p3

  // `unzip -Z1` lists one entry name per line. Putting "\n" in front of the listing lets even the
  // first entry be matched as the start of a line. The popstate file must not be archived.
  const std::string to = env.path("backups");
  std::filesystem::create_directories(to);
  r = run_cli({"--account", "anna@pop.example.com", "backup", "--to", to});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string archive_list = testing::shell("unzip -Z1 " + testing::sh_quote(to) + "/*.zip");
  for (const char* entry : {"pop.example.com/Inbox\n", "pop.example.com/Inbox.sbd/Archive\n", "pop.example.com/Sent\n",
                            "pop.example.com/Trash\n"})
    EXPECT_NE(("\n" + archive_list).find(std::string("\n") + entry), std::string::npos) << entry << archive_list;
  EXPECT_EQ(archive_list.find("popstate"), std::string::npos);

  // Every operation here named the POP3 account, so the Local Folders Inbox must be unchanged byte
  // for byte.
  EXPECT_EQ(read_file(profile + "Mail/Local Folders/Inbox"), local_inbox);
}

TEST_F(cli_accounts, ImapIsReadOnlyAndMaildirIsLeftAlone) {
  const std::string imap_inbox = profile + "ImapMail/imap.example.org/INBOX";
  const std::string before = read_file(imap_inbox);
  const std::string imap = "imap.example.org";
  // Each with options it accepts: a faulty option is reported before the store is looked at.
  for (const char* command : {"compact", "dedupe", "cleanup-msf", "cleanup-mozmsgs", "undelete", "strip-attachments"}) {
    std::vector<std::string> args{"--account", imap, command};
    if (std::string(command) == "strip-attachments") args.insert(args.end(), {"--name", "*.pdf"});
    const auto r = run_cli(args);
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_TRUE(has_line(r.err, std::string("quorvane-cli: ") + command +
                                    ": [anna@example.org@imap.example.org] is an IMAP account: its folders are "
                                    "Thunderbird's offline copies of the mail on the server, which Thunderbird "
                                    "replaces from the server. Changing them saves nothing and puts Thunderbird out "
                                    "of step with the server, so only scanning and backup are offered."))
        << command << ": " << r.err;
  }
  EXPECT_EQ(read_file(imap_inbox), before);
  EXPECT_TRUE(testing::file_exists(imap_inbox + ".msf"));

  // Deleting kept originals changes the store as well: a copy left beside
  // the IMAP cache by an earlier version stays.
  const std::string copy = imap_inbox + "_beforecompact_2020_01_01_00_00_00";
  testing::write_file(copy, before);
  // Both the --all form and the single-item form of discard are refused with 2. The kept copy
  // beside the cache is left unchanged.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"discard", "--all"}, {"discard", "1"}}) {
    std::vector<std::string> with_account{"--account", imap};
    with_account.insert(with_account.end(), args.begin(), args.end());
    const auto r = run_cli(with_account);
    EXPECT_EQ(r.exit_code, 2) << args.back();
    EXPECT_NE(r.err.find("quorvane-cli: discard: [anna@example.org@imap.example.org] is an IMAP account"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(read_file(copy), before);
  std::filesystem::remove(copy);

  // Reading is fine: a scan, a dry run, a backup.
  auto r = run_cli({"--account", imap, "scan"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("INBOX"), std::string::npos) << r.out;
  r = run_cli({"--account", imap, "compact", "--dry-run"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("1 message would be dropped"), std::string::npos) << r.out;
  const std::string to = env.path("backups");
  std::filesystem::create_directories(to);
  r = run_cli({"--account", imap, "backup", "--to", to});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(testing::list_names(to).size(), 1u);
  EXPECT_EQ(read_file(imap_inbox), before);

  // Named as the directory to work on, a maildir store is refused the same way.
  r = run_cli({"--local-folders", profile + "Mail/pop.example.net", "scan"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("scan: [Local Folders] keeps its mail in a maildir store"), std::string::npos) << r.err;

  for (const char* command : {"scan", "folders", "backup", "compact"}) {
    r = run_cli({"--account", "Maildir POP", command});
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_TRUE(has_line(r.err, std::string("quorvane-cli: ") + command +
                                    ": [Maildir POP] keeps its mail in a maildir store, one file per message; "
                                    "Quorvane works only on mbox folders and leaves this store alone."))
        << command << ": " << r.err;
  }
}

}  // namespace
}  // namespace quorvane
