// The recording rule of the log and the arithmetic of the progress bars.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace quorvane {
namespace {

// Each row gives a line's flags and whether it is recorded at debug levels 0 to 3; for example,
// LOG_LEVEL2 is recorded from level 2 up, and a label or caption flag with no level flag is never
// recorded.
TEST(RecordingRule, LowestLevelFlagDecides) {
  struct row {
    int flags;
    bool at[4];  // recorded at debug levels 0..3
  };
  const row table[] = {
      {LOG_LEVEL1, {false, true, true, true}},
      {LOG_LEVEL2, {false, false, true, true}},
      {LOG_LEVEL3, {false, false, false, true}},
      {LOG_LABEL1 | LOG_LEVEL1, {false, true, true, true}},
      {LOG_LABEL2 | LOG_LEVEL3, {false, false, false, true}},
      {LOG_LABEL1 | LOG_LEVEL2, {false, false, true, true}},
      {LOG_LABEL2, {false, false, false, false}},
      {LOG_CAPTION, {false, false, false, false}},
  };
  for (const auto& r : table)
    for (int level = 0; level <= 3; ++level)
      EXPECT_EQ(reporter::is_recorded(level, r.flags), r.at[level]) << "flags " << r.flags << " level " << level;
}

TEST(RecordingRule, LabelsChangeWhateverTheLevel) {
  // At debug level 0 neither line is recorded in the full log, yet each label still takes its
  // line, and each of the two writes pumps once.
  testing::recording_reporter log(0);
  log.write_log("first", LOG_LABEL1 | LOG_LEVEL1);
  log.write_log("second", LOG_LABEL2 | LOG_LEVEL3);
  EXPECT_TRUE(log.full_log().empty());
  EXPECT_EQ(log.label1, std::vector<std::string>{"first"});
  EXPECT_EQ(log.label2, std::vector<std::string>{"second"});
  EXPECT_EQ(log.pumps, 2);
}

TEST(RecordingRule, EmptyLineIsRecorded) {
  testing::recording_reporter log(1);
  // An empty text counts as a line, so level 1 records one entry for it.
  log.write_log("", LOG_LEVEL1);
  ASSERT_EQ(log.full_log().size(), 1u);
  EXPECT_EQ(log.full_log()[0], "");
}

TEST(ProgressBars, RoundHalfToEvenAndClamp) {
  // Halves go to the even neighbour: 0.125 gives 12.5, then 12, and 0.375 gives 37.5, then 38.
  // Fractions outside 0..1, such as 1.7 or -0.2, end at 100 or 0.
  const std::pair<double, int> table[] = {{0.5, 50},   {1.7, 100}, {-0.2, 0},  {0.125, 12},
                                          {0.375, 38}, {0.0, 0},   {1.0, 100}, {0.255, 26}};
  for (const auto& [fraction, position] : table) EXPECT_EQ(reporter::bar_position(fraction), position) << fraction;
  testing::recording_reporter log;
  // Each setter records the position it computed, here 25 and 38.
  log.set_progress_main(0.25);
  log.set_progress_sub(0.375);
  EXPECT_EQ(log.main_bar, std::vector<int>{25});
  EXPECT_EQ(log.sub_bar, std::vector<int>{38});
}

TEST(ProgressState, StartRefusedWhileRunningAndEndLogsCaption) {
  testing::recording_reporter log;
  log.set_progress_state(PROGRESS_IDLE);
  ASSERT_TRUE(log.progress_start("Compacting folders"));
  // A second start while the first is running is refused and logs nothing.
  EXPECT_FALSE(log.progress_start("Backing up messages"));
  log.set_progress_state(PROGRESS_CANCELLED);
  // Ending moves a cancelled run to done and logs the caption again with " OK".
  log.progress_end(true);
  EXPECT_EQ(log.progress_state(), PROGRESS_DONE);
  EXPECT_EQ(log.full_log(), (std::vector<std::string>{"Compacting folders...", "Compacting folders... OK"}));
}

}  // namespace
}  // namespace quorvane
