// Turning a Local Folders directory into folder records.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "discovery/folder_tree.h"
#include "mailbox/ops/kept_originals.h"
#include "mailbox/run/platform.h"
#include "support/failing_file_system.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

// Maps each folder in tree.folder_list, in list order, to its path relative to the store, so the
// tests can compare order as well as content; the root comes out as "".
std::vector<std::string> relative_paths(const folder_tree& tree) {
  std::vector<std::string> out;
  for (const auto& f : tree.folder_list) out.push_back(relative_folder_path(*f));
  return out;
}

TEST(FolderTree, StoreWithIndexesDataFilesAndASubfolder) {
  scoped_test_env env;
  const std::string dir = env.path("Local Folders/");
  testing::write_store(dir);
  write_file(dir + "filterlog.html", "<html></html>");
  write_file(dir + "Inbox.mozmsgs/x.mozeml", "");
  recording_reporter log;
  const folder_tree tree = build_folder_tree(dir, log);

  // The root comes first, then depth first: Inbox/Sub is listed before Trash.
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "Inbox", "Inbox/Sub", "Trash"}));
  const mbox_folder& root = *tree.root;
  EXPECT_EQ(root.name, "Local Folders");
  EXPECT_EQ(root.filename, dir);
  // The root is the directory itself, with no mbox file of its own, so exists is false and its
  // filename is the path as given, trailing slash kept.
  EXPECT_FALSE(root.exists);
  // descendants holds every folder below, not only children: 3 here is Inbox, Inbox/Sub and Trash,
  // and Work below has 3 as well.
  ASSERT_EQ(root.descendants.size(), 3u);
  const mbox_folder* inbox = find_folder(tree, "Inbox");
  const mbox_folder* sub = find_folder(tree, "Inbox/Sub");
  ASSERT_NE(inbox, nullptr);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->parent, inbox);
  EXPECT_EQ(inbox->parent, tree.root);
  // The const_cast is needed only because descendants holds non-const pointers.
  EXPECT_EQ(inbox->descendants, std::vector<mbox_folder*>{const_cast<mbox_folder*>(sub)});
  // A subfolder's mbox file lies in its parent's ".sbd" directory.
  EXPECT_EQ(sub->filename, dir + "Inbox.sbd/Sub");
  EXPECT_TRUE(sub->exists);
}

TEST(FolderTree, LogLines) {
  scoped_test_env env;
  const std::string dir = env.path("Local Folders/");
  write_file(dir + "Inbox", "");
  write_file(dir + "Inbox.sbd/Sub", "");
  // The argument is the debug level; the expected lines are those logged at level 2.
  recording_reporter log(2);
  build_folder_tree(dir, log);
  // Each directory gets an indented heading, then each folder file, then a "Found:" line counting
  // 0 and then 1, while the summary gives the total of 2; Inbox.sbd is entered right after the
  // Inbox line, and the log ends with an empty line.
  const std::vector<std::string> expected{
      "Scanning folder structure...",
      "Scanning " + dir,
      "   " + dir,
      dir + "Inbox",
      "   Found: 0",
      "   " + dir + "Inbox.sbd",
      dir + "Inbox.sbd/Sub",
      "   Found: 1",
      "Scan Complete",
      "   Found 2 message folders",
      "",
  };
  EXPECT_EQ(log.full_log(), expected);
}

// The table pins the exact rules: suffixes match in letter case (".msf" is skipped, ".MSF" is a
// folder) and only as the final suffix ("Inbox.msf.bak" is a folder).
TEST(FolderTree, WhichEntriesAreFolders) {
  struct row {
    const char* name;
    bool folder;
  };
  // What Thunderbird lists as folders, letter case as it compares; .zip and
  // .dat files are never folders either.
  const row table[] = {
      {"Inbox", true},
      {"Inbox.msf", false},
      {"Archive.MSF", true},
      {"a.b.msf", false},
      {"Inbox.msf.bak", true},
      {"backup.zip", false},
      {"backup.Zip", true},
      {"popstate.dat", false},
      {"notes.dat", false},
      {"msgFilterRules.dat", false},
      {"filterlog.html", false},
      {"JunkLog.html", false},
      {"page.html", true},
      {"mailfilt.log", false},
      {"other.log", true},
      {"Filters.JS", false},
      {"places.sqlite", true},
      {".hidden", false},
      {".Inbox_restoring_2024_03_05_14_07_09", false},
      {"#Inbox#", false},
      {"Inbox#", true},
      {"Inbox~", false},
      {"x.", true},
      {"Sent.snm", false},
      {"Sent.SNM", true},
      {"Inbox.toc", false},
      {"Inbox.sbd", false},
      {"Inbox.mozmsgs", false},
      {"feeds.json", false},
      {"FeedItems.json", false},
      {"feeds.json.backup", false},
      {"feeditems.json.corrupt", false},
      {"feeds.rdf", false},
      {"feeditems_error_1", false},
      {"FeedItems_error_1", true},
      {"feeds.json.bak", true},
      {"prefs.json", true},
  };
  // The name is streamed so a failing row says which entry it was.
  for (const auto& r : table) EXPECT_EQ(is_mail_folder_name(r.name), r.folder) << r.name;

  // The tree takes only files whose names pass, and no kept original.
  scoped_test_env env;
  const std::string dir = env.path("lf/");
  std::vector<std::string> expected;
  for (const auto& r : table) {
    write_file(dir + r.name, "");
    if (r.folder) expected.push_back(r.name);
  }
  // A real directory, a link to it, a pipe and two look-alike kept originals test the directory
  // walk beyond names; of these, only FileLink and LinkToNothing are expected.
  write_file(dir + "Dir/file", "");
  ASSERT_EQ(::symlink("Dir", (dir + "DirLink").c_str()), 0);
  ASSERT_EQ(::symlink("Inbox", (dir + "FileLink").c_str()), 0);
  ASSERT_EQ(::symlink("gone", (dir + "LinkToNothing").c_str()), 0);  // Thunderbird lists it too
  ASSERT_EQ(::mkfifo((dir + "Pipe").c_str(), 0600), 0);
  write_file(dir + "Inbox_beforecompact_2020_01_02_03_04_05", "");
  write_file(dir + "Inbox_beforerestore_2020_01_02_03_04_05", "");
  write_file(dir + "Inbox_beforecompact_2020_01_02", "");             // no whole time stamp: a folder
  write_file(dir + "Inbox_beforecompact_2020_01_02_03_04_05_2", "");  // not that form: a folder
  write_file(dir + "Inbox_beforecopy_2020_01_02_03_04_05", "");       // no tag of ours: a folder
  for (const char* name : {"FileLink", "LinkToNothing", "Inbox_beforecompact_2020_01_02",
                           "Inbox_beforecompact_2020_01_02_03_04_05_2", "Inbox_beforecopy_2020_01_02_03_04_05"})
    expected.push_back(name);
  // Both sides are sorted, so only which names are taken is tested here, not their order.
  std::sort(expected.begin(), expected.end());
  recording_reporter log(2);
  const folder_tree tree = build_folder_tree(dir, log);
  std::vector<std::string> found;
  for (const mbox_folder* f : tree.root->descendants) found.push_back(f->name);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  // Each look-alike is named once, at level 2.
  for (const char* name : {"Inbox_beforecompact_2020_01_02_03_04_05", "Inbox_beforerestore_2020_01_02_03_04_05"}) {
    const std::string line = "Skipping " + dir + name + ": named like a kept original, not a folder";
    // Exactly one line per look-alike: the skip is neither silent nor repeated.
    EXPECT_EQ(std::count(log.full_log().begin(), log.full_log().end(), line), 1) << log.text();
  }
  // At level 1 the same scan logs no skip line.
  recording_reporter quiet(1);
  build_folder_tree(dir, quiet);
  EXPECT_EQ(quiet.text().find("named like a kept original"), std::string::npos);
}

// The journal's copies of a store are not its folders, whatever their
// names; another store's entries change nothing here.
TEST(FolderTree, CopiesTheJournalRecordsAreNotFolders) {
  scoped_test_env env;
  const std::string dir = env.path("lf/");
  for (const char* name : {"Inbox", "Inbox_2", "Trash", "Trash_beforedeldup_2024_03_05_14_07_09"})
    write_file(dir + name, "From - x\n\nbody\n");
  kept_originals journal(file_system::real(), platform::data_dir());
  // Builds and records a journal entry whose size and mtime_ns come from the copy on disk; the
  // ASSERTs return from this lambda, not from the test.
  const auto record = [&](const std::string& store, const std::string& copy) {
    kept_original e;
    e.store = store;
    e.folder = "Inbox";
    e.folder_file = dir + "Inbox";
    e.tag = "beforecompact";
    e.time = 1700000000;
    e.copy = copy;
    file_info info;
    ASSERT_TRUE(file_system::real().stat(copy, info));
    e.size = info.size;
    e.mtime_ns = info.mtime_ns;
    ASSERT_TRUE(journal.record(e));
  };
  record(store_key(dir), dir + "Inbox_2");
  record(store_key(dir), dir + "Trash_beforedeldup_2024_03_05_14_07_09");
  // Recorded under another store although the copy lies in dir, so Trash must still be listed as a
  // folder of dir.
  record(env.path("other"), dir + "Trash");
  EXPECT_EQ(journal.kept_copies(dir),
            (std::set<std::string>{dir + "Inbox_2", dir + "Trash_beforedeldup_2024_03_05_14_07_09"}));
  // Looked up with a trailing slash it was recorded without, this still finds the entry, so store
  // paths are compared in one form.
  EXPECT_EQ(journal.kept_copies(env.path("other/")), std::set<std::string>{dir + "Trash"});

  recording_reporter log(2);
  // The store named another way: relative parts and no trailing slash.
  const folder_tree tree = build_folder_tree(env.path("lf/../lf"), log);
  // Inbox_2 and the Trash copy are left out because the journal lists them for this store, not by
  // their names.
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "Inbox", "Trash"}));
  // A copy the journal lists needs no word.
  EXPECT_EQ(log.text().find("named like a kept original"), std::string::npos) << log.text();
}

// alpha, Beta, Work, zeta is case-insensitive order; a byte-order sort would put Beta and Work
// before alpha.
TEST(FolderTree, NameOrderDepthFirstCapitalsKept) {
  scoped_test_env env;
  const std::string dir = env.path("Mail/Local Folders/");
  // Created out of order: the listing must not depend on creation order.
  for (const char* name : {"zeta", "Work", "alpha", "Beta"}) write_file(dir + name, "");
  write_file(dir + "Work.sbd/Projects", "");
  write_file(dir + "Work.sbd/Projects.sbd/Q1", "");
  write_file(dir + "Work.sbd/Clients", "");
  write_file(dir + "Orphan.sbd/Hidden", "");  // no mbox file "Orphan": not entered
  std::vector<std::string> added;
  recording_reporter log;
  // The callback is called for each folder as it is added, the root included, so its order can be
  // compared with folder_list.
  const folder_tree tree = build_folder_tree(dir, log, file_system::real(), [&](mbox_folder* f) {
    // A parent is always reported before its children.
    if (f->parent != nullptr) {
      // A child of the root is not looked up in added; the root is reported first anyway.
      EXPECT_TRUE(f->parent->parent == nullptr ||
                  std::find(added.begin(), added.end(), relative_folder_path(*f->parent)) != added.end());
    }
    added.push_back(relative_folder_path(*f));
  });
  const std::vector<std::string> expected{
      "", "alpha", "Beta", "Work", "Work/Clients", "Work/Projects", "Work/Projects/Q1", "zeta"};
  EXPECT_EQ(relative_paths(tree), expected);
  // Callback order and folder_list order are the same.
  EXPECT_EQ(added, expected);
  const mbox_folder* q1 = find_folder(tree, "Work/Projects/Q1");
  ASSERT_NE(q1, nullptr);
  EXPECT_EQ(q1->filename, dir + "Work.sbd/Projects.sbd/Q1");
  EXPECT_TRUE(q1->exists);
  // Work's 3 are Clients, Projects and Projects/Q1: descendants reaches grandchildren too.
  EXPECT_EQ(find_folder(tree, "Work")->descendants.size(), 3u);
}

TEST(FolderTree, LinkBackUpDoesNotLoop) {
  scoped_test_env env;
  const std::string dir = env.path("lf/");
  write_file(dir + "Inbox", "");
  write_file(dir + "Inbox.sbd/Sub", "");
  // Sub.sbd leads back to Inbox.sbd, Loop.sbd back to the top.
  ASSERT_EQ(::symlink(".", (dir + "Inbox.sbd/Sub.sbd").c_str()), 0);
  write_file(dir + "Inbox.sbd/Loop", "");
  ASSERT_EQ(::symlink("..", (dir + "Inbox.sbd/Loop.sbd").c_str()), 0);
  recording_reporter log;
  const folder_tree tree = build_folder_tree(dir, log);
  // Both linked directories are left unentered: Sub and Loop each appear once, with nothing below
  // them.
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "Inbox", "Inbox/Loop", "Inbox/Sub"}));
  // Only Sub.sbd's skip line is checked; the line is logged at the reporter's default level.
  EXPECT_TRUE(log.has_line("Skipping " + dir + "Inbox.sbd/Sub.sbd: already scanned through a link")) << log.text();
}

TEST(FolderTree, NoDirectoryOrUnlistableDirectoryGivesOnlyTheRoot) {
  scoped_test_env env;
  {
    recording_reporter log;
    // An empty path still yields a tree holding the root alone.
    const folder_tree tree = build_folder_tree("", log);
    EXPECT_EQ(tree.folder_list.size(), 1u);
    EXPECT_TRUE(log.has_line("   Found 0 message folders"));
  }
  const std::string dir = env.path("lf/");
  testing::write_store(dir);
  testing::failing_file_system fs;
  // Listing Inbox.sbd fails with EACCES; Inbox/Sub drops out, but the scan goes on and Trash is
  // still found.
  fs.fail(testing::fs_op::list_dir, EACCES, "Inbox.sbd");
  recording_reporter log;
  const folder_tree tree = build_folder_tree(dir, log, fs);
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "Inbox", "Trash"}));
}

TEST(FolderTree, FindFolderAndNearestNames) {
  scoped_test_env env;
  const std::string dir = env.path("lf/");
  testing::write_store(dir);
  write_file(dir + "Archives", "");
  recording_reporter log;
  const folder_tree tree = build_folder_tree(dir, log);
  struct row {
    const char* path;
    const char* found;  // relative path, nullptr = none
  };
  // "" and "Local Folders" both find the root even though this store's directory is named lf;
  // trailing slashes are ignored, matching is case-sensitive, and "Sub" alone fails because paths
  // start at the root.
  const row table[] = {
      {"", ""},           {"Local Folders", ""}, {"Inbox/", "Inbox"},         {"Local Folders/Inbox/Sub", "Inbox/Sub"},
      {"inbox", nullptr}, {"Sub", nullptr},      {"Inbox/Sub/", "Inbox/Sub"},
  };
  for (const auto& r : table) {
    const mbox_folder* f = find_folder(tree, r.path);
    if (r.found == nullptr) {
      EXPECT_EQ(f, nullptr) << r.path;
    } else {
      ASSERT_NE(f, nullptr) << r.path;
      EXPECT_EQ(relative_folder_path(*f), r.found);
    }
  }
  // The last argument caps how many paths come back, closest first: "inbox/sub" gives Inbox/Sub,
  // then Inbox, and "Trsh" gives Trash.
  EXPECT_EQ(nearest_folder_paths(tree, "inbox/sub", 2), (std::vector<std::string>{"Inbox/Sub", "Inbox"}));
  EXPECT_EQ(nearest_folder_paths(tree, "Trsh", 1), (std::vector<std::string>{"Trash"}));
}

}  // namespace
}  // namespace quorvane
