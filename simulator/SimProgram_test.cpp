/*
 * Tests how a program download is read and shown. Read feeds each line's commands to Add and then
 * calls Finish, as a download would. The tests check that step lines and their option elements
 * land in the right steps, that each kind of bad input leaves the expected fault, that one step
 * over the limit is refused, and that a step's status text follows its loop pass.
 */
#include "simulator/SimProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds program lines as a download sends them (METHOD, steps; not END).
SimProgram Read(const std::vector<std::string>& lines) {
  SimProgram program("TEST");
  for (const std::string& line : lines) {
    // SplitLine turns a line into its commands, so an option element such as "INC 0.5" reaches Add
    // right after the step it belongs to.
    for (const SimCommand& command : SimCommand::SplitLine(line)) {
      program.Add(command);
    }
  }
  // The result is not checked here. The tests read Fault(), which keeps only the first reason
  // given, so faults found by Finish show up the same way.
  program.Finish();
  return program;
}

TEST(SimProgramTest, ReadsStepsAndAttachesTheirOptions) {
  // "RAMP 1.0, 40.0;BEEP" has no closing semicolon, yet BEEP still attaches to the ramp.
  const SimProgram program =
      Read({"METHOD CALC", "TEMP 95.0, 120;", "TEMP 94.0, 15;EXT 2;", "GRAD 55, 65, 30;",
            "TEMP 72.0, 45;INC 0.5;RATE 1.5;BEEP;", "GOTO 2, 29;", "RAMP 1.0, 40.0;BEEP",
            "LIDSTEP CLOSE;FORCE 3;", "TEMP 4.0, 0;"});
  ASSERT_TRUE(program.Fault().empty()) << program.Fault();
  EXPECT_EQ(program.Method(), ControlMethod::kCalc);
  const std::vector<SimStep>& steps = program.Steps();
  // METHOD and the option elements add no steps, so the eight step lines give exactly eight steps.
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(steps[0].kind, StepKind::kHold);
  EXPECT_EQ(steps[0].hold_s, 120);
  EXPECT_EQ(steps[1].ext, 2);
  EXPECT_EQ(steps[2].kind, StepKind::kGradient);
  EXPECT_DOUBLE_EQ(steps[2].temp_high, 65.0);
  EXPECT_DOUBLE_EQ(steps[3].inc, 0.5);
  EXPECT_DOUBLE_EQ(steps[3].rate, 1.5);
  EXPECT_TRUE(steps[3].beep);
  EXPECT_EQ(steps[4].kind, StepKind::kGoto);
  EXPECT_EQ(steps[4].goto_step, 2);
  EXPECT_EQ(steps[4].passes, 29);
  EXPECT_EQ(steps[5].kind, StepKind::kRamp);
  EXPECT_TRUE(steps[5].beep);
  EXPECT_EQ(steps[6].kind, StepKind::kLidStep);
  EXPECT_FALSE(steps[6].lid_open);
  EXPECT_EQ(steps[6].lid_force, 3);
  EXPECT_EQ(steps[7].hold_s, 0);
}

TEST(SimProgramTest, RefusesFaultyPrograms) {
  struct Case {
    std::vector<std::string> lines;
    const char* fault;
  };
  // Each case checks the first fault its lines produce, since SetFault ignores any later ones.
  const Case cases[] = {
      {{"TEMP 50.0, 10;"}, "no METHOD line"},
      {{"METHOD FAST"}, "unknown method FAST"},
      {{"METHOD BLOCK", "TEMP 106.0, 10;"}, "bad TEMP step"},
      {{"METHOD BLOCK", "TEMP 50.0, 64801;"}, "bad TEMP step"},
      {{"METHOD BLOCK", "TEMP 50.0, 1.5;"}, "bad TEMP step"},
      {{"METHOD BLOCK", "TEMP 50.0;"}, "bad TEMP step"},
      {{"METHOD BLOCK", "GRAD 55, 80, 30;"}, "bad GRAD step"},
      {{"METHOD BLOCK", "GRAD 29, 40, 30;"}, "bad GRAD step"},
      {{"METHOD BLOCK", "GRAD 55, 65, 30;INC 1.0;"}, "INC without a TEMP step before it"},
      {{"METHOD BLOCK", "EXT 2;"}, "EXT without a TEMP step before it"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;EXT 61;"}, "bad EXT element"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;INC 0.05;"}, "bad INC element"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;RATE 3.0;"}, "bad RATE element"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;", "GOTO 2, 3;"}, "GOTO 2 is not an earlier step"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;", "GOTO 1, 10000;"}, "bad GOTO step"},
      {{"METHOD BLOCK", "RAMP 3.0, 40.0;"}, "bad RAMP step"},
      {{"METHOD BLOCK", "LIDSTEP HALF;"}, "bad LIDSTEP step"},
      {{"METHOD BLOCK", "LIDSTEP OPEN;FORCE 3;"}, "unexpected FORCE in a program"},
      {{"METHOD BLOCK", "TEMP 50.0, 10;", "GOTO 1, 2;BEEP;"},
       "BEEP without a TEMP or RAMP step before it"},
  };
  for (const Case& c : cases) {
    const SimProgram program = Read(c.lines);
    EXPECT_EQ(program.Fault(), c.fault) << c.lines.back();
  }
}

TEST(SimProgramTest, TooManyStepsIsAFault) {
  std::vector<std::string> lines = {"METHOD BLOCK"};
  // The loop runs kMaxSteps + 1 = 100 times, one step more than a program may hold.
  for (std::size_t i = 0; i <= SimProgram::kMaxSteps; ++i) {
    lines.push_back("TEMP 50.0, 1;");
  }
  EXPECT_EQ(Read(lines).Fault(), "more than 99 steps");
}

TEST(SimProgramTest, StepTextFollowsTheLoopPass) {
  const SimProgram program = Read({"METHOD BLOCK", "TEMP 72.0, 45;INC -0.5;EXT 2;",
                                   "GRAD 55, 65, 30;EXT -5;", "RAMP 1.0, 40.0;", "LIDSTEP OPEN;",
                                   "TEMP 100.0, 10;INC 10.0;", "TEMP 10.0, 3;EXT -5;"});
  ASSERT_TRUE(program.Fault().empty()) << program.Fault();
  const std::vector<SimStep>& steps = program.Steps();
  struct Case {
    std::size_t step;
    int pass;
    const char* text;
  };
  // The loop pass changes the values as follows. For step 0 on pass 3: 72.0 + 3 × -0.5 = 70.5 and
  // 45 + 3 × 2 = 51. For step 4 on pass 1: 100 + 10 = 110, shown as 105. For step 5 on pass 4: 3 +
  // 4 × -5 = -17, shown as 1.
  const Case cases[] = {
      {0, 0, "TEMP 72.0, 45"},   {0, 3, "TEMP 70.5, 51"},  {1, 0, "GRAD 55, 65, 30"},
      {1, 2, "GRAD 55, 65, 20"}, {2, 0, "RAMP 1.0, 40.0"}, {3, 0, "LIDSTEP OPEN"},
      {4, 1, "TEMP 105.0, 10"},  // held at the highest temperature
      {5, 4, "TEMP 10.0, 1"},    // a timed hold never becomes one without end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SimProgram::StepText(steps[c.step], c.pass), c.text);
  }
}

}  // namespace
