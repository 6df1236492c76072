/*
 * Checks the setpoint profile stage by stage against programs and samples worked by hand. It
 * covers how ExpandProgram unrolls loops with their INC and EXT, how ProfileLine times the drawn
 * setpoint, and how HoldFigures finds reach, overshoot and deviation for block control and for
 * calculated control.
 */
#include "frontend/history/SetpointProfile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvex::history {
namespace {

// step number, pass, setpoint, hold seconds (0 for forever), kind
struct Expected {
  int step;
  int pass;
  double setpoint;
  double hold_s;
  // Most expected steps are holds, so only gradients and ramps name their kind.
  StepKind kind = StepKind::kHold;
};

TEST(SetpointProfileTest, ProgramsExpandIntoTheStepsTheEngineRuns) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<Expected> steps;
  };
  // Every line after LID that is a step, a GOTO or a LIDSTEP takes a step number. In the loop case
  // GOTO is step 3, so the last TEMP is step 4. GOTO 1, 2 runs steps 1 and 2 twice more, and each
  // pass adds INC 0.5 and EXT 2: step 2 holds 50, 50.5 and 51 degrees for 20, 22 and 24 s. In the
  // nested case the inner step 2 keeps counting its passes across the outer loop, from 0 to 3.
  const Case cases[] = {
      {"holds", "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 120;\r\nTEMP 60.0, 30;\r\nEND\r\n",
       {{1, 0, 95.0, 120}, {2, 0, 60.0, 30}}},
      {"gradient: its middle", "METHOD BLOCK\nLID OFF;\nGRAD 55, 65, 30;EXT 2;\nEND\n",
       {{1, 0, 60.0, 30, StepKind::kGradient}}},
      {"loop with increment and extension",
       "METHOD BLOCK\r\nLID CONSTANT;TEMP 100.0;MIN 30.0;\r\nTEMP 95.0, 10;\r\n"
       "TEMP 50.0, 20;INC 0.5;EXT 2;\r\nGOTO 1, 2;\r\nTEMP 4.0, 60;\r\nEND\r\n",
       {{1, 0, 95.0, 10},
        {2, 0, 50.0, 20},
        {1, 1, 95.0, 10},
        {2, 1, 50.5, 22},
        {1, 2, 95.0, 10},
        {2, 2, 51.0, 24},
        {4, 0, 4.0, 60}}},
      {"negative increment and extension",
       "METHOD BLOCK\nLID OFF;\nTEMP 70.0, 10;INC -1.0;EXT -3;\nTEMP 94.0, 5;\nGOTO 1, 1;\nEND\n",
       {{1, 0, 70.0, 10}, {2, 0, 94.0, 5}, {1, 1, 69.0, 7}, {2, 1, 94.0, 5}}},
      {"ramp, then a hold with a slow rate",
       "METHOD BLOCK\nLID OFF;\nRAMP 0.5, 40.0;\nTEMP 80.0, 10;RATE 1.0;BEEP;\nEND\n",
       {{1, 0, 40.0, 0, StepKind::kRamp}, {2, 0, 80.0, 10}}},
      {"forever hold ends the profile",
       "METHOD BLOCK\nLID OFF;\nTEMP 37.0, 0;\nTEMP 90.0, 10;\nEND\n", {{1, 0, 37.0, 0}}},
      {"lid steps keep their numbers",
       "METHOD BLOCK\nLID OFF;\nLIDSTEP CLOSE;\nTEMP 90.0, 10;\nLIDSTEP OPEN;\nEND\n",
       {{2, 0, 90.0, 10}}},
      {"nested loops", "METHOD BLOCK\nLID OFF;\nTEMP 1.0, 1;\nTEMP 2.0, 1;\nGOTO 2, 1;\nGOTO 1, 1;\nEND\n",
       {{1, 0, 1.0, 1}, {2, 0, 2.0, 1}, {2, 1, 2.0, 1}, {1, 1, 1.0, 1}, {2, 2, 2.0, 1},
        {2, 3, 2.0, 1}}},
      {"a loop forward is no loop", "METHOD BLOCK\nLID OFF;\nGOTO 3, 5;\nTEMP 9.0, 1;\nEND\n",
       {{2, 0, 9.0, 1}}},
      {"nothing after END", "METHOD BLOCK\nLID OFF;\nEND\nTEMP 9.0, 1;\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ProfileStep> steps = ExpandProgram(c.text);
    ASSERT_EQ(steps.size(), c.steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].step_number, c.steps[i].step) << i;
      EXPECT_EQ(steps[i].pass, c.steps[i].pass) << i;
      // Setpoint() is compared rather than target, so a gradient of 55 to 65 is checked at its
      // middle, 60.
      EXPECT_DOUBLE_EQ(steps[i].Setpoint(), c.steps[i].setpoint) << i;
      EXPECT_DOUBLE_EQ(steps[i].hold_s, c.steps[i].hold_s) << i;
      EXPECT_EQ(steps[i].kind, c.steps[i].kind) << i;
    }
  }
}

TEST(SetpointProfileTest, ALoopThatWouldRunForDaysIsCut) {
  // Two nested GOTO 1, 9999 would repeat step 1 far more often than the cap allows, so the list
  // stops at exactly kMaxProfileSteps.
  const std::vector<ProfileStep> steps =
      ExpandProgram("METHOD BLOCK\nLID OFF;\nTEMP 1.0, 1;\nGOTO 1, 9999;\nGOTO 1, 9999;\nEND\n");
  EXPECT_EQ(steps.size(), kMaxProfileSteps);
}

TEST(SetpointProfileTest, TheLineApproachesAtTheStepsRateAndHolds) {
  const std::vector<ProfileStep> steps =
      ExpandProgram("METHOD BLOCK\nLID OFF;\nTEMP 50.0, 10;RATE 1.0;\nTEMP 40.0, 0;\nEND\n");
  // From 20 the block reaches 50 at step 1's own RATE 1.0 in 30 s and holds until 40 s. Step 2 has
  // no rate, so it falls 10 degrees at the nominal 2.0 in 5 s, reaching 40 at 45 s. Its endless
  // hold is drawn for forever_s, ending at 145 s.
  const std::vector<ProfilePoint> line = ProfileLine(steps, 20.0, 2.0, 100.0);
  const std::vector<std::pair<double, double>> expected = {
      {0, 20}, {30, 50}, {40, 50}, {45, 40}, {145, 40}};
  ASSERT_EQ(line.size(), expected.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_DOUBLE_EQ(line[i].t_s, expected[i].first) << i;
    EXPECT_DOUBLE_EQ(line[i].setpoint, expected[i].second) << i;
  }
}

// The sample reads 5 degrees below the block, so control modes that watch different temperatures
// give different figures.
StatusSample At(double elapsed, int step, double block_temp) {
  StatusSample s;
  s.elapsed_s = elapsed;
  s.step_number = step;
  s.block_temp = block_temp;
  s.sample_temp = block_temp - 5.0;
  return s;
}

TEST(SetpointProfileTest, HoldFiguresMeasureReachOvershootAndDeviation) {
  const std::vector<ProfileStep> steps =
      ExpandProgram("METHOD BLOCK\nLID OFF;\nTEMP 90.0, 30;\nTEMP 60.0, 30;\nTEMP 70.0, 30;\nEND\n");
  const std::vector<StatusSample> samples = {
      // Step 1 heats from 25, passes 90 by 1.2 and settles within 0.2.
      At(0, 1, 25.0), At(10, 1, 60.0), At(20, 1, 89.6), At(25, 1, 91.2), At(30, 1, 90.2),
      At(40, 1, 89.8),
      // Step 2 cools and sits 0.8 below: reached never within 0.5.
      At(50, 2, 70.0), At(60, 2, 59.2), At(70, 2, 59.2),
      // Step 3 heats and holds 0.3 above.
      At(80, 3, 65.0), At(90, 3, 70.3), At(100, 3, 70.3)};
  // Mode 1 watches block_temp.
  const std::vector<StepFigures> figures = HoldFigures(steps, samples, 1);
  ASSERT_EQ(figures.size(), 3u);
  EXPECT_DOUBLE_EQ(figures[0].entered_s, 0.0);
  // 89.6 at 20 s is the first sample within 0.5 of 90, and the step was entered at 0 s.
  EXPECT_DOUBLE_EQ(*figures[0].reach_s, 20.0);
  EXPECT_NEAR(figures[0].overshoot, 1.2, 1e-9);
  EXPECT_NEAR(*figures[0].worst_deviation, 1.2, 1e-9);
  // Deviations are counted from the reaching sample on: 0.4, 1.2, 0.2 and 0.2. Their mean is 0.5,
  // while the worst, 1.2, is past the limit and flags the step.
  EXPECT_NEAR(*figures[0].mean_deviation, (0.4 + 1.2 + 0.2 + 0.2) / 4, 1e-9);
  EXPECT_TRUE(figures[0].flagged);
  EXPECT_FALSE(figures[1].reach_s.has_value());
  EXPECT_TRUE(figures[1].flagged);
  // Its deviation is where it settled, from the first sample there on.
  EXPECT_NEAR(*figures[1].mean_deviation, 0.8, 1e-9);
  EXPECT_NEAR(*figures[1].worst_deviation, 0.8, 1e-9);
  // reach_s counts from entry into the step: 70.3 at 90 s minus entry at 80 s gives 10.
  EXPECT_DOUBLE_EQ(*figures[2].reach_s, 10.0);
  EXPECT_NEAR(*figures[2].mean_deviation, 0.3, 1e-9);
  EXPECT_NEAR(figures[2].overshoot, 0.3, 1e-9);
  EXPECT_FALSE(figures[2].flagged);
  // Calculated control holds the sample: 5 degrees below throughout.
  const std::vector<StepFigures> calculated = HoldFigures(steps, samples, 0);
  ASSERT_EQ(calculated.size(), 3u);
  EXPECT_FALSE(calculated[2].reach_s.has_value());
  EXPECT_NEAR(*calculated[2].mean_deviation, 4.7, 1e-9);
  EXPECT_TRUE(calculated[2].flagged);
}

}  // namespace
}  // namespace calvex::history
