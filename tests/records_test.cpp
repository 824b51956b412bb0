/*
 * Checks the folder record helpers against small in-memory folders. add_to_ancestors appends a
 * folder to the descendants list of every folder above it, in call order. folder_path joins names
 * from the root down with slashes. exists is true only for a regular file, and is_deleted reads
 * one bit of the status text.
 */
#include <gtest/gtest.h>

#include "mailbox/model/records.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

TEST(Records, AncestorsListEveryDescendantAndPathsJoinNames) {
  testing::scoped_test_env env;
  mbox_folder root(nullptr, "Local Folders", env.dir());
  mbox_folder a(&root, "A", env.path("A"));
  // Each call walks up from the given parent, which is why c lands in a, b and root alike, and why
  // root's list reads a, b, c, d in call order.
  add_to_ancestors(a.parent, &a);
  mbox_folder b(&a, "B", env.path("A.sbd/B"));
  add_to_ancestors(b.parent, &b);
  mbox_folder c(&b, "C", env.path("A.sbd/B.sbd/C"));
  add_to_ancestors(c.parent, &c);
  mbox_folder d(&root, "D", env.path("D"));
  add_to_ancestors(d.parent, &d);
  add_to_ancestors(nullptr, &root);  // no parent: nothing to do

  EXPECT_EQ(root.descendants, (std::vector<mbox_folder*>{&a, &b, &c, &d}));
  EXPECT_EQ(a.descendants, (std::vector<mbox_folder*>{&b, &c}));
  EXPECT_EQ(b.descendants, (std::vector<mbox_folder*>{&c}));
  EXPECT_TRUE(c.descendants.empty());
  EXPECT_TRUE(d.descendants.empty());

  EXPECT_EQ(folder_path(root), "Local Folders");
  EXPECT_EQ(folder_path(c), "Local Folders/A/B/C");
}

TEST(Records, ExistsOnlyForARegularFile) {
  testing::scoped_test_env env;
  testing::write_file(env.path("Inbox"), "");
  EXPECT_TRUE(mbox_folder(nullptr, "Inbox", env.path("Inbox")).exists);
  // A directory path exists but is not a regular file, so the flag is false; Gone was never
  // written.
  EXPECT_FALSE(mbox_folder(nullptr, "Local Folders", env.dir()).exists);
  EXPECT_FALSE(mbox_folder(nullptr, "Gone", env.path("Gone")).exists);
}

TEST(Records, IsDeletedReadsTheFourthLowerCaseHexDigit) {
  // The fourth character is read as a lower-case hex digit and its 8 bit decides: 9, 8, a and f
  // give true, 1 and 7 do not. Upper-case A is refused, characters after the fourth ('00080000',
  // '0001abcd') are ignored, and an empty status is not deleted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"0009", true},  {"0008", true},  {"000a", true},      {"000f", true},  {"00080000", true},
      {"0001", false}, {"000A", false}, {"0001abcd", false}, {"0007", false}, {"", false},
  };
  mbox_folder folder(nullptr, "x", "");
  for (const auto& [status, deleted] : cases) {
    mbox_message m(&folder);
    m.status = status;
    EXPECT_EQ(is_deleted(m), deleted) << status;
  }
}

}  // namespace
}  // namespace quorvane
