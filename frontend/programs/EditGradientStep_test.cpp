// The gradient step dialog worked as a user would: the fields it opens
// with, the line it builds, every refusal of OK with its message and the
// field it leaves focused, the time extension sub-dialog, and "Preview".

#include "frontend/programs/EditGradientStep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shell/DialogTest.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Fixture for the gradient step dialog; each helper drives the dialog the way a user would,
// through the shared dialog-test base.
class EditGradientTest : public testing::DialogTest {
 protected:
  // Step number and text are captured by value, so the lambda that runs EditGradientStep keeps its
  // own copies for as long as the dialog runs; "Gradient Step" is the caption the dialog opens
  // with.
  void OpenGradient(int step_number, const std::string& step_text) {
    Open([step_number, step_text](
             ui::WindowHandle owner) { return EditGradientStep(owner, step_number, step_text); },
         "Gradient Step");
  }
  // Types the five fields in their order on the dialog: the lower and upper temperatures, then
  // hours, minutes and seconds.
  void TypeStep(const char* lower, const char* upper, const char* hours, const char* minutes,
                const char* seconds) {
    Type(IDC_EDITGRADIENT_LOWER, lower);
    Type(IDC_EDITGRADIENT_UPPER, upper);
    Type(IDC_EDITGRADIENT_HOURS, hours);
    Type(IDC_EDITGRADIENT_MINUTES, minutes);
    Type(IDC_EDITGRADIENT_SECONDS, seconds);
  }
  // Opens "Extend Time" with "Set Parameters".
  ui::WindowHandle OpenExtend() {
    Press(IDC_EDITGRADIENT_EXTEND_SET);
    const ui::WindowHandle extend = WaitForWindow("Extend Time");
    EXPECT_TRUE(extend);
    return extend;
  }
};

// Each line is opened, its fields are checked, and OK must give back exactly the line opened, so
// the time is split into fields and put together again: 3725 s shows as 1 h 2 min 5 s (3600 + 120
// + 5), and 64800 s as 18 h.
TEST_F(EditGradientTest, AStepTextFillsTheFieldsAndOkGivesTheLineBack) {
  struct Case {
    const char* step_text;
    const char* hours;
    const char* minutes;
    const char* seconds;
    bool forever;
    bool extend;
  };
  // A time of 0 opens as "Forever" with empty time fields, and an extension of either sign ticks
  // the extension box.
  const Case cases[] = {
      {"GRAD 55, 65, 30;EXT 2;", "0", "0", "30", false, true},
      {"GRAD 55, 65, 3725;", "1", "2", "5", false, false},
      {"GRAD 40, 60, 0;", "", "", "", true, false},
      {"GRAD 55, 65, 64800;EXT -60;", "18", "0", "0", false, true},
  };
  for (const Case& c : cases) {
    OpenGradient(3, c.step_text);
    EXPECT_EQ(Text(IDC_EDITGRADIENT_FRAME), "Step 3") << c.step_text;
    // The temperatures are read from fixed places in the line, so every case uses two-digit
    // values: in "GRAD 55, 65, ..." the text from index 5 is "55" and from index 9 is "65".
    const std::string text = c.step_text;
    EXPECT_EQ(Text(IDC_EDITGRADIENT_LOWER), text.substr(5, 2)) << c.step_text;
    EXPECT_EQ(Text(IDC_EDITGRADIENT_UPPER), text.substr(9, 2)) << c.step_text;
    EXPECT_EQ(Text(IDC_EDITGRADIENT_HOURS), c.hours) << c.step_text;
    EXPECT_EQ(Text(IDC_EDITGRADIENT_MINUTES), c.minutes) << c.step_text;
    EXPECT_EQ(Text(IDC_EDITGRADIENT_SECONDS), c.seconds) << c.step_text;
    EXPECT_EQ(Checked(IDC_EDITGRADIENT_FOREVER), c.forever) << c.step_text;
    EXPECT_EQ(Enabled(IDC_EDITGRADIENT_HOURS), !c.forever) << c.step_text;
    EXPECT_EQ(Enabled(IDC_EDITGRADIENT_SECONDS), !c.forever) << c.step_text;
    EXPECT_EQ(Checked(IDC_EDITGRADIENT_EXTEND), c.extend) << c.step_text;
    EXPECT_EQ(Enabled(IDC_EDITGRADIENT_EXTEND_SET), c.extend) << c.step_text;
    // Nothing is changed before OK, so the result shows the round trip from line to fields and
    // back to the line.
    Press(IDOK);
    EXPECT_EQ(Result(), c.step_text);
    // A clean round trip raises no message.
    EXPECT_TRUE(Messages().empty()) << c.step_text;
  }
}

// The three time fields are added together into seconds, so 0 h 1 min 30 s and a lone 90 s both
// give 90; the seconds field takes values up to 99.
TEST_F(EditGradientTest, ANewStepTakesWhatIsTyped) {
  struct Case {
    const char* lower;
    const char* upper;
    const char* hours;
    const char* minutes;
    const char* seconds;
    bool forever;
    const char* line;
  };
  // 18 hours (64800 s) is the longest time accepted, and 105 the highest temperature.
  const Case cases[] = {
      {"30", "54", "", "", "90", false, "GRAD 30, 54, 90;"},
      {"30", "54", "0", "1", "30", false, "GRAD 30, 54, 90;"},
      {"81", "105", "18", "0", "0", false, "GRAD 81, 105, 64800;"},
      {"60", "61", "", "", "1", false, "GRAD 60, 61, 1;"},
      // "Forever" leaves the time fields unread.
      {"60", "70", "x", "99", "", true, "GRAD 60, 70, 0;"},
  };
  // A new step opens with empty fields, both boxes unticked and "Set Parameters" disabled.
  for (const Case& c : cases) {
    OpenGradient(2, "");
    EXPECT_EQ(Text(IDC_EDITGRADIENT_LOWER), "");
    EXPECT_FALSE(Checked(IDC_EDITGRADIENT_FOREVER));
    EXPECT_FALSE(Checked(IDC_EDITGRADIENT_EXTEND));
    EXPECT_FALSE(Enabled(IDC_EDITGRADIENT_EXTEND_SET));
    TypeStep(c.lower, c.upper, c.hours, c.minutes, c.seconds);
    if (c.forever) {
      // Ticking "Forever" disables the time fields, and the line is then written with time 0.
      Click(IDC_EDITGRADIENT_FOREVER);
      EXPECT_FALSE(Enabled(IDC_EDITGRADIENT_MINUTES));
    }
    Press(IDOK);
    EXPECT_EQ(Result(), c.line);
    EXPECT_TRUE(Messages().empty()) << c.line;
  }
}

// Each case is refused on OK with exactly one message, leaves the dialog open, and puts focus on
// the field the check blames.
TEST_F(EditGradientTest, EachRefusalSaysWhyAndKeepsTheDialogOpen) {
  struct Case {
    const char* lower;
    const char* upper;
    const char* hours;
    const char* minutes;
    const char* seconds;
    const char* message;
    std::int32_t focused;
  };
  // 18 h 0 min 1 s passes every field limit, but its total of 64801 s is over 18 hours. 30 to 55
  // is refused because 55 - 30 = 25 is over 24.
  const Case cases[] = {
      // The time is tested before the temperatures.
      {"", "", "", "", "", "Range Error: Time must be at least 1 second", IDC_EDITGRADIENT_HOURS},
      {"60", "70", "18", "0", "1", "Range Error: Time cannot be > 18 hours",
       IDC_EDITGRADIENT_HOURS},
      {"60", "70", "19", "", "",
       "Edit Error in Time Hours Field.  No Values Above Max Limit of 18 !!!",
       IDC_EDITGRADIENT_HOURS},
      {"60", "70", "", "60", "",
       "Edit Error in Time Minutes Field.  No Values Above Max Limit of 59 !!!",
       IDC_EDITGRADIENT_MINUTES},
      {"60", "70", "", "", "100",
       "Edit Error in Time Seconds Field.  No Values Above Max Limit of 99 !!!",
       IDC_EDITGRADIENT_SECONDS},
      {"60", "70", "", "", "-1",
       "Edit Error in Time Seconds Field.  No Values Below Min Limit of 0 !!!",
       IDC_EDITGRADIENT_SECONDS},
      {"60", "70", "1.5", "", "", "Edit Error in Time Hours Field.  No Decimal Point!!!",
       IDC_EDITGRADIENT_HOURS},
      {"", "70", "", "", "30", "Edit Error in Lower Temp Field. No Value Entered!!!",
       IDC_EDITGRADIENT_LOWER},
      {"29", "40", "", "", "30",
       "Edit Error in Lower Temp Field. Value Below Min Limit of   30 !!!", IDC_EDITGRADIENT_LOWER},
      {"55.5", "60", "", "", "30",
       "Edit Error in Lower Temp Field. Too Many Decimal Places!!!  0 is the Maximum Allowed.",
       IDC_EDITGRADIENT_LOWER},
      {"90", "106", "", "", "30",
       "Edit Error in Upper Temp Field. Value Above Max Limit of  105 !!!", IDC_EDITGRADIENT_UPPER},
      {"60", "6O", "", "", "30", "Edit Error in Upper Temp Field. Illegal Character!!!",
       IDC_EDITGRADIENT_UPPER},
      {"60", "50", "", "", "30", "Range Error: Max cannot be less than Min",
       IDC_EDITGRADIENT_UPPER},
      {"30", "55", "", "", "30", "Range Error: Max - Min must be 24 or under",
       IDC_EDITGRADIENT_UPPER},
      {"60", "60", "", "", "30", "Range Error: Max cannot be same as Min", IDC_EDITGRADIENT_UPPER},
  };
  for (const Case& c : cases) {
    // A label such as "[60] [70] [18:0:1]" that tells which case failed.
    const std::string what = std::string("[") + c.lower + "] [" + c.upper + "] [" + c.hours + ":" +
                             c.minutes + ":" + c.seconds + "]";
    OpenGradient(2, "");
    TypeStep(c.lower, c.upper, c.hours, c.minutes, c.seconds);
    Click(IDOK);
    // Exactly one message: the first check that fails stops the others.
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message}) << what;
    EXPECT_TRUE(DialogOpen()) << what;
    // The field at fault is focused with its whole text selected, so what is typed next replaces
    // it.
    EXPECT_EQ(FocusedId(), c.focused) << what;
    EXPECT_TRUE(WholeTextSelected(c.focused)) << what;
    // Cancel after a refusal still returns "".
    Press(IDCANCEL);
    EXPECT_EQ(Result(), "") << what;
  }
}

// The extension has its own dialog; ticking the box only enables "Set Parameters".
TEST_F(EditGradientTest, TheExtensionIsChosenInItsOwnDialog) {
  OpenGradient(4, "");
  TypeStep("50", "60", "", "", "30");
  Click(IDC_EDITGRADIENT_EXTEND);
  EXPECT_TRUE(Enabled(IDC_EDITGRADIENT_EXTEND_SET));
  // Ticked without a value: the step cannot be written yet.
  Click(IDOK);
  EXPECT_EQ(Messages(), std::vector<std::string>{"No Value Selected for Extend Time Option"});
  // Clears the captured messages so that each later check sees only its own.
  Capture().Clear();

  // With no extension yet, the sub-dialog opens on "Increase" with an empty seconds field.
  ui::WindowHandle extend = OpenExtend();
  EXPECT_TRUE(Checked(IDC_EDIT_GRADIENT_EXTEND_INCREASE, extend));
  EXPECT_FALSE(Checked(IDC_EDIT_GRADIENT_EXTEND_DECREASE, extend));
  EXPECT_EQ(System().DialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS), "");
  struct Refusal {
    const char* typed;
    const char* message;
  };
  // The seconds per cycle must be typed and lie from 1 to 60.
  const Refusal refusals[] = {
      {"", "Edit Error in Seconds per Cycle Field.  No Value Entered!!!"},
      {"0", "Edit Error in Seconds per Cycle Field.  No Values Below Min Limit of 1 !!!"},
      {"61", "Edit Error in Seconds per Cycle Field.  No Values Above Max Limit of 60 !!!"},
  };
  // Each refusal keeps "Extend Time" open with focus back on its seconds field.
  for (const Refusal& r : refusals) {
    System().SetDialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS, r.typed);
    Click(IDOK, extend);
    EXPECT_EQ(Messages(), std::vector<std::string>{r.message}) << r.typed;
    EXPECT_TRUE(System().IsVisible(extend)) << r.typed;
    EXPECT_EQ(System().ControlId(System().FocusOfThreadOf(extend)),
              IDC_EDIT_GRADIENT_EXTEND_SECONDS)
        << r.typed;
    Capture().Clear();
  }
  // Choosing "Decrease" clears "Increase"; 60 is the highest value accepted, and OK closes the
  // sub-dialog.
  Click(IDC_EDIT_GRADIENT_EXTEND_DECREASE, extend);
  EXPECT_FALSE(Checked(IDC_EDIT_GRADIENT_EXTEND_INCREASE, extend));
  EXPECT_TRUE(Checked(IDC_EDIT_GRADIENT_EXTEND_DECREASE, extend));
  System().SetDialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS, "60");
  Click(IDOK, extend);
  EXPECT_FALSE(System().IsWindow(extend));

  // It opens again on the value chosen, as a decrease; Cancel keeps it.
  extend = OpenExtend();
  EXPECT_TRUE(Checked(IDC_EDIT_GRADIENT_EXTEND_DECREASE, extend));
  EXPECT_EQ(System().DialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS), "60");
  Click(IDC_EDIT_GRADIENT_EXTEND_INCREASE, extend);
  System().SetDialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS, "7");
  Click(IDCANCEL, extend);
  Press(IDOK);
  // A decrease is written as a negative value: 60 seconds of decrease gives "EXT -60".
  EXPECT_EQ(Result(), "GRAD 50, 60, 30;EXT -60;");
  EXPECT_TRUE(Messages().empty());
}

// An extension read from the step fills the sub-dialog ("EXT 5" opens as an increase of 5), but
// unticking the box drops the "EXT" part from the line.
TEST_F(EditGradientTest, AnUntickedExtensionIsNotWritten) {
  OpenGradient(4, "GRAD 50, 60, 30;EXT 5;");
  ui::WindowHandle extend = OpenExtend();
  EXPECT_TRUE(Checked(IDC_EDIT_GRADIENT_EXTEND_INCREASE, extend));
  EXPECT_EQ(System().DialogItemText(extend, IDC_EDIT_GRADIENT_EXTEND_SECONDS), "5");
  Click(IDCANCEL, extend);
  Click(IDC_EDITGRADIENT_EXTEND);
  EXPECT_FALSE(Enabled(IDC_EDITGRADIENT_EXTEND_SET));
  Press(IDOK);
  EXPECT_EQ(Result(), "GRAD 50, 60, 30;");
}

// "Preview" checks only the temperatures, with the same messages as OK, and opens the calculator
// with them.
TEST_F(EditGradientTest, PreviewTestsTheTemperaturesAndOpensTheCalculatorWithThem) {
  OpenGradient(2, "");
  // The time is not looked at by "Preview".
  TypeStep("30", "55", "", "", "");
  Click(IDC_EDITGRADIENT_PREVIEW);
  // 55 - 30 = 25 is over the widest gradient of 24.
  EXPECT_EQ(Messages(), std::vector<std::string>{"Range Error: Max - Min must be 24 or under"});
  EXPECT_EQ(FocusedId(), IDC_EDITGRADIENT_UPPER);
  Capture().Clear();

  // Accepted temperatures open the calculator with them; "Preview" stays
  // disabled until it is closed.
  Type(IDC_EDITGRADIENT_UPPER, "54");
  Press(IDC_EDITGRADIENT_PREVIEW);
  const ui::WindowHandle calculator = WaitForWindow("Gradient Calculator");
  ASSERT_TRUE(calculator);
  EXPECT_EQ(Text(IDC_GRADCALC_LOWER, calculator), "30");
  EXPECT_EQ(Text(IDC_GRADCALC_UPPER, calculator), "54");
  EXPECT_FALSE(Enabled(IDC_EDITGRADIENT_PREVIEW));
  // Closing the calculator brings the step dialog back unchanged, with "Preview" enabled again.
  Click(IDC_GRADCALC_EXIT, calculator);
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(Enabled(IDC_EDITGRADIENT_PREVIEW));
  EXPECT_TRUE(DialogOpen());
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

// At the instrument the arrow keys move through the fields, passing over
// the time fields that "Forever" disables, and Enter ticks the focused box.
TEST_F(EditGradientTest, TheKeypadMovesThroughTheFieldsAndTicksTheBoxes) {
  // Keypad use: Right and Left move focus through the fields in dialog order, and Enter ticks a
  // box.
  OpenGradient(2, "GRAD 50, 60, 30;");
  Click(IDC_EDITGRADIENT_LOWER);
  ASSERT_EQ(FocusedId(), IDC_EDITGRADIENT_LOWER);
  // Sends one key with no modifiers and waits until the GUI thread is idle, so the checks that
  // follow see its effect.
  const auto press = [this](std::uint32_t key, char character = 0) {
    ASSERT_TRUE(Driver().Input().PressKey({}, key, character));
    ASSERT_TRUE(Driver().WaitIdle());
  };
  // From Lower, five steps right pass Upper, Hours, Minutes and Seconds and end on "Forever".
  for (int i = 0; i < 5; ++i) {
    press(ui::key::kRight);
  }
  EXPECT_EQ(FocusedId(), IDC_EDITGRADIENT_FOREVER);
  press(ui::key::kEnter, '\r');
  EXPECT_TRUE(Checked(IDC_EDITGRADIENT_FOREVER));
  EXPECT_FALSE(Enabled(IDC_EDITGRADIENT_SECONDS));
  // With "Forever" ticked, the next step right is the extension box.
  press(ui::key::kRight);
  EXPECT_EQ(FocusedId(), IDC_EDITGRADIENT_EXTEND);
  press(ui::key::kEnter, '\r');
  EXPECT_TRUE(Checked(IDC_EDITGRADIENT_EXTEND));
  EXPECT_TRUE(Enabled(IDC_EDITGRADIENT_EXTEND_SET));
  // Two steps left from the extension box pass "Forever" and skip the disabled time fields,
  // landing on Upper, whose text moving focus leaves as it was.
  press(ui::key::kLeft);
  press(ui::key::kLeft);
  EXPECT_EQ(FocusedId(), IDC_EDITGRADIENT_UPPER);
  EXPECT_EQ(Text(IDC_EDITGRADIENT_UPPER), "60");
  // Two more steps left pass Lower and reach Cancel.
  press(ui::key::kLeft);
  press(ui::key::kLeft);
  EXPECT_EQ(FocusedId(), IDCANCEL);
  // Enter on Cancel ends the dialog, and with it the GUI thread.
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter, '\r'));
  EXPECT_EQ(Result(), "");
}

}  // namespace
}  // namespace calvex
