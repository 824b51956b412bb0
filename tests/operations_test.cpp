// The operation table holds a whole row for every operation, and the
// command line's table takes its operations' names and whether they change
// the store from it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "cli/commands.h"
#include "mailbox/ops/operations.h"

namespace quorvane {
namespace {

TEST(operations, EveryRowIsComplete) {
  std::set<std::string> commands;
  for (const operation_info& op : operations()) {
    ASSERT_NE(op.command, nullptr);
    SCOPED_TRACE(op.command);
    EXPECT_TRUE(commands.insert(op.command).second) << "two operations share a command name";
    EXPECT_EQ(&operation(op.id), &op) << "two rows share an id";
    EXPECT_EQ(operation_named(op.command), &op);
    EXPECT_NE(op.driver, nullptr);
    ASSERT_NE(op.run_title, nullptr);
    EXPECT_NE(std::string(op.run_title), "");
    // The closing line of a window run names what was done in these words.
    EXPECT_TRUE(op.outcome.one != nullptr && op.outcome.many != nullptr && op.outcome.done != nullptr);
  }
  EXPECT_EQ(operation_named("no-such-operation"), nullptr);
}

TEST(operations, TheCommandLineTakesItsOperationsFromTheTable) {
  for (const operation_info& op : operations()) {
    SCOPED_TRACE(op.command);
    const cli::command_info* found = nullptr;
    for (const cli::command_info& c : cli::commands())
      if (std::string(c.name) == op.command) found = &c;
    ASSERT_NE(found, nullptr) << "an operation without a command";
    EXPECT_TRUE(found->needs_store);
    // What the command line refuses on a store it may only read, and what
    // it refuses while Thunderbird has the profile open.
    EXPECT_EQ(found->changes_files, op.changes_store);
  }
}

}  // namespace
}  // namespace quorvane
