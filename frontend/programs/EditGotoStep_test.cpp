// The loop step dialog worked as a user would: the fields it opens with,
// the line it builds, and every refusal with its message, the field it
// leaves focused and the dialog left open.

#include "frontend/programs/EditGotoStep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/shell/DialogTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/shell/WindowPlacement.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Fixture that drives the loop step dialog through DialogTest: Open runs it, and Type, Press,
// Click, Text and Result work its fields.
class EditGotoTest : public testing::DialogTest {
 protected:
  void OpenGoto(int step_number, const std::string& step_text) {
    // The lines_after value of 3 does not matter, since EditGotoStep leaves that parameter unnamed
    // and unused.
    Open([step_number, step_text](
             ui::WindowHandle owner) { return EditGotoStep(owner, step_number, step_text, 3); },
         "GoTo Step");
  }
};

TEST_F(EditGotoTest, AStepTextFillsTheFieldsAndOkGivesTheLineBack) {
  // The step text is split at its first blank and its comma into the two fields, and OK rebuilds
  // the same line from them.
  OpenGoto(5, "GOTO 2, 29;");
  EXPECT_EQ(Text(IDC_EDITGOTO_FRAME), "Step 5");
  EXPECT_EQ(Text(IDC_EDITGOTO_STEP), "2");
  EXPECT_EQ(Text(IDC_EDITGOTO_CYCLES), "29");
  Press(IDOK);
  EXPECT_EQ(Result(), "GOTO 2, 29;");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EditGotoTest, ANewStepStartsEmptyAndTakesWhatIsTyped) {
  OpenGoto(3, "");
  EXPECT_EQ(Text(IDC_EDITGOTO_FRAME), "Step 3");
  EXPECT_EQ(Text(IDC_EDITGOTO_STEP), "");
  EXPECT_EQ(Text(IDC_EDITGOTO_CYCLES), "");
  Type(IDC_EDITGOTO_STEP, "2");
  Type(IDC_EDITGOTO_CYCLES, "9999");
  Press(IDOK);
  EXPECT_EQ(Result(), "GOTO 2, 9999;");
}

TEST_F(EditGotoTest, CancelGivesNothingBack) {
  OpenGoto(5, "GOTO 2, 29;");
  // The typed change is dropped, since cancel ends the dialog with 0.
  Type(IDC_EDITGOTO_CYCLES, "30");
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

TEST_F(EditGotoTest, TheDialogIsCentredSidewaysOverTheMainWindow) {
  OpenGoto(5, "GOTO 2, 29;");
  const ui::Rect main = System().ScreenRect(MainWindow());
  const ui::Rect own = System().ScreenRect(Dialog());
  // Centred means the sums of the left and right edges differ by at most 1. The centring halves
  // the width difference with integer division, so an odd difference is rounded.
  EXPECT_LE(std::abs((own.left + own.right) - (main.left + main.right)), 1);
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

// OK tests in a fixed order, so each case trips only one refusal. The step number comes first,
// then the syntax test on the built line, then the target field, its place before the step, and
// the pass count. Step-number and syntax refusals give a plain message without moving the focus,
// which is why their focused value is 0. With step 5, target 5 is refused because the last allowed
// target is 4.
TEST_F(EditGotoTest, EachRefusalSaysWhyAndKeepsTheDialogOpen) {
  struct Case {
    int step_number;
    const char* target;
    const char* passes;
    int check_syntax;
    const char* message;
    std::int32_t focused;  // 0: the focus is not looked at
  };
  const Case cases[] = {
      {1, "1", "5", 1, "Range Error: Cannot put GOTO in Step #1", 0},
      {5, "5", "3", 1, "Range Error: GOTO Step must be before selected step", IDC_EDITGOTO_STEP},
      {5, "1 2", "3", 1, "Syntax Error", 0},
      {5, "1", "3 4", 1, "Syntax Error", 0},
      // With the syntax test off the field test finds the blank.
      {5, "1 2", "3", 0, "Edit Error in Cycle To Step Field.  Illegal Character!!!",
       IDC_EDITGOTO_STEP},
      {5, "", "3", 1, "Edit Error in Cycle To Step Field.  No Value Entered!!!", IDC_EDITGOTO_STEP},
      {5, "0", "3", 1, "Edit Error in Cycle To Step Field.  No Values Below Min Limit of 1 !!!",
       IDC_EDITGOTO_STEP},
      {5, "2.5", "3", 1, "Edit Error in Cycle To Step Field.  No Decimal Point!!!",
       IDC_EDITGOTO_STEP},
      {5, "-1", "3", 1, "Edit Error in Cycle To Step Field.  No Values Below Min Limit of 1 !!!",
       IDC_EDITGOTO_STEP},
      {5, "2", "", 1, "Edit Error in Number of Times Field.  No Value Entered!!!",
       IDC_EDITGOTO_CYCLES},
      {5, "2", "0", 1, "Edit Error in Number of Times Field.  No Values Below Min Limit of 1 !!!",
       IDC_EDITGOTO_CYCLES},
      {5, "2", "10000", 1,
       "Edit Error in Number of Times Field.  No Values Above Max Limit of 9999 !!!",
       IDC_EDITGOTO_CYCLES},
      {5, "2", "x", 1, "Edit Error in Number of Times Field.  Illegal Character!!!",
       IDC_EDITGOTO_CYCLES},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.step_number) + " [" + c.target + "] [" + c.passes +
                             "] syntax " + std::to_string(c.check_syntax);
    OpenGoto(c.step_number, "");
    // With CheckSyntax 0 the built line passes the syntax test, so the field test is the first to
    // see a blank in the target.
    TheSettings().CheckSyntax = c.check_syntax;
    Type(IDC_EDITGOTO_STEP, c.target);
    Type(IDC_EDITGOTO_CYCLES, c.passes);
    Click(IDOK);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << what;
    EXPECT_TRUE(DialogOpen()) << what;
    if (c.focused != 0) {
      EXPECT_EQ(FocusedId(), c.focused) << what;
      EXPECT_TRUE(WholeTextSelected(c.focused)) << what;
    }
    Press(IDCANCEL);
    EXPECT_EQ(Result(), "") << what;
    // Undoes the CheckSyntax change for the next case, then sets FlashDelay back to zero after the
    // reset.
    ResetSettings();
    TheSettings().FlashDelay = {0, 0, 0};
  }
}

// For step 5 the limit is step_number - 1 = 4, so 4 itself is accepted.
TEST_F(EditGotoTest, TheStepBeforeTheLoopIsTheLastTargetAllowed) {
  OpenGoto(5, "");
  Type(IDC_EDITGOTO_STEP, "4");
  Type(IDC_EDITGOTO_CYCLES, "1");
  Press(IDOK);
  EXPECT_EQ(Result(), "GOTO 4, 1;");
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace calvex
