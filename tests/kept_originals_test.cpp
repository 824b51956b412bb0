// Undoing a rewrite: the originals that compaction, duplicate and attachment
// removal keep are listed per store, put back byte for byte (the file they
// replace is kept in turn), and deleted on request.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "mailbox/ops/compact.h"
#include "mailbox/rewrite/kept_originals.h"
#include "mailbox/run/platform.h"
#include "support/profile_fixture.h"
#include "support/store_world.h"
#include "support/test_support.h"

extern char** environ;

namespace quorvane {
namespace {

using testing::file_exists;
using testing::lines;
using testing::list_names;
using testing::read_file;
using testing::run_cli;
using testing::scoped_test_env;
using testing::waits_for_lock;
using testing::write_file;

using text_lines = std::vector<std::string>;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// An Inbox every rewriting operation changes: a message marked deleted
// (compact), two copies of one message (dedupe) and a PDF attachment (strip).
std::string inbox_fixture(const std::string& marker = "one") {
  text_lines l;
  const auto message = [&l](const std::string& id, const std::string& status, int body) {
    l.insert(l.end(), {"From - Mon Jan 01 00:00:00 2024", "X-Mozilla-Status: " + status, "From: Ann <ann@example.org>",
                       "Subject: s", "Message-ID: " + id, ""});
    // The longer copy differs by empty lines at its end: a true copy.
    for (int i = 0; i < body; ++i) l.push_back(i < 3 ? "body " + std::to_string(i) : "");
  };
  message("<dup@x>", "0001", 3);
  message("<dup@x>", "0001", 8);
  message("<gone@x>", "0009", 4);
  l.insert(l.end(), {"From - Mon Jan 01 00:00:00 2024", "X-Mozilla-Status: 0001", "Subject: files " + marker,
                     "Content-Type: multipart/mixed; boundary=\"B\"", "", "--B", "Content-Type: text/plain", "",
                     "See attached.", "--B", "Content-Type: application/pdf",
                     "Content-Disposition: attachment; filename=\"a.pdf\"", "", std::string(60, 'A'), "--B--", ""});
  return lines(l);
}

// One row of `originals`: number, folder, operation, and the copy's path
// (the last column).
struct row {
  std::string id, folder, operation, copy;
};

std::vector<row> rows_of(const std::string& out) {
  std::vector<row> rows;
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::size_t end = out.find('\n', pos);
    const std::string line = out.substr(pos, end - pos);
    pos = end == std::string::npos ? out.size() : end + 1;
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i]))) continue;
    const std::size_t number_end = line.find("  ", i);
    if (number_end == std::string::npos) continue;
    const std::size_t folder_at = line.find_first_not_of(' ', number_end);
    const std::size_t folder_end = line.find("  ", folder_at);
    const std::size_t op_at = line.find_first_not_of(' ', folder_end);
    const std::size_t op_end = line.find("  ", op_at);
    const std::size_t copy_at = line.rfind("  ");
    rows.push_back({line.substr(i, number_end - i), line.substr(folder_at, folder_end - folder_at),
                    line.substr(op_at, op_end - op_at), line.substr(copy_at + 2)});
  }
  return rows;
}

struct store_fixture : ::testing::Test {
  scoped_test_env env;
  std::string store_dir = env.path("lf");
  std::string inbox() const { return store_dir + "/Inbox"; }
  testing::cli_result run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--local-folders", store_dir});
    return run_cli(args);
  }
  std::vector<row> originals() {
    const auto r = run({"originals"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return rows_of(r.out);
  }
  // Compacts Inbox with the original kept in the temporary directory;
  // returns its row.
  row compact_inbox() {
    write_file(inbox(), inbox_fixture());
    const auto r = run({"--folder", "Inbox", "compact"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::vector<row> listed = originals();
    EXPECT_EQ(listed.size(), 1u);
    return listed.empty() ? row{} : listed[0];
  }
};

struct file_stamp {
  std::int64_t mtime_ns;
  std::uint64_t inode;
};

file_stamp stamp_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return {static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
          static_cast<std::uint64_t>(st.st_ino)};
}

void set_mtime(const std::string& path, std::int64_t mtime_ns) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mtime_ns / 1000000000LL;
  times[1].tv_nsec = mtime_ns % 1000000000LL;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// A file put where the copy was, with the copy's bytes, size and time.
void plant_look_alike(const std::string& copy, bool other_owner) {
  const std::string content = read_file(copy);
  const file_stamp before = stamp_of(copy);
  // Written beside it and renamed over it, so it cannot get the freed inode.
  const std::string planted = copy + ".planted";
  write_file(planted, content);
  if (other_owner) {
    ASSERT_EQ(::chown(planted.c_str(), 4242, 4242), 0);
  }
  set_mtime(planted, before.mtime_ns);
  std::filesystem::rename(planted, copy);
  ASSERT_NE(stamp_of(copy).inode, before.inode);
}

int mode_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<int>(st.st_mode & 07777);
}

struct undo_case {
  const char* name;
  std::vector<std::string> command;
  const char* operation;
  const char* mode;
};

// The ctest name shows the parameter as printed: its name, not its bytes.
void PrintTo(const undo_case& c, std::ostream* os) { *os << c.name; }

class undo_each_rewrite : public store_fixture, public ::testing::WithParamInterface<undo_case> {};

TEST_P(undo_each_rewrite, RestoresByteForByteAndTheRestoreCanBeUndone) {
  const undo_case& c = GetParam();
  const std::string original = inbox_fixture();
  write_file(inbox(), original);
  write_file(inbox() + ".msf", "index");

  std::vector<std::string> args{"--backup-mode", c.mode};
  args.insert(args.end(), c.command.begin(), c.command.end());
  const auto rewrite = run(args);
  ASSERT_EQ(rewrite.exit_code, 0) << rewrite.err << rewrite.out;
  const std::string rewritten = read_file(inbox());
  ASSERT_NE(rewritten, original);
  // The run ends by saying where the original went.
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].folder, "Inbox");
  EXPECT_EQ(listed[0].operation, c.operation);
  EXPECT_TRUE(contains(rewrite.out, "Original of [Inbox] kept as " + listed[0].copy + "\n")) << rewrite.out;
  EXPECT_EQ(read_file(listed[0].copy), original);
  const std::string kept_in = std::string(c.mode) == "temp" ? env.path("tmp") : store_dir;
  EXPECT_EQ(listed[0].copy.rfind(kept_in + "/", 0), 0u) << listed[0].copy;

  write_file(inbox() + ".msf", "index");
  const auto restore = run({"--backup-mode", c.mode, "restore", listed[0].id});
  ASSERT_EQ(restore.exit_code, 0) << restore.err << restore.out;
  EXPECT_EQ(read_file(inbox()), original);
  EXPECT_FALSE(file_exists(inbox() + ".msf"));
  EXPECT_FALSE(file_exists(listed[0].copy));
  const std::vector<row> after = originals();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].operation, "restore");
  EXPECT_EQ(read_file(after[0].copy), rewritten);
  EXPECT_TRUE(contains(restore.out, "Restored [Inbox]; the file it replaced is kept as " + after[0].copy + "\n"))
      << restore.out;

  // Undoing the undo brings the rewritten file back and keeps the original again.
  const auto again = run({"--backup-mode", c.mode, "restore", after[0].id});
  ASSERT_EQ(again.exit_code, 0) << again.err << again.out;
  EXPECT_EQ(read_file(inbox()), rewritten);
  const std::vector<row> last = originals();
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(read_file(last[0].copy), original);
  // Nothing but the folder and its kept original is left anywhere.
  if (std::string(c.mode) == "temp") {
    EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
    EXPECT_EQ(list_names(env.path("tmp")).size(), 1u);
  } else {
    EXPECT_EQ(list_names(store_dir).size(), 2u);
    EXPECT_TRUE(list_names(env.path("tmp")).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    kept_originals, undo_each_rewrite,
    ::testing::Values(undo_case{"compact_temp", {"compact"}, "compact", "temp"},
                      undo_case{"compact_same", {"compact"}, "compact", "same"},
                      undo_case{"dedupe_temp", {"dedupe"}, "remove duplicates", "temp"},
                      undo_case{"dedupe_same", {"dedupe"}, "remove duplicates", "same"},
                      undo_case{"strip_temp", {"strip-attachments", "--name", "*.pdf"}, "remove attachments", "temp"},
                      undo_case{"strip_same", {"strip-attachments", "--name", "*.pdf"}, "remove attachments", "same"}),
    [](const ::testing::TestParamInfo<undo_case>& info) { return std::string(info.param.name); });

TEST(kept_originals_stores, TwoStoresWithAnInboxEachKeepTheirOwn) {
  scoped_test_env env;
  const std::string a = env.path("a/Local Folders"), b = env.path("b/Local Folders");
  write_file(a + "/Inbox", inbox_fixture("a"));
  write_file(b + "/Inbox", inbox_fixture("b"));
  ASSERT_EQ(run_cli({"--local-folders", a, "compact"}).exit_code, 0);
  // Both copies go to one temporary directory, named by the second.
  const std::time_t first = std::time(nullptr);
  while (std::time(nullptr) == first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(run_cli({"--local-folders", b, "compact"}).exit_code, 0);
  const std::string compacted_a = read_file(a + "/Inbox");

  for (const auto& [store, marker] : {std::pair{a, "a"}, std::pair{b, "b"}}) {
    const auto r = run_cli({"--local-folders", store, "originals"});
    const std::vector<row> listed = rows_of(r.out);
    ASSERT_EQ(listed.size(), 1u) << r.out;
    EXPECT_EQ(read_file(listed[0].copy), inbox_fixture(marker));
  }
  const std::string b_id = rows_of(run_cli({"--local-folders", b, "originals"}).out)[0].id;
  // One journal for all stores: its numbers are not those of a's.
  EXPECT_NE(rows_of(run_cli({"--local-folders", a, "originals"}).out)[0].id, b_id);
  EXPECT_EQ(run_cli({"--local-folders", a, "restore", b_id}).exit_code, 2);
  ASSERT_EQ(run_cli({"--local-folders", b, "restore", b_id}).exit_code, 0);
  EXPECT_EQ(read_file(b + "/Inbox"), inbox_fixture("b"));
  EXPECT_EQ(read_file(a + "/Inbox"), compacted_a);
  EXPECT_EQ(rows_of(run_cli({"--local-folders", a, "originals"}).out)[0].operation, "compact");
}

TEST(kept_originals_in_use, RestoreIsRefusedWhileThunderbirdHasTheProfileOpen) {
  scoped_test_env env;
  const std::string profile = testing::write_thunderbird_home(std::getenv("HOME")) + "abcd1234.default-release/";
  const std::string lf = profile + "Mail/Local Folders";
  write_file(lf + "/Inbox", inbox_fixture());
  ASSERT_EQ(run_cli({"--local-folders", lf, "compact"}).exit_code, 0);
  const std::string compacted = read_file(lf + "/Inbox");

  testing::lock_holder thunderbird(profile + ".parentlock");
  ASSERT_TRUE(thunderbird.locked());
  const auto refused = run_cli({"--local-folders", lf, "restore", "1"});
  EXPECT_EQ(refused.exit_code, 3) << refused.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), compacted);
  EXPECT_EQ(run_cli({"--local-folders", lf, "originals"}).exit_code, 0);  // listing only warns

  const auto forced = run_cli({"--local-folders", lf, "--force", "restore", "1"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(read_file(lf + "/Inbox"), inbox_fixture());
}

TEST_F(store_fixture, CopiesDeletedByHandDropOutOfTheJournal) {
  write_file(inbox(), inbox_fixture());
  ASSERT_EQ(run({"compact"}).exit_code, 0);
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  const std::string journal = env.path("data/quorvane/kept-originals");
  ASSERT_TRUE(contains(read_file(journal), listed[0].copy));

  std::filesystem::remove(listed[0].copy);
  const auto r = run({"originals"});
  EXPECT_TRUE(contains(r.out, "No kept originals of " + store_dir + "\n")) << r.out;
  EXPECT_FALSE(contains(read_file(journal), listed[0].copy));
  EXPECT_EQ(run({"restore", "1"}).exit_code, 2);
}

TEST_F(store_fixture, AFolderWhoseFileIsGoneIsRestoredWithItsDirectory) {
  const std::string sub = store_dir + "/Inbox.sbd/Work";
  write_file(inbox(), inbox_fixture("top"));
  write_file(sub, inbox_fixture("work"));
  ASSERT_EQ(run({"--folder", "Inbox/Work", "compact"}).exit_code, 0);
  std::filesystem::remove_all(store_dir + "/Inbox.sbd");

  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].folder, "Inbox/Work");
  const auto r = run({"restore", "1"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Restored [Inbox/Work], whose file was gone\n")) << r.out;
  EXPECT_EQ(read_file(sub), inbox_fixture("work"));
  EXPECT_TRUE(originals().empty());
}

TEST_F(store_fixture, NoBackupModeSaysTheOriginalWasDeleted) {
  write_file(inbox(), inbox_fixture());
  const auto r = run({"--backup-mode", "none", "compact"});
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(contains(r.out, "0 Errors!\nOriginal of [Inbox] deleted (no backup)\n")) << r.out;
  EXPECT_TRUE(originals().empty());
}

TEST_F(store_fixture, CopiesLeftBesideTheFolderByEarlierRunsAreListedAndRestored) {
  write_file(inbox(), "From - now\n\nnew\n");
  write_file(store_dir + "/Inbox_beforedeldup_2020_05_01_10_00_00", "From - old\n\nold\n");
  write_file(store_dir + "/Inbox.sbd/Work_beforedelatt_2021_05_01_10_00_00", "From - w\n\nw\n");
  write_file(store_dir + "/Inbox_notacopy_2020_05_01_10_00_00", "x");
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].folder, "Inbox/Work");
  EXPECT_EQ(listed[0].operation, "remove attachments");
  EXPECT_EQ(listed[1].folder, "Inbox");
  EXPECT_EQ(listed[1].operation, "remove duplicates");

  ASSERT_EQ(run({"--backup-mode", "same", "restore", listed[1].id}).exit_code, 0);
  EXPECT_EQ(read_file(inbox()), "From - old\n\nold\n");
  EXPECT_FALSE(file_exists(store_dir + "/Inbox_beforedeldup_2020_05_01_10_00_00"));
}

TEST_F(store_fixture, DiscardByNumberAgeAndAll) {
  write_file(inbox(), inbox_fixture());
  ASSERT_EQ(run({"compact"}).exit_code, 0);  // now, 1 in the list
  const std::string old1 = store_dir + "/Inbox_beforecompact_2021_01_01_00_00_00";
  const std::string old2 = store_dir + "/Inbox_beforecompact_2020_01_01_00_00_00";
  write_file(old1, std::string(1000, 'x'));
  write_file(old1 + ".msf", "index Thunderbird made for the copy");
  write_file(old2, std::string(300, 'y'));
  ASSERT_EQ(originals().size(), 3u);

  struct bad {
    std::vector<std::string> args;
  };
  for (const bad& b : {bad{{"discard"}}, bad{{"discard", "4"}}, bad{{"discard", "0"}}, bad{{"discard", "1", "--all"}},
                       bad{{"discard", "--older-than", "x"}}, bad{{"discard", "--bogus"}}}) {
    EXPECT_EQ(run(b.args).exit_code, 2) << b.args.back();
  }
  ASSERT_EQ(originals().size(), 3u);

  const auto by_age = run({"discard", "--older-than", "365"});
  ASSERT_EQ(by_age.exit_code, 0) << by_age.err;
  EXPECT_TRUE(contains(by_age.out, "Deleted 2 kept originals, 1,300 bytes freed\n")) << by_age.out;
  EXPECT_FALSE(file_exists(old1) || file_exists(old1 + ".msf") || file_exists(old2));
  ASSERT_EQ(originals().size(), 1u);

  write_file(old2, std::string(300, 'y'));
  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 2u);
  const auto by_number = run({"discard", listed[1].id});
  ASSERT_EQ(by_number.exit_code, 0);
  EXPECT_TRUE(contains(by_number.out, "Deleted 1 kept original, 300 bytes freed\n")) << by_number.out;
  EXPECT_TRUE(file_exists(listed[0].copy));

  write_file(old2, std::string(300, 'y'));
  const auto all = run({"discard", "--all"});
  ASSERT_EQ(all.exit_code, 0);
  EXPECT_TRUE(contains(all.out, "Deleted 2 kept originals, ")) << all.out;
  EXPECT_TRUE(originals().empty());
  EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
  EXPECT_TRUE(list_names(env.path("tmp")).empty());
}

// A copy is offered back only while it is the very file that was kept:
// a look-alike with the copy's size and time in its place (a tmp cleaner
// removed the copy, another local user wrote one), the copy given away, or
// a copy others may write to, is listed as not offered, and restore and
// discard refuse it by its number, saying why.
TEST_F(store_fixture, LookAlikesAndCopiesOthersCanWriteAreNotOffered) {
  struct plant_case {
    const char* name;
    bool needs_root;
    void (*plant)(const std::string& copy);
    const char* reason;
  };
  const plant_case cases[] = {
      {"another file", false, [](const std::string& c) { plant_look_alike(c, false); },
       "is not the file that was kept (another file has taken its name)"},
      {"another user's file", true, [](const std::string& c) { plant_look_alike(c, true); },
       "is not the file that was kept (another file has taken its name)"},
      {"given away", true, [](const std::string& c) { ASSERT_EQ(::chown(c.c_str(), 4242, 4242), 0); },
       "belongs to another user"},
      {"writable by the group", false, [](const std::string& c) { ::chmod(c.c_str(), 0660); },
       "is writable by group or others"},
  };
  for (const plant_case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) continue;
    std::filesystem::remove_all(env.path("tmp"));
    std::filesystem::create_directories(env.path("tmp"));
    const row kept = compact_inbox();
    const std::string compacted = read_file(inbox());
    c.plant(kept.copy);

    const auto listed = run({"originals"});
    EXPECT_TRUE(rows_of(listed.out).empty()) << listed.out;
    EXPECT_TRUE(contains(listed.out, "Not offered: #" + kept.id + " " + kept.copy + " " + c.reason + "\n"))
        << listed.out;
    const auto restore = run({"restore", kept.id});
    EXPECT_EQ(restore.exit_code, 1) << restore.err;
    EXPECT_TRUE(contains(restore.out, "ERROR: " + kept.copy + " " + c.reason + "; nothing restored\n")) << restore.out;
    EXPECT_EQ(read_file(inbox()), compacted);
    const auto discard = run({"discard", kept.id});
    EXPECT_EQ(discard.exit_code, 1) << discard.err;
    EXPECT_TRUE(contains(discard.out, "ERROR: " + kept.copy + " " + c.reason + "; it is left as it is\n"))
        << discard.out;
    EXPECT_TRUE(file_exists(kept.copy));
    EXPECT_TRUE(contains(run({"discard", "--all"}).out, "No kept originals to delete\n"));
    EXPECT_TRUE(file_exists(kept.copy));
  }

  // Copies an earlier version left beside the folder, known by their names
  // only, must pass the same owner and mode rules.
  std::filesystem::remove_all(env.path("tmp"));
  const std::string theirs = store_dir + "/Inbox_beforecompact_2020_01_01_00_00_00";
  const std::string open_to_all = store_dir + "/Inbox_beforecompact_2021_01_01_00_00_00";
  write_file(open_to_all, "From - x\n\nx\n");
  ::chmod(open_to_all.c_str(), 0666);
  if (::geteuid() == 0) {
    write_file(theirs, "From - y\n\ny\n");
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
  }
  const auto listed = run({"originals"});
  EXPECT_TRUE(rows_of(listed.out).empty()) << listed.out;
  EXPECT_TRUE(contains(listed.out, "Not offered: " + open_to_all + " is writable by group or others\n")) << listed.out;
  if (::geteuid() == 0) {
    EXPECT_TRUE(contains(listed.out, "Not offered: " + theirs + " belongs to another user\n")) << listed.out;
  }
}

// Numbers are the journal's, not positions in a listing: after another run
// kept an original of another folder, a number still names the copy it
// named, a number whose copy is gone is refused, and none is given twice.
TEST_F(store_fixture, NumbersNameTheSameCopyWhateverRunsCameBetween) {
  write_file(store_dir + "/Trash", inbox_fixture("trash"));
  const row inbox_copy = compact_inbox();
  ASSERT_EQ(inbox_copy.folder, "Inbox");

  ASSERT_EQ(run({"--folder", "Trash", "compact"}).exit_code, 0);
  const std::vector<row> both = originals();
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].folder, "Trash");  // newest first
  EXPECT_EQ(both[1].id, inbox_copy.id);
  const row trash_copy = both[0];
  EXPECT_NE(trash_copy.id, inbox_copy.id);

  const auto discard = run({"discard", inbox_copy.id});
  ASSERT_EQ(discard.exit_code, 0) << discard.err;
  EXPECT_FALSE(file_exists(inbox_copy.copy));
  EXPECT_EQ(read_file(trash_copy.copy), inbox_fixture("trash"));
  const std::vector<row> left = originals();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].id, trash_copy.id);

  for (const char* command : {"restore", "discard"}) {
    const auto r = run({command, inbox_copy.id});
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_TRUE(contains(r.err, "there is no kept original " + inbox_copy.id + " of this store")) << r.err;
  }
  EXPECT_EQ(read_file(trash_copy.copy), inbox_fixture("trash"));

  write_file(inbox(), inbox_fixture("again"));
  ASSERT_EQ(run({"compact"}).exit_code, 0);
  for (const row& r : originals()) {
    EXPECT_NE(r.id, inbox_copy.id);
    if (r.folder == "Inbox") {
      EXPECT_GT(std::stoul(r.id), std::stoul(trash_copy.id));
    }
  }

  // --older-than and --all go on working on the offered copies.
  const auto all = run({"discard", "--all"});
  ASSERT_EQ(all.exit_code, 0) << all.err;
  EXPECT_TRUE(contains(all.out, "Deleted 2 kept originals, ")) << all.out;
  EXPECT_TRUE(originals().empty());
}

// A journal written by the earlier format (no numbers, no identity) is
// still read: its entries get numbers, and the owner and mode rules apply.
TEST_F(store_fixture, JournalsOfTheEarlierFormatAreStillRead) {
  write_file(inbox(), "From - now\n\nnow\n");
  const std::string mine = env.path("tmp/Inbox_beforecompact_2024_03_05_14_07_09");
  const std::string changed = env.path("tmp/Inbox_beforecompact_2024_03_06_14_07_09");
  write_file(mine, "From - old\n\nold\n");
  write_file(changed, "From - other\n\nother\n");
  const auto line = [&](const std::string& copy, std::time_t time, std::uint64_t size) {
    return std::to_string(time) + "\tbeforecompact\t" + std::to_string(size) + "\t" +
           std::to_string(stamp_of(copy).mtime_ns) + "\t" + store_dir + "\tInbox\t" + inbox() + "\t" + copy + "\n";
  };
  const std::string journal = env.path("data/quorvane/kept-originals");
  write_file(journal, "# quorvane kept originals 1\n" + line(mine, 1709647629, std::filesystem::file_size(mine)) +
                          line(changed, 1709734029, 999));

  const auto listed = run({"originals"});
  const std::vector<row> rows = rows_of(listed.out);
  ASSERT_EQ(rows.size(), 1u) << listed.out;
  EXPECT_EQ(rows[0].copy, mine);
  EXPECT_TRUE(contains(listed.out, " " + changed + " has changed since it was kept\n")) << listed.out;
  EXPECT_EQ(read_file(journal).rfind("# quorvane kept originals 3 next ", 0), 0u) << read_file(journal);
  EXPECT_EQ(originals()[0].id, rows[0].id);  // the number was written down

  ::chmod(mine.c_str(), 0646);
  EXPECT_TRUE(originals().empty());
  ::chmod(mine.c_str(), 0600);
  const auto restore = run({"restore", rows[0].id});
  ASSERT_EQ(restore.exit_code, 0) << restore.out << restore.err;
  EXPECT_EQ(read_file(inbox()), "From - old\n\nold\n");
}

// The restored folder keeps the permissions of the file it replaces, and
// the file it replaces, kept in turn, is offered even when the folder was
// open to its group (a umask of 002).
TEST_F(store_fixture, ARestoredFolderKeepsTheModeOfTheFileItReplaces) {
  for (const char* mode : {"temp", "same"}) {
    SCOPED_TRACE(mode);
    std::filesystem::remove_all(store_dir);
    write_file(inbox(), inbox_fixture());
    ::chmod(inbox().c_str(), 0664);
    ASSERT_EQ(run({"--backup-mode", mode, "compact"}).exit_code, 0);
    EXPECT_EQ(mode_of(inbox()), 0664);
    const std::vector<row> kept = originals();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(mode_of(kept[0].copy) & 022, 0);

    ::chmod(inbox().c_str(), 0660);
    const auto restore = run({"--backup-mode", mode, "restore", kept[0].id});
    ASSERT_EQ(restore.exit_code, 0) << restore.out << restore.err;
    EXPECT_EQ(read_file(inbox()), inbox_fixture());
    EXPECT_EQ(mode_of(inbox()), 0660);
    const std::vector<row> replaced = originals();
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].operation, "restore");
    EXPECT_EQ(mode_of(replaced[0].copy) & 022, 0);
    ASSERT_EQ(run({"discard", "--all"}).exit_code, 0);
  }
}

// --- stopping ---------------------------------------------------------------

// Cancels at the n-th pump, as a stop signal or the Cancel button would.
class cancel_at_pump : public reporter {
 public:
  explicit cancel_at_pump(int n) : reporter(1), n_(n) { set_progress_state(PROGRESS_RUNNING); }
  int pumps = 0;

 protected:
  void on_pump() override {
    if (++pumps == n_) set_progress_state(PROGRESS_CANCELLED);
  }

 private:
  int n_;
};

bool logged(const reporter& log, const std::string& line) {
  const auto& all = log.full_log();
  return std::find(all.begin(), all.end(), line) != all.end();
}

TEST_F(store_fixture, ACancelStopsADiscardBetweenFilesAndSaysWhatWasKept) {
  write_file(inbox(), "From - now\n\nnow\n");
  std::vector<std::string> copies;
  for (const char* year : {"2020", "2021", "2022"}) {
    copies.push_back(store_dir + "/Inbox_beforecompact_" + year + "_01_01_00_00_00");
    write_file(copies.back(), std::string("From - ") + year + "\n\n" + year + "\n");
  }
  kept_originals journal(file_system::real(), platform::data_dir());
  const std::vector<kept_original> listed = journal.list(store_dir);
  ASSERT_EQ(listed.size(), 3u);  // newest first: 2022, 2021, 2020

  cancel_at_pump log(2);
  run_context ctx(log);
  journal.discard(ctx, listed);
  EXPECT_EQ(ctx.done_count, 1);
  EXPECT_EQ(ctx.error_count(), 0);
  EXPECT_FALSE(file_exists(copies[2]));
  EXPECT_TRUE(file_exists(copies[0]) && file_exists(copies[1]));
  EXPECT_TRUE(logged(log, "Stopped: 1 kept original deleted, 2 not deleted"));
  EXPECT_TRUE(logged(log, "Deleted: " + copies[2]));
  EXPECT_TRUE(logged(log, "Kept: " + copies[1]));
  EXPECT_TRUE(logged(log, "Kept: " + copies[0]));
  EXPECT_EQ(journal.list(store_dir).size(), 2u);
}

// A cancel at any of the restore's checks either stops it with nothing
// changed (no error counted, no file left behind) or comes too late to
// stop it at all: the folder is then completely restored.
void cancel_restores_everywhere(const std::string& store_dir, const std::string& temp_dir) {
  const std::string inbox = store_dir + "/Inbox";
  int stopped = 0, completed = 0;
  for (int n = 1; n < 200 && completed == 0; ++n) {
    SCOPED_TRACE("cancelled at pump " + std::to_string(n));
    std::filesystem::remove_all(store_dir);
    std::filesystem::remove_all(temp_dir);
    std::filesystem::remove_all(platform::data_dir());
    const std::string copy = temp_dir + "/Inbox_beforecompact_2024_03_05_14_07_09";
    std::string original(3 << 20, 'o');
    for (std::size_t i = 0; i < original.size(); i += 70) original[i] = '\n';
    write_file(copy, original);
    write_file(inbox, "From - current\n\ncurrent\n");
    kept_original e;
    e.store = store_dir;
    e.folder = "Inbox";
    e.folder_file = inbox;
    e.tag = "beforecompact";
    e.time = 1709647629;
    e.copy = copy;
    e.size = original.size();
    e.mtime_ns = stamp_of(copy).mtime_ns;
    kept_originals journal(file_system::real(), platform::data_dir());
    ASSERT_TRUE(journal.record(e));
    const std::vector<kept_original> before = journal.list(store_dir);
    ASSERT_EQ(before.size(), 1u);

    cancel_at_pump log(n);
    run_context ctx(log);
    ctx.temp_directory = temp_dir + "/";
    if (journal.restore(ctx, before[0])) {
      ++completed;
      EXPECT_EQ(read_file(inbox), original);
      continue;
    }
    ++stopped;
    EXPECT_EQ(ctx.error_count(), 0);
    EXPECT_TRUE(logged(log, "Stopped before the folder was changed; nothing restored"));
    EXPECT_EQ(read_file(inbox), "From - current\n\ncurrent\n");
    EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
    const std::vector<kept_original> after = journal.list(store_dir);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].id, before[0].id);
  }
  EXPECT_GT(stopped, 0);
  EXPECT_EQ(completed, 1);
}

TEST_F(store_fixture, ARestoreIsStoppedWithNothingChangedOrNotAtAll) {
  cancel_restores_everywhere(store_dir, env.path("tmp"));
  // Across file systems the copy beside the folder is made first; a cancel
  // stops it between two blocks.
  const std::string other = testing::dir_on_another_file_system(env);
  if (other.empty()) GTEST_SKIP() << "no writable second file system at /dev/shm";
  cancel_restores_everywhere(store_dir, other + "/tmp");
  std::filesystem::remove_all(other);
}

// quorvane-cli started in the background with standard output on `out_fd`
// and standard error into `err_path`.
pid_t start_cli(const std::vector<std::string>& args, int out_fd, const std::string& err_path) {
  std::vector<std::string> argv_text{QUORVANE_CLI};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The exit status, or 1000 + the signal that killed it; -1 when it did not
// end within a generous time.
int wait_cli(pid_t pid) {
  for (int i = 0; i < 300000; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  return -1;
}

// Waits until `pid` is blocked in the kernel on what `blocked` says; false
// when it ended first or the kernel does not tell.
bool wait_blocked(pid_t pid, const std::function<bool()>& blocked) {
  for (int i = 0; i < 60000; ++i) {
    if (blocked()) return true;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Holds the journal's lock, as another run recording a copy would: a run
// started now waits for it, which puts a signal at a known moment.
struct journal_lock_holder {
  int fd = -1;
  journal_lock_holder() {
    std::filesystem::create_directories(platform::data_dir());
    fd = ::open((platform::data_dir() + "/kept-originals.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
  }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  ~journal_lock_holder() { release(); }
};

struct interrupted_cli : store_fixture {
  std::string out_path = env.path("out.txt"), err_path = env.path("err.txt");

  // Runs quorvane-cli on the store; Ctrl-C reaches it while it waits for
  // the journal, before it has changed anything. Returns the exit status.
  int interrupted_while_waiting(const std::vector<std::string>& command) {
    std::vector<std::string> args{"--local-folders", store_dir};
    args.insert(args.end(), command.begin(), command.end());
    journal_lock_holder held;
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid = start_cli(args, out, err_path);
    ::close(out);
    if (pid <= 0) {
      ADD_FAILURE() << "cannot start quorvane-cli";
      return -1;
    }
    if (!wait_blocked(pid, [pid] { return waits_for_lock(pid); })) {
      held.release();
      wait_cli(pid);
      ADD_FAILURE() << "quorvane-cli never waited for the journal (or /proc/locks is not there)";
      return -1;
    }
    ::kill(pid, SIGINT);
    held.release();
    return wait_cli(pid);
  }
};

TEST_F(interrupted_cli, CtrlCStopsDiscardAllBeforeTheNextFileAndListsWhatWasKept) {
  write_file(inbox(), "From - now\n\nnow\n");
  std::vector<std::string> copies;
  for (const char* year : {"2020", "2021"}) {
    copies.push_back(store_dir + "/Inbox_beforecompact_" + year + "_01_01_00_00_00");
    write_file(copies.back(), std::string("From - ") + year + "\n\n" + year + "\n");
  }
  ASSERT_EQ(originals().size(), 2u);
  EXPECT_EQ(interrupted_while_waiting({"discard", "--all"}), 130);
  const std::string out = read_file(out_path);
  EXPECT_TRUE(contains(out, "Stopped: 0 kept originals deleted, 2 not deleted\n")) << out;
  for (const std::string& c : copies) {
    EXPECT_TRUE(contains(out, "Kept: " + c + "\n")) << out;
    EXPECT_TRUE(file_exists(c));
  }
  EXPECT_EQ(originals().size(), 2u);
}

TEST_F(interrupted_cli, ARestoreStoppedByCtrlCLeavesEverythingAsItWas) {
  const row kept = compact_inbox();
  const std::string compacted = read_file(inbox());
  EXPECT_EQ(interrupted_while_waiting({"restore", kept.id}), 130);
  EXPECT_TRUE(contains(read_file(out_path), "Stopped before the folder was changed; nothing restored\n"))
      << read_file(out_path);
  EXPECT_EQ(read_file(inbox()), compacted);
  EXPECT_EQ(list_names(store_dir), std::vector<std::string>{"Inbox"});
  const std::vector<row> after = originals();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].id, kept.id);
  EXPECT_EQ(read_file(kept.copy), inbox_fixture());
}

// A Ctrl-C that arrives once the restore is done (here while the last
// lines wait for a reader) is reported, and the run still exits 0: running
// the restore again would undo it.
TEST_F(interrupted_cli, ACtrlCAfterTheRestoreCompletedIsReportedNotAFailure) {
  const row kept = compact_inbox();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // A full pipe: the run's first write of its output blocks, after the restore.
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  const std::string block(4096, '.');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t n = ::write(fds[1], block.data(), block.size());
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::fcntl(fds[1], F_SETFL, 0);
  const pid_t pid = start_cli({"--local-folders", store_dir, "restore", kept.id}, fds[1], err_path);
  ::close(fds[1]);
  ASSERT_GT(pid, 0);
  const bool blocked = wait_blocked(pid, [pid] {
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    wchan >> where;
    return where.find("pipe_write") != std::string::npos;
  });
  if (blocked) ::kill(pid, SIGINT);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  const int status = wait_cli(pid);
  if (!blocked) GTEST_SKIP() << "the kernel does not say where a process waits";
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(contains(read_file(err_path),
                       "quorvane-cli: Ctrl-C (SIGINT) came too late to stop the restore; it was completed\n"))
      << read_file(err_path);
  EXPECT_TRUE(contains(out.substr(filled), "Restored [Inbox]; the file it replaced is kept as ")) << out.substr(filled);
  EXPECT_EQ(read_file(inbox()), inbox_fixture());
}

// A store named relative to where the command runs is recorded by its full
// paths: the copy is found again from any directory, and listed once.
TEST_F(store_fixture, AStoreGivenRelativeToTheWorkingDirectoryIsRecordedByFullPaths) {
  write_file(inbox(), inbox_fixture());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(env.path(""));
  const auto r = run_cli({"--local-folders", "lf", "--backup-mode", "same", "--folder", "Inbox", "compact"});
  const auto relative = run_cli({"--local-folders", "lf", "originals"});
  std::filesystem::current_path(before);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_EQ(rows_of(relative.out).size(), 1u) << relative.out;

  const std::vector<row> listed = originals();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].copy.rfind(store_dir + "/Inbox_beforecompact_", 0), 0u) << listed[0].copy;
  EXPECT_EQ(rows_of(relative.out)[0].id, listed[0].id);
  ASSERT_EQ(run({"restore", listed[0].id}).exit_code, 0);
  EXPECT_EQ(read_file(inbox()), inbox_fixture());
}

// A journal whose lock cannot be taken is an error, never a run without
// it: a rewrite is refused before its folder is moved aside and the run
// stops, a restore or a discard changes nothing, and each says why.
TEST(journal_lock, ALockThatCannotBeTakenIsAnErrorAndNothingChanges) {
  testing::store_world w;
  write_file(w.inbox(), inbox_fixture());
  compact_folders(w.ctx, w.load(), false);
  ASSERT_EQ(w.ctx.error_count(), 0);
  kept_originals journal(w.fs, w.ctx.journal_directory);
  const std::vector<kept_original> kept = journal.list(w.store());
  ASSERT_EQ(kept.size(), 1u);
  // Something to compact again.
  write_file(w.inbox(), inbox_fixture("two"));
  const std::string inbox_before = read_file(w.inbox());
  const std::string journal_before = read_file(journal.journal_path());

  w.fs.fail(testing::fs_op::create_new, EACCES, "kept-originals.lock");
  const std::string reason = describe_error(journal.lock_path(), EACCES);
  struct step {
    const char* name;
    std::function<void()> run;
    std::string line;
  };
  const std::vector<step> steps = {
      {"compact", [&] { compact_folders(w.ctx, w.load(), false); }, "Stopped on an error: Cannot lock " + reason},
      {"restore", [&] { EXPECT_FALSE(journal.restore(w.ctx, kept[0])); },
       "ERROR: cannot lock " + reason + "; nothing restored"},
      {"discard", [&] { EXPECT_EQ(journal.discard(w.ctx, kept), 0u); },
       "ERROR: cannot lock " + reason + "; nothing deleted"},
  };
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    w.ctx.restart_error_count();
    s.run();
    EXPECT_EQ(w.ctx.error_count(), 1);
    EXPECT_TRUE(logged(w.log, s.line)) << s.line;
    EXPECT_EQ(read_file(w.inbox()), inbox_before);
    EXPECT_EQ(read_file(journal.journal_path()), journal_before);
    EXPECT_EQ(w.backups(), std::vector<std::string>{file_name_part(kept[0].copy)});
  }
}

}  // namespace
}  // namespace quorvane
