// One store, however a run reaches it: through a subfolder's ".sbd"
// directory, a symbolic link or a bind mount, a run takes the lock of the
// store it lies in, and every path lists, restores and discards the same
// kept originals.

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mailbox/run/store_lock.h"
#include "mailbox/run/store_root.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

using testing::read_file;
using testing::run_cli;

constexpr int exit_in_use = 3;

struct identity_fixture : ::testing::Test {
  testing::scoped_test_env env;
  std::string lf = env.path("store/Local Folders");
  std::string link = env.path("link");
  std::string bound = env.path("bound");
  bool mounted = false;

  void SetUp() override {
    const std::string command =
        std::string("'") + QUORVANE_MAKE_STORE + "' --tree --size 300K --seed 5 --odd-ratio 0 -q '" + lf + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::create_directory_symlink(lf, link);
    // A bind mount where the system lets the test make one (as root, not in
    // every container).
    std::filesystem::create_directories(bound);
    mounted = ::mount(lf.c_str(), bound.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  void TearDown() override {
    if (mounted) ::umount2(bound.c_str(), MNT_DETACH);
  }

  // Every spelling of the store and of a directory inside it.
  std::vector<std::string> paths_into_store() const {
    std::vector<std::string> out = {lf,   lf + "/",           lf + "/Inbox.sbd", lf + "/Inbox.sbd/Work.sbd",
                                    link, link + "/Inbox.sbd"};
    if (mounted) {
      out.push_back(bound);
      out.push_back(bound + "/Inbox.sbd");
    }
    return out;
  }
};

TEST_F(identity_fixture, EveryPathIntoTheStoreFindsItsTopDirectory) {
  file_system& fs = file_system::real();
  const store_identity top = identify_store(fs, lf);
  ASSERT_NE(top.inode, 0u);
  for (const std::string& p : paths_into_store()) {
    SCOPED_TRACE(p);
    const store_identity id = identify_store(fs, p);
    EXPECT_EQ(id.device, top.device);
    EXPECT_EQ(id.inode, top.inode);
  }
  // A folder tree of its own that is no subfolder directory stays its own store.
  EXPECT_EQ(store_top_directory(fs, env.path("store")), env.path("store"));
}

TEST_F(identity_fixture, ARunThroughAnyPathIsRefusedWhileAnotherHoldsTheStore) {
  store_lock held = store_lock::try_take(file_system::real(), lf, lock_kind::exclusive, "quorvane-cli compact");
  ASSERT_TRUE(held.granted());
  const std::string inbox_before = read_file(lf + "/Inbox.sbd/Work");
  // Each refused run waits a few seconds for the store first: one of each kind.
  std::vector<std::string> paths = {lf + "/Inbox.sbd/Work.sbd", link, link + "/Inbox.sbd"};
  if (mounted) paths.push_back(bound + "/Inbox.sbd");
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    const auto r = run_cli({"--local-folders", p, "--backup-mode", "none", "--no-progress", "dedupe"});
    EXPECT_EQ(r.exit_code, exit_in_use) << r.out << r.err;
    EXPECT_NE(r.err.find("another Quorvane run is changing this store"), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_file(lf + "/Inbox.sbd/Work"), inbox_before);
}

TEST_F(identity_fixture, EveryPathListsRestoresAndDiscardsTheSameOriginals) {
  // Kept through a subfolder's directory: recorded under the store, with
  // the folder's path in the store.
  const auto sub = run_cli(
      {"--local-folders", lf + "/Inbox.sbd", "--backup-mode", "same", "--no-progress", "--folder", "Work", "compact"});
  ASSERT_EQ(sub.exit_code, 0) << sub.out << sub.err;
  EXPECT_NE(sub.out.find("lies in the store " + lf), std::string::npos) << sub.out;
  const auto top = run_cli({"--local-folders", link, "--backup-mode", "temp", "--no-progress", "compact"});
  ASSERT_EQ(top.exit_code, 0) << top.out << top.err;

  const auto listed = run_cli({"--local-folders", lf, "--json", "originals"});
  ASSERT_EQ(listed.exit_code, 0);
  EXPECT_NE(listed.out.find("\"number\":1,\"folder\":\"Inbox/Work/Projects\""), std::string::npos) << listed.out;
  for (const std::string& p : paths_into_store()) {
    SCOPED_TRACE(p);
    const auto r = run_cli({"--local-folders", p, "--json", "originals"});
    ASSERT_EQ(r.exit_code, 0);
    // The store is named as each run spelled it; the originals are the same.
    const auto originals_of = [](const std::string& json) { return json.substr(json.find("\"originals\"")); };
    EXPECT_EQ(originals_of(r.out), originals_of(listed.out));
  }

  // Restored through the link, discarded through the bind mount (or the
  // subfolder's directory where the system makes no bind mount).
  const std::string work = lf + "/Inbox.sbd/Work.sbd/Projects";
  const std::string compacted = read_file(work);
  const auto restored = run_cli({"--local-folders", link, "--no-progress", "restore", "1"});
  ASSERT_EQ(restored.exit_code, 0) << restored.out << restored.err;
  EXPECT_NE(read_file(work), compacted);
  const std::string other = mounted ? bound : lf + "/Inbox.sbd";
  const auto discarded = run_cli({"--local-folders", other, "--no-progress", "discard", "--all"});
  ASSERT_EQ(discarded.exit_code, 0) << discarded.out << discarded.err;
  const auto after = run_cli({"--local-folders", lf, "originals"});
  EXPECT_NE(after.out.find("No kept originals"), std::string::npos) << after.out;
}

}  // namespace
}  // namespace quorvane
