// The graphical editor's changes to the tables: steps added and deleted
// with the loop and lid records kept on their steps, the loop's own rules,
// and the values a user may type on the drawing.

#include "frontend/programs/BasicEdit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace calvex {
namespace {

// A program of holds at the given temperatures, optionally with a loop.
BasicProgram Holds(const std::vector<float>& temps, int loop_end = -1, int target = 0) {
  // Each hold lasts 1 minute 0 seconds; the fields are kind, temperature, upper, minutes and
  // seconds, the order the insert test uses too.
  BasicProgram program;
  for (const float t : temps) {
    program.steps[static_cast<std::size_t>(program.step_count++)] =
        BasicTempStep{kBasicHold, t, 0.0f, 1, 0};
  }
  if (loop_end >= 0) {
    // A pass count of 9, unlike a new loop's 25, shows a moved loop was kept rather than remade;
    // lid_count is not touched.
    program.loops[static_cast<std::size_t>(loop_end)] = BasicLoopStep{kBasicLoop, target, 9};
    program.loop_count = 1;
  }
  return program;
}

// The temperatures tell the steps apart, so their order after a shift can be read from this list.
std::vector<float> Temps(const BasicProgram& program) {
  std::vector<float> temps;
  for (int i = 0; i < program.step_count; ++i) {
    temps.push_back(program.steps[static_cast<std::size_t>(i)].temperature);
  }
  return temps;
}

// End and target, or -1 and -1 without a loop.
std::pair<int, int> Loop(const BasicProgram& program) {
  const int end = BasicLoopEnd(program);
  return {end, end < 0 ? -1 : program.loops[static_cast<std::size_t>(end)].target};
}

TEST(BasicEdit, NewStepsGoAfterTheSelectedOneWithTheirDefaults) {
  BasicProgram program = Holds({95.0f});
  // The gradient lands after step 0 at index 1 with the new-gradient values: 50 to 65 for 0:30.
  EXPECT_EQ(BasicInsertStep(program, 0, kBasicGradient), 1);
  EXPECT_EQ(program.steps[1], (BasicTempStep{kBasicGradient, 50.0f, 65.0f, 0, 30}));
  // Inserting as the first step pushes 95 and the gradient right; a gradient's temperature is its
  // lower bound, hence 50 last.
  EXPECT_EQ(BasicInsertStep(program, -1, kBasicHold), 0);
  EXPECT_EQ(program.steps[0], (BasicTempStep{kBasicHold, 55.0f, 0.0f, 0, 30}));
  EXPECT_EQ(Temps(program), (std::vector<float>{55.0f, 95.0f, 50.0f}));
  // Six is the most; a step that is not there has nothing after it.
  BasicProgram full = Holds({1, 2, 3, 4, 5, 6});
  // The full program is refused and left as it was.
  EXPECT_EQ(BasicInsertStep(full, 2, kBasicHold), -1);
  EXPECT_EQ(Temps(full), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  BasicProgram two = Holds({1, 2});
  // after equal to step_count names no step, so it is refused.
  EXPECT_EQ(BasicInsertStep(two, 2, kBasicHold), -1);
}

TEST(BasicEdit, TheLoopKeepsItsStepsWhenOneIsAdded) {
  struct Case {
    const char* name;
    int after;
    std::pair<int, int> loop;  // end, target afterwards
  };
  // Steps 10, 20, 30, 40, the loop after step 2 (30) back to step 1 (20).
  const std::vector<Case> cases = {
      {"after the loop's own step: outside the loop", 2, {2, 1}},
      {"inside the loop", 1, {3, 1}},
      {"before the target", 0, {3, 2}},
      {"as the first step", -1, {3, 2}},
      {"after the last step", 3, {2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BasicProgram program = Holds({10, 20, 30, 40}, 2, 1);
    // The lid record on step 30 shows where that step ends up.
    program.lids[2].action = kBasicLidOpen;
    ASSERT_GE(BasicInsertStep(program, c.after, kBasicHold), 0);
    // Before the target, for example, the insert goes to index 1, the loop moves from 2 to 3 and
    // the target from 1 to 2.
    EXPECT_EQ(Loop(program), c.loop);
    // The count of 9 shows the record was moved, not replaced.
    EXPECT_EQ(program.loops[static_cast<std::size_t>(c.loop.first)].count, 9);
    // The lid record stays with step 30.
    for (int i = 0; i < program.step_count; ++i) {
      // Only the step holding 30 has a lid action after the shift.
      EXPECT_EQ(program.lids[static_cast<std::size_t>(i)].action != 0,
                program.steps[static_cast<std::size_t>(i)].temperature == 30.0f)
          << i;
    }
  }
}

TEST(BasicEdit, DeletingAStepMovesTheLoopAndDropsALoopWithNothingToRepeat) {
  struct Case {
    const char* name;
    std::vector<float> temps;
    int loop_end;
    int target;
    int deleted;
    std::pair<int, int> loop;  // afterwards; {-1, -1} for none
  };
  const std::vector<Case> cases = {
      {"after the loop", {10, 20, 30, 40}, 2, 0, 3, {2, 0}},
      {"the loop's own step", {10, 20, 30, 40}, 2, 0, 2, {1, 0}},
      {"between target and loop", {10, 20, 30, 40}, 2, 0, 1, {1, 0}},
      {"before the target", {10, 20, 30, 40}, 3, 1, 0, {2, 0}},
      {"the target: the next step becomes it", {10, 20, 30, 40}, 3, 1, 1, {2, 1}},
      {"two steps left as one", {10, 20}, 1, 0, 0, {-1, -1}},
      {"the target with only the loop's step after it", {10, 20, 30}, 2, 1, 1, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BasicProgram program = Holds(c.temps, c.loop_end, c.target);
    ASSERT_TRUE(BasicDeleteStep(program, c.deleted));
    EXPECT_EQ(program.step_count, static_cast<int>(c.temps.size()) - 1);
    // Deleting the target leaves its index alone, so the next step becomes the target: end 3 goes
    // to 2, target stays 1.
    EXPECT_EQ(Loop(program), c.loop);
    // loop_count follows whether a loop survived.
    EXPECT_EQ(program.loop_count, c.loop.first >= 0 ? 1 : 0);
  }
  BasicProgram program = Holds({10});
  // Index 1 is past the only step, so nothing is deleted.
  EXPECT_FALSE(BasicDeleteStep(program, 1));
  EXPECT_TRUE(BasicDeleteStep(program, 0));
  EXPECT_EQ(program.step_count, 0);
  // The freed slot is back to a default step.
  EXPECT_EQ(program.steps[0], BasicTempStep{});
}

TEST(BasicEdit, ADeletedStepsLidRecordMovesBackUnlessTheStepBeforeHasOne) {
  BasicProgram program = Holds({10, 20, 30});
  program.lids[1].action = kBasicLidClose;
  program.lid_count = 1;
  // Step 0 has no record, so step 1's close moves onto it and the count stays 1.
  ASSERT_TRUE(BasicDeleteStep(program, 1));
  EXPECT_EQ(program.lids[0].action, kBasicLidClose);
  EXPECT_EQ(program.lid_count, 1);
  program.lids[1].action = kBasicLidOpen;
  program.lid_count = 2;
  // Step 0 now holds a close, so the deleted step's open is dropped and the count falls from 2 to
  // 1.
  ASSERT_TRUE(BasicDeleteStep(program, 1));
  EXPECT_EQ(program.lids[0].action, kBasicLidClose);
  EXPECT_EQ(program.lid_count, 1);
}

TEST(BasicEdit, TheLoopsRules) {
  // One step is refused before end is looked at.
  EXPECT_STREQ(BasicLoopRefusal(Holds({10}), 0), "GoTo Error: No GoTo Steps with less than 2 Steps");
  EXPECT_STREQ(BasicLoopRefusal(Holds({10, 20}), 0),
               "GoTo Error: GoTo Steps cannot start on first step");
  EXPECT_EQ(BasicLoopRefusal(Holds({10, 20}), 1), nullptr);
  // A program that already has a loop is refused.
  EXPECT_NE(BasicLoopRefusal(Holds({10, 20, 30}, 2, 0), 1), nullptr);

  BasicProgram program = Holds({10, 20, 30});
  // The target must lie before the end; an equal or later one is refused.
  EXPECT_FALSE(BasicAddLoop(program, 1, 1));  // the target must lie before
  EXPECT_FALSE(BasicAddLoop(program, 1, 2));
  ASSERT_TRUE(BasicAddLoop(program, 2, 1));
  // The new loop gets the new-loop count of 25.
  EXPECT_EQ(program.loops[2], (BasicLoopStep{kBasicLoop, 1, 25}));
  EXPECT_EQ(program.loop_count, 1);
  // A second loop is refused while one exists.
  EXPECT_FALSE(BasicAddLoop(program, 1, 0));  // one loop only
  BasicDeleteLoop(program);
  EXPECT_EQ(Loop(program), std::make_pair(-1, -1));
  EXPECT_EQ(program.loop_count, 0);
}

TEST(BasicEdit, TypedValues) {
  struct Case {
    const char* text;
    std::optional<float> hold;
  };
  // .5, -1 and a leading blank fail the digit check, 72.55 has two decimal places, and 5x is no
  // number.
  for (const Case& c : std::vector<Case>{{"105.0", 105.0f},
                                         {"105", 105.0f},
                                         {"0", 0.0f},
                                         {"72.5", 72.5f},
                                         {"105.1", std::nullopt},
                                         {"-1", std::nullopt},
                                         {"72.55", std::nullopt},
                                         {".5", std::nullopt},
                                         {" 50", std::nullopt},
                                         {"", std::nullopt},
                                         {"5x", std::nullopt}}) {
    EXPECT_EQ(BasicHoldTemperature(c.text), c.hold) << c.text;
  }
  // Gradients: whole degrees, 30 to 105, at most 24 apart, lower below upper.
  EXPECT_EQ(BasicGradientUpper("54", 30.0f), 54.0f);
  EXPECT_EQ(BasicGradientUpper("54.0", 30.0f), 54.0f);
  EXPECT_EQ(BasicGradientUpper("55", 30.0f), std::nullopt);
  EXPECT_EQ(BasicGradientUpper("54.5", 30.0f), std::nullopt);
  // An upper equal to the lower is refused; 106 is over 105.
  EXPECT_EQ(BasicGradientUpper("30", 30.0f), std::nullopt);
  EXPECT_EQ(BasicGradientUpper("106", 90.0f), std::nullopt);
  EXPECT_EQ(BasicGradientLower("30", 54.0f), 30.0f);
  // 29 is under 30, and a lower equal to or above the upper is refused.
  EXPECT_EQ(BasicGradientLower("29", 40.0f), std::nullopt);
  EXPECT_EQ(BasicGradientLower("65", 65.0f), std::nullopt);
  EXPECT_EQ(BasicGradientLower("70", 65.0f), std::nullopt);
  // Times stay below 6000 seconds with the other part as it is.
  EXPECT_EQ(BasicMinutes("99", 59), 99);
  EXPECT_EQ(BasicMinutes("100", 0), std::nullopt);
  EXPECT_EQ(BasicSeconds("59", 99), 59);
  EXPECT_EQ(BasicSeconds("60", 99), std::nullopt);
  // Seconds may pass 59 as long as the total stays in range.
  EXPECT_EQ(BasicSeconds("90", 0), 90);
  // A sign, a lone dash or an empty text is refused by the whole-number reader.
  EXPECT_EQ(BasicMinutes("-1", 0), std::nullopt);
  EXPECT_EQ(BasicMinutes("-", 0), std::nullopt);
  EXPECT_EQ(BasicSeconds("", 1), std::nullopt);
  // Pass counts run from 1 to 9999.
  EXPECT_EQ(BasicPassCount("1"), 1);
  EXPECT_EQ(BasicPassCount("9999"), 9999);
  EXPECT_EQ(BasicPassCount("0"), std::nullopt);
  EXPECT_EQ(BasicPassCount("10000"), std::nullopt);
  EXPECT_EQ(BasicPassCount(""), std::nullopt);
}

}  // namespace
}  // namespace calvex
