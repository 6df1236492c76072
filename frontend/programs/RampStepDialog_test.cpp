// The ramp step's dialog worked as a user would: what opening on a line
// shows, the line OK builds from the texts as typed, and every refusal
// with its message, the dialog staying open.

#include "frontend/programs/RampStepDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shell/DialogTest.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// Opens the ramp dialog through the shared dialog test base.
class RampStepTest : public testing::DialogTest {
 protected:
  // Step 4 is the default, so "Step 4" checks the step heading. Both values are captured by copy
  // into the function that runs the dialog.
  void OpenRamp(const std::string& step_text, int step_number = 4) {
    Open([step_number, step_text](
             ui::WindowHandle owner) { return EditRampStep(owner, step_number, step_text); },
         "Ramp Step");
  }
};

// Each line's rate and temperature go back to their fields and BEEP to the check box. OK without
// edits must rebuild the very same line.
TEST_F(RampStepTest, OpeningShowsTheLineAndOkGivesItBack) {
  const struct {
    const char* line;
    const char* rate;
    const char* temperature;
    bool beep;
  } cases[] = {
      {"RAMP 1.5, 60.0;", "1.5", "60.0", false},
      {"RAMP 0.1, -5.0;BEEP", "0.1", "-5.0", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    OpenRamp(c.line);
    EXPECT_EQ(Text(IDC_EDITRAMP_STEP), "Step 4");
    EXPECT_EQ(Text(IDC_EDITRAMP_RATE), c.rate);
    EXPECT_EQ(Text(IDC_EDITRAMP_TEMP), c.temperature);
    EXPECT_EQ(Checked(IDC_EDITRAMP_BEEP), c.beep);
    Press(IDOK);
    EXPECT_EQ(Result(), c.line);
    EXPECT_EQ(Messages(), Strings{});
  }
}

// A typed rate is thrown away by Cancel, which gives "".
TEST_F(RampStepTest, ANewStepStartsEmptyAndCancelGivesNothing) {
  OpenRamp("", 2);
  EXPECT_EQ(Text(IDC_EDITRAMP_STEP), "Step 2");
  EXPECT_EQ(Text(IDC_EDITRAMP_RATE), "");
  EXPECT_EQ(Text(IDC_EDITRAMP_TEMP), "");
  EXPECT_FALSE(Checked(IDC_EDITRAMP_BEEP));
  Type(IDC_EDITRAMP_RATE, "1.0");
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

// The line carries the texts as they were typed, not normalised.
TEST_F(RampStepTest, OkBuildsTheLineFromTheTypedTexts) {
  // "105" is exactly the upper temperature limit, and "1" has no decimal places, which is within
  // the one allowed.
  const struct {
    const char* rate;
    const char* temperature;
    bool beep;
    const char* line;
  } cases[] = {
      {"2.5", "105", false, "RAMP 2.5, 105;"},
      {"0.1", "-5.0", true, "RAMP 0.1, -5.0;BEEP"},
      {"1", "95.5", true, "RAMP 1, 95.5;BEEP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    OpenRamp("");
    Type(IDC_EDITRAMP_RATE, c.rate);
    Type(IDC_EDITRAMP_TEMP, c.temperature);
    if (c.beep) {
      Click(IDC_EDITRAMP_BEEP);
    }
    Press(IDOK);
    EXPECT_EQ(Result(), c.line);
    EXPECT_EQ(Messages(), Strings{});
  }
}

TEST_F(RampStepTest, EachRefusalNamesItsFaultAndKeepsTheDialogOpen) {
  const struct {
    const char* rate;
    const char* temperature;
    const char* message;
    std::int32_t focused;  // the field refused, or 0
  } cases[] = {
      // A blank inside a number makes one argument too many.
      {"1 5", "60.0", "Syntax Error", 0},
      {"", "60.0", "Edit Error in Ramp Rate Field. No Value Entered!!!", IDC_EDITRAMP_RATE},
      {"0.0", "60.0", "Edit Error in Ramp Rate Field. Value Below Min Limit of  0.1 !!!",
       IDC_EDITRAMP_RATE},
      {"2.6", "60.0", "Edit Error in Ramp Rate Field. Value Above Max Limit of  2.5 !!!",
       IDC_EDITRAMP_RATE},
      {"1.55", "60.0",
       "Edit Error in Ramp Rate Field. Too Many Decimal Places!!!  1 is the Maximum Allowed.",
       IDC_EDITRAMP_RATE},
      {"1.5", "105.1", "Edit Error in Ramp Temp Field. Value Above Max Limit of 105.0 !!!",
       IDC_EDITRAMP_TEMP},
      {"1.5", "-5.1", "Edit Error in Ramp Temp Field. Value Below Min Limit of -5.0 !!!",
       IDC_EDITRAMP_TEMP},
      {"1.5", "", "Edit Error in Ramp Temp Field. No Value Entered!!!", IDC_EDITRAMP_TEMP},
      {"1.5", "-0", "Edit Error in Ramp Temp Field. Illegal Character!!!", IDC_EDITRAMP_TEMP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    OpenRamp("");
    Type(IDC_EDITRAMP_RATE, c.rate);
    Type(IDC_EDITRAMP_TEMP, c.temperature);
    Click(IDOK);
    EXPECT_EQ(Messages(), Strings{c.message});
    EXPECT_TRUE(DialogOpen());
    // Only the field tests name a field to focus; the syntax refusal does not.
    if (c.focused != 0) {
      EXPECT_TRUE((FocusedId() == c.focused));
    }
    Press(IDCANCEL);
    EXPECT_EQ(Result(), "");
  }
}

}  // namespace
}  // namespace calvex
