// The lid step dialog worked as a user would: the action and closing force
// it opens with, the buttons that exclude each other, and the line it
// builds.

#include "frontend/programs/EditLidStep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shell/DialogTest.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Fixture for the lid step dialog. OpenLid passes 2 as lines_after, which the dialog does not use.
class EditLidTest : public testing::DialogTest {
 protected:
  void OpenLid(int step_number, const std::string& step_text) {
    Open([step_number, step_text](
             ui::WindowHandle owner) { return EditLidStep(owner, step_number, step_text, 2); },
         "Lid Control");
  }
  // Reads every item of the force list in its order, so the test can compare it with the expected
  // list whole.
  std::vector<std::string> ForceItems() {
    std::vector<std::string> items;
    const ui::WindowHandle list = Control(IDC_EDIT_LID_CONTROL_FORCE);
    for (std::int32_t i = 0; i < System().ItemCount(list); ++i) {
      items.push_back(System().ItemText(list, i));
    }
    return items;
  }
  // The selected index of the force list, -1 when nothing is selected.
  std::int32_t ForceSelected() {
    return System().SelectedIndex(Control(IDC_EDIT_LID_CONTROL_FORCE));
  }
};

// A force read from a CLOSE step selects list index force - 1 and ticks "Set Force". Both controls
// stay hidden, and OK writes only the action.
TEST_F(EditLidTest, OpensOnTheStepsActionAndForceAndWritesTheActionAlone) {
  struct Case {
    const char* step_text;
    bool open;
    std::int32_t force_selected;  // -1: none
    const char* line;
  };
  // "FORCE 7" selects index 6, and any word before the number is accepted. Forces 0 and 8 fall
  // outside 1 to 7 and select nothing.
  const Case cases[] = {
      {"", false, -1, "LIDSTEP CLOSE;"},
      {"LIDSTEP OPEN;", true, -1, "LIDSTEP OPEN;"},
      {"LIDSTEP CLOSE;", false, -1, "LIDSTEP CLOSE;"},
      {"LIDSTEP CLOSE;FORCE 1;", false, 0, "LIDSTEP CLOSE;"},
      {"LIDSTEP CLOSE;FORCE 7;", false, 6, "LIDSTEP CLOSE;"},
      // The word before the number is not examined.
      {"LIDSTEP CLOSE;PRESS 3;", false, 2, "LIDSTEP CLOSE;"},
      // A setting the lid does not have selects nothing.
      {"LIDSTEP CLOSE;FORCE 8;", false, -1, "LIDSTEP CLOSE;"},
      {"LIDSTEP CLOSE;FORCE 0;", false, -1, "LIDSTEP CLOSE;"},
  };
  for (const Case& c : cases) {
    OpenLid(4, c.step_text);
    EXPECT_EQ(Text(IDC_EDIT_LID_CONTROL_FRAME), "Step 4") << c.step_text;
    EXPECT_EQ(Checked(IDC_EDIT_LID_CONTROL_OPEN_LID), c.open) << c.step_text;
    EXPECT_EQ(Checked(IDC_EDIT_LID_CONTROL_CLOSE_LID), !c.open) << c.step_text;
    EXPECT_EQ(ForceSelected(), c.force_selected) << c.step_text;
    EXPECT_EQ(Checked(IDC_EDIT_LID_CONTROL_SET_FORCE), c.force_selected >= 0) << c.step_text;
    EXPECT_FALSE(Shown(IDC_EDIT_LID_CONTROL_SET_FORCE)) << c.step_text;
    EXPECT_FALSE(Shown(IDC_EDIT_LID_CONTROL_FORCE)) << c.step_text;
    Press(IDOK);
    EXPECT_EQ(Result(), c.line) << c.step_text;
  }
}

// Setting k is 50 + 10 x (k - 1) lbs., so the seventh is 110.
TEST_F(EditLidTest, TheForceListHoldsTheSevenClosingForces) {
  OpenLid(1, "");
  EXPECT_EQ(ForceItems(), (std::vector<std::string>{"50 lbs.", "60 lbs.", "70 lbs.", "80 lbs.",
                                                    "90 lbs.", "100 lbs.", "110 lbs."}));
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

// Clicking the button that is already set keeps it set and the other clear; OK writes the last
// action chosen.
TEST_F(EditLidTest, OneActionIsAlwaysSetAndTheLastChosenIsWritten) {
  OpenLid(2, "LIDSTEP CLOSE;");
  Click(IDC_EDIT_LID_CONTROL_OPEN_LID);
  EXPECT_TRUE(Checked(IDC_EDIT_LID_CONTROL_OPEN_LID));
  EXPECT_FALSE(Checked(IDC_EDIT_LID_CONTROL_CLOSE_LID));
  // Choosing the set button again leaves it set.
  Click(IDC_EDIT_LID_CONTROL_OPEN_LID);
  EXPECT_TRUE(Checked(IDC_EDIT_LID_CONTROL_OPEN_LID));
  EXPECT_FALSE(Checked(IDC_EDIT_LID_CONTROL_CLOSE_LID));
  Press(IDOK);
  EXPECT_EQ(Result(), "LIDSTEP OPEN;");

  OpenLid(2, "LIDSTEP OPEN;");
  Click(IDC_EDIT_LID_CONTROL_CLOSE_LID);
  EXPECT_FALSE(Checked(IDC_EDIT_LID_CONTROL_OPEN_LID));
  EXPECT_TRUE(Checked(IDC_EDIT_LID_CONTROL_CLOSE_LID));
  Press(IDOK);
  EXPECT_EQ(Result(), "LIDSTEP CLOSE;");
  EXPECT_TRUE(Messages().empty());
}

// Cancel returns "" even after the action was changed.
TEST_F(EditLidTest, CancelGivesNothingBack) {
  OpenLid(2, "LIDSTEP CLOSE;");
  Click(IDC_EDIT_LID_CONTROL_OPEN_LID);
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

}  // namespace
}  // namespace calvex
