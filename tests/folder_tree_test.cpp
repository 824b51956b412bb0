// Turning a Local Folders directory into folder records.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "discovery/folder_tree.h"
#include "support/failing_file_system.h"
#include "support/profile_fixture.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::recording_reporter;
using testing::scoped_test_env;
using testing::write_file;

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

  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "filterlog.html", "Inbox", "Inbox/Sub", "Trash"}));
  const tmboxfolder& root = *tree.root;
  EXPECT_EQ(root.name, "Local Folders");
  EXPECT_EQ(root.filename, dir);
  EXPECT_FALSE(root.exists);
  ASSERT_EQ(root.subfolders.size(), 4u);
  const tmboxfolder* inbox = find_folder(tree, "Inbox");
  const tmboxfolder* sub = find_folder(tree, "Inbox/Sub");
  ASSERT_NE(inbox, nullptr);
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->parent, inbox);
  EXPECT_EQ(inbox->parent, tree.root);
  EXPECT_EQ(inbox->subfolders, std::vector<tmboxfolder*>{const_cast<tmboxfolder*>(sub)});
  EXPECT_EQ(sub->filename, dir + "Inbox.sbd/Sub");
  EXPECT_TRUE(sub->exists);
}

TEST(FolderTree, LogLines) {
  scoped_test_env env;
  const std::string dir = env.path("Local Folders/");
  write_file(dir + "Inbox", "");
  write_file(dir + "Inbox.sbd/Sub", "");
  recording_reporter log(2);
  build_folder_tree(dir, log);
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

TEST(FolderTree, WhichEntriesAreFolders) {
  struct row {
    const char* name;
    bool folder;
  };
  const row table[] = {
      {"Inbox", true},           {"Inbox.msf", false},     {"Archive.MSF", true}, {"backup.zip", false},
      {"backup.Zip", true},      {"popstate.dat", false},  {".msf", false},       {"a.b.msf", false},
      {"Inbox.msf.bak", true},   {"filterlog.html", true}, {".hidden", true},     {"x.", true},
      {"feeds.json", false},     {"FeedItems.json", false}, {"feeds.rdf", false},  {"feeds.json.bak", true},
  };
  for (const auto& r : table) EXPECT_EQ(is_mail_folder_name(r.name), r.folder) << r.name;

  // Only files count: a directory named like a folder, or a link to one, is not.
  scoped_test_env env;
  const std::string dir = env.path("lf/");
  write_file(dir + "Real", "");
  write_file(dir + "Dir/file", "");
  ASSERT_EQ(::symlink("Dir", (dir + "DirLink").c_str()), 0);
  ASSERT_EQ(::symlink("Real", (dir + "FileLink").c_str()), 0);
  recording_reporter log;
  const folder_tree tree = build_folder_tree(dir, log);
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "FileLink", "Real"}));
}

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
  const folder_tree tree = build_folder_tree(dir, log, file_system::real(), [&](tmboxfolder* f) {
    // A parent is always reported before its children.
    if (f->parent != nullptr) {
      EXPECT_TRUE(f->parent->parent == nullptr ||
                  std::find(added.begin(), added.end(), relative_folder_path(*f->parent)) != added.end());
    }
    added.push_back(relative_folder_path(*f));
  });
  const std::vector<std::string> expected{"",     "alpha",          "Beta",    "Work", "Work/Clients",
                                          "Work/Projects", "Work/Projects/Q1", "zeta"};
  EXPECT_EQ(relative_paths(tree), expected);
  EXPECT_EQ(added, expected);
  const tmboxfolder* q1 = find_folder(tree, "Work/Projects/Q1");
  ASSERT_NE(q1, nullptr);
  EXPECT_EQ(q1->filename, dir + "Work.sbd/Projects.sbd/Q1");
  EXPECT_TRUE(q1->exists);
  EXPECT_EQ(find_folder(tree, "Work")->subfolders.size(), 3u);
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
  EXPECT_EQ(relative_paths(tree), (std::vector<std::string>{"", "Inbox", "Inbox/Loop", "Inbox/Sub"}));
  EXPECT_TRUE(log.has_line("Skipping " + dir + "Inbox.sbd/Sub.sbd: already scanned through a link")) << log.text();
}

TEST(FolderTree, NoDirectoryOrUnlistableDirectoryGivesOnlyTheRoot) {
  scoped_test_env env;
  {
    recording_reporter log;
    const folder_tree tree = build_folder_tree("", log);
    EXPECT_EQ(tree.folder_list.size(), 1u);
    EXPECT_TRUE(log.has_line("   Found 0 message folders"));
  }
  const std::string dir = env.path("lf/");
  testing::write_store(dir);
  testing::failing_file_system fs;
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
  const row table[] = {
      {"", ""},  {"Local Folders", ""}, {"Inbox/", "Inbox"}, {"Local Folders/Inbox/Sub", "Inbox/Sub"},
      {"inbox", nullptr}, {"Sub", nullptr}, {"Inbox/Sub/", "Inbox/Sub"},
  };
  for (const auto& r : table) {
    const tmboxfolder* f = find_folder(tree, r.path);
    if (r.found == nullptr) {
      EXPECT_EQ(f, nullptr) << r.path;
    } else {
      ASSERT_NE(f, nullptr) << r.path;
      EXPECT_EQ(relative_folder_path(*f), r.found);
    }
  }
  EXPECT_EQ(nearest_folder_paths(tree, "inbox/sub", 2), (std::vector<std::string>{"Inbox/Sub", "Inbox"}));
  EXPECT_EQ(nearest_folder_paths(tree, "Trsh", 1), (std::vector<std::string>{"Trash"}));
}

}  // namespace
}  // namespace quorvane
