// Where the graphical editor draws programs of one to six steps, with and
// without a loop and a gradient, against positions worked out by hand from
// the drawing's rules.

#include "frontend/programs/BasicLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace calvex {
namespace {

namespace ui = platform::ui;

// A 30-second hold (0 minutes, 30 seconds); BasicStepAt and BasicLoopAt read only the kind and the
// temperatures, so the time never moves the drawing.
BasicTempStep Hold(float t) {
  return BasicTempStep{kBasicHold, t, 0.0f, 0, 30};
}
BasicTempStep Gradient(float lower, float upper) {
  return BasicTempStep{kBasicGradient, lower, upper, 0, 30};
}

// Fills the tables as a storing read would, each step at index step_count, which then grows; the
// cases here pass at most six steps.
BasicProgram ProgramOf(const std::vector<BasicTempStep>& steps) {
  BasicProgram program;
  for (const BasicTempStep& step : steps) {
    program.steps[static_cast<std::size_t>(program.step_count++)] = step;
  }
  return program;
}

// The expected layout of step `step` in a program of `steps`, compared field by field through the
// defaulted operator==.
struct StepCase {
  const char* name;
  std::vector<BasicTempStep> steps;
  int step;
  BasicStepLayout expected;
};

// Worked case: 95.0 gives line_y = 250 - 2 * 95 = 60, so the temperature field spans 46 to 60 and
// the time fields start at 62. The without-end marker starts at 78 * 1 - 12 = 66. For the gradient
// at step 3 the column offset is 234, so left is 253; line_y is 150, and the upper segment sits at
// min(250 - 130, 150 - 16) = 120.
TEST(BasicLayout, StepsAndTheirFields) {
  const std::vector<StepCase> cases = {
      {"one hold at 95.0", {Hold(95.0f)}, 0,
       {19, 85, 60, 0, 0, {20, 46, 58, 60}, {}, {24, 62, 44, 76}, {44, 62, 50, 76}, {50, 62, 70, 76}, {66, 63, 80, 69}}},
      {"second step of a PCR at 55.0", {Hold(95.0f), Hold(55.0f), Hold(72.0f)}, 1,
       {97, 163, 140, 0, 0, {98, 126, 136, 140}, {}, {102, 142, 122, 156}, {122, 142, 128, 156}, {128, 142, 148, 156}, {144, 143, 158, 149}}},
      {"a fractional temperature counts in whole degrees", {Hold(72.9f)}, 0,
       {19, 85, 106, 0, 0, {20, 92, 58, 106}, {}, {24, 108, 44, 122}, {44, 108, 50, 122}, {50, 108, 70, 122}, {66, 109, 80, 115}}},
      {"105.0 is kept at the top line", {Hold(105.0f)}, 0,
       {19, 85, 48, 0, 0, {20, 34, 58, 48}, {}, {24, 50, 44, 64}, {44, 50, 50, 64}, {50, 50, 70, 64}, {66, 51, 80, 57}}},
      {"0.0 on the bottom line", {Hold(0.0f)}, 0,
       {19, 85, 250, 0, 0, {20, 236, 58, 250}, {}, {24, 252, 44, 266}, {44, 252, 50, 266}, {50, 252, 70, 266}, {66, 253, 80, 259}}},
      {"gradient 50 to 65 as step 4 of 6",
       {Hold(95.0f), Hold(95.0f), Hold(60.0f), Gradient(50.0f, 65.0f), Hold(72.0f), Hold(4.0f)},
       3,
       {253, 319, 150, 254, 120, {254, 136, 292, 150}, {254, 106, 292, 120},
        {258, 152, 278, 166}, {278, 152, 284, 166}, {284, 152, 304, 166}, {300, 153, 314, 159}}},
      {"a narrow gradient keeps its segments 16 apart", {Gradient(60.0f, 64.0f)}, 0,
       {19, 85, 130, 20, 114, {20, 116, 58, 130}, {20, 100, 58, 114}, {24, 132, 44, 146}, {44, 132, 50, 146}, {50, 132, 70, 146}, {66, 133, 80, 139}}},
      {"the sixth step at 4.0",
       {Hold(95.0f), Hold(95.0f), Hold(60.0f), Gradient(50.0f, 65.0f), Hold(72.0f), Hold(4.0f)},
       5,
       {409, 475, 242, 0, 0, {410, 228, 448, 242}, {}, {414, 244, 434, 258}, {434, 244, 440, 258}, {440, 244, 460, 258}, {456, 245, 470, 251}}},
  };
  // SCOPED_TRACE tags any failure with the case name, since all cases share one EXPECT_EQ.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BasicStepAt(ProgramOf(c.steps), c.step), c.expected);
  }
}

struct LoopCase {
  const char* name;
  std::vector<BasicTempStep> steps;
  int end;
  int target;
  BasicLoopLayout expected;
};

// Worked case for the PCR: the lowest temperature is 55, so y = min(288 - 110, 290) = 178. from_x
// is 78 * 3 + 8 = 242 and to_x is 21. The count starts at 78 * (0 + 2 / 2) + 37 = 115 with its top
// at 160, and the label starts 38 further, at 153. With the odd span 4 to 1, (4 - 1) / 2 rounds to
// 1, so the count starts at 78 * 2 + 37 = 193.
TEST(BasicLayout, TheLoopArrowAndItsPassCount) {
  const std::vector<LoopCase> cases = {
      {"three-step PCR back to the first step", {Hold(95.0f), Hold(55.0f), Hold(72.0f)}, 2, 0,
       {178, 242, 21, {115, 160, 149, 174}, {153, 160, 163, 174}}},
      {"two steps, the lowest at 4.0", {Hold(94.0f), Hold(4.0f)}, 1, 0,
       {280, 164, 21, {37, 262, 71, 276}, {75, 262, 85, 276}}},
      {"a gradient's lower temperature counts",
       {Hold(95.0f), Gradient(50.0f, 65.0f), Hold(72.0f)}, 2, 1,
       {188, 242, 99, {115, 170, 149, 184}, {153, 170, 163, 184}}},
      {"six steps, from the last back to the second",
       {Hold(95.0f), Hold(95.0f), Hold(60.0f), Gradient(50.0f, 65.0f), Hold(72.0f), Hold(30.0f)},
       5, 1, {228, 476, 99, {271, 210, 305, 224}, {309, 210, 319, 224}}},
      {"an odd span rounds its middle down",
       {Hold(95.0f), Hold(95.0f), Hold(60.0f), Hold(50.0f), Hold(72.0f)}, 4, 1,
       {188, 398, 99, {193, 170, 227, 184}, {231, 170, 241, 184}}},
      {"every step at 0.0 puts the arrow at 288", {Hold(0.0f), Hold(0.0f)}, 1, 0,
       {288, 164, 21, {37, 270, 71, 284}, {75, 270, 85, 284}}},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BasicLoopAt(ProgramOf(c.steps), c.end, c.target), c.expected);
  }
}

// Column 0 is hit from 19 to 75 and column i from 19 + 78i to 67 pixels beyond, for example 97 to
// 164. Each pair probes both edges of a column and the gaps next to them; 477 lies just past
// column 5, which ends at 476.
TEST(BasicLayout, ClicksFindTheirColumn) {
  const std::vector<std::pair<std::int32_t, int>> cases = {
      {18, -1}, {19, 0},   {75, 0},   {76, -1},  {96, -1},  {97, 1},  {164, 1}, {165, -1},
      {175, 2}, {242, 2},  {253, 3},  {320, 3},  {331, 4},  {398, 4}, {409, 5}, {476, 5},
      {477, -1}};
  for (const auto& [x, column] : cases) {
    EXPECT_EQ(BasicStepColumnAt(x), column) << x;
  }
}

// With y 178 and a hit distance of 10, a click is inside for y 168 to 188 and x 21 to 242. The
// cases sit on each bound and one pixel beyond it.
TEST(BasicLayout, ALoopIsHitNearItsLineBetweenItsEnds) {
  const BasicLoopLayout loop{178, 242, 21, {}, {}};
  EXPECT_TRUE(BasicLoopHit(loop, {100, 178}));
  EXPECT_TRUE(BasicLoopHit(loop, {21, 168}));
  EXPECT_TRUE(BasicLoopHit(loop, {242, 188}));
  EXPECT_FALSE(BasicLoopHit(loop, {100, 167}));
  EXPECT_FALSE(BasicLoopHit(loop, {100, 189}));
  EXPECT_FALSE(BasicLoopHit(loop, {20, 178}));
  EXPECT_FALSE(BasicLoopHit(loop, {243, 178}));
}

}  // namespace
}  // namespace calvex
