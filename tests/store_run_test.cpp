// The command line's store runs: the chooser is the run's only while it
// runs, whichever way the run ends, and an operation that asks the user
// is not driven without one.

#include <gtest/gtest.h>

#include <stdexcept>

#include "cli/store_run.h"
#include "mailbox/ops/selection.h"
#include "support/test_support.h"

namespace quorvane {
namespace {

class no_answers : public chooser {
 public:
  using chooser::chooser;
  bool confirm_uncompressed_backup() override { return false; }

 protected:
  bool choose(select_mode, const std::string&, std::vector<selection_row>&) override { return false; }
};

struct cli_world {
  testing::scoped_test_env env;
  cli::cli_reporter log{0};
  run_context ctx{log};
  mbox_folder folder{nullptr, "Inbox", env.path("Inbox")};
  cli::command_env command{{}, {}, log, ctx, {}, &folder, {}, {}, {}, {}, {}};
  no_answers answers{log};
};

TEST(StoreRun, TheChooserIsTakenAwayOnEveryWayOut) {
  {
    cli_world w;
    chooser* during = nullptr;
    EXPECT_EQ(cli::run_on_store(w.command, {.title = "T",
                                            .answers = &w.answers,
                                            .work =
                                                [&] {
                                                  during = w.ctx.choices;
                                                  ++w.ctx.error_count;
                                                }}),
              cli::EXIT_ERRORS);
    EXPECT_EQ(during, &w.answers);
    EXPECT_EQ(w.ctx.choices, nullptr);
  }
  {
    cli_world w;  // the progress cannot start: the run ends before its work
    ASSERT_TRUE(w.log.progress_start("another run"));
    bool worked = false;
    EXPECT_EQ(cli::run_on_store(w.command, {.title = "T", .answers = &w.answers, .work = [&] { worked = true; }}),
              cli::EXIT_ERRORS);
    EXPECT_FALSE(worked);
    EXPECT_EQ(w.ctx.choices, nullptr);
  }
  {
    cli_world w;  // the work throws
    EXPECT_THROW(
        cli::run_on_store(w.command,
                          {.title = "T", .answers = &w.answers, .work = [] { throw std::runtime_error("disk gone"); }}),
        std::runtime_error);
    EXPECT_EQ(w.ctx.choices, nullptr);
  }
}

TEST(StoreRun, AnOperationThatAsksIsNotDrivenWithoutAChooser) {
  for (const operation_info& op : operations()) {
    if (op.question == operation_question::none) continue;
    SCOPED_TRACE(op.command);
    cli_world w;
    EXPECT_THROW(cli::drive(w.command, op.id), std::logic_error);
  }
}

}  // namespace
}  // namespace quorvane
