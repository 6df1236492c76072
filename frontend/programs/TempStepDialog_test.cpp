// The hold step's dialog and its three option dialogs, worked as a user
// would: what opening on a line shows, the line OK builds, and every
// refusal with its message, the dialog staying open.

#include "frontend/programs/TempStepDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/programs/StepTime.h"
#include "frontend/shell/DialogTest.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;
using Strings = std::vector<std::string>;

// Each test opens the dialog through OpenTemp, works its controls by id, and then reads what the
// dialog returned through Result() and any message boxes it raised through Messages().
class TempStepTest : public testing::DialogTest {
 protected:
  // step_number defaults to 3, which is why the first test expects "Step 3". lines_after keeps its
  // default of 0, since a hold step does not use it.
  void OpenTemp(const std::string& step_text, int step_number = 3) {
    // The lambda captures copies of step_number and step_text, so the call it makes does not
    // depend on the caller's string staying alive while Open runs it.
    Open([step_number, step_text](
             ui::WindowHandle owner) { return EditTempStep(owner, step_number, step_text); },
         "Temperature Step");
  }
  // Types the temperature and the time fields.
  void SetHold(const std::string& temperature, const std::string& hours, const std::string& minutes,
               const std::string& seconds) {
    // Type replaces each field's text. An empty string leaves that field empty, and the dialog
    // reads an empty time field as 0, as the "60.0", "", "0", "90" case shows.
    Type(IDC_EDITTEMP_TEMP, temperature);
    Type(IDC_EDITTEMP_HOURS, hours);
    Type(IDC_EDITTEMP_MINUTES, minutes);
    Type(IDC_EDITTEMP_SECONDS, seconds);
  }
  // Presses "Set Parameters" of an option and waits for its dialog.
  ui::WindowHandle OpenOption(std::int32_t set_id, const char* caption) {
    // The handle that WaitForWindow returns for the caption is checked with ASSERT_TRUE by every
    // caller, so an option dialog that never appears stops the test there.
    Press(set_id);
    return WaitForWindow(caption);
  }
};

// Each case splits a total number of seconds into hours, minutes and seconds: 3725 = 1 × 3600 + 2
// × 60 + 5, and 64800 is exactly 18 hours, the largest time the hold dialog accepts.
TEST(StepTimeTest, SplitsSecondsIntoHoursMinutesAndSeconds) {
  const struct {
    int total;
    int hours, minutes, seconds;
  } cases[] = {{1, 0, 0, 1}, {90, 0, 1, 30}, {3725, 1, 2, 5}, {64800, 18, 0, 0}, {0, 0, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const HoursMinutesSeconds split = SplitStepTime(c.total);
    EXPECT_EQ(split.hours, c.hours);
    EXPECT_EQ(split.minutes, c.minutes);
    EXPECT_EQ(split.seconds, c.seconds);
  }
}

// Opening on a line shows it, and OK without a change gives the same line.
TEST_F(TempStepTest, OpeningShowsTheLineAndOkGivesItBack) {
  // One row per program line, giving what each field and box must show for it. A time of 0 opens
  // as Forever with the three time fields left empty.
  const struct {
    const char* line;
    const char* temperature;
    const char* hours;
    const char* minutes;
    const char* seconds;
    bool forever, increment, extend, slow_ramp, beep;
  } cases[] = {
      {"TEMP 95.0, 120;", "95.0", "0", "2", "0", false, false, false, false, false},
      {"TEMP 4.0, 0;", "4.0", "", "", "", true, false, false, false, false},
      {"TEMP 72.0, 3725;INC -0.5;RATE 1.0;EXT 2;BEEP;", "72.0", "1", "2", "5", false, true, true,
       true, true},
      {"TEMP -5.0, 64800;EXT -60;", "-5.0", "18", "0", "0", false, false, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The dialog is opened again for every case, so no state carries over from the case before.
    OpenTemp(c.line);
    EXPECT_EQ(Text(IDC_EDITTEMP_STEP), "Step 3");
    EXPECT_EQ(Text(IDC_EDITTEMP_TEMP), c.temperature);
    EXPECT_EQ(Text(IDC_EDITTEMP_HOURS), c.hours);
    EXPECT_EQ(Text(IDC_EDITTEMP_MINUTES), c.minutes);
    EXPECT_EQ(Text(IDC_EDITTEMP_SECONDS), c.seconds);
    EXPECT_EQ(Checked(IDC_EDITTEMP_FOREVER), c.forever);
    // Ticking Forever disables the time fields, so their enabled state is always the opposite of
    // the box.
    EXPECT_EQ(Enabled(IDC_EDITTEMP_HOURS), !c.forever);
    EXPECT_EQ(Enabled(IDC_EDITTEMP_SECONDS), !c.forever);
    EXPECT_EQ(Checked(IDC_EDITTEMP_INCREMENT), c.increment);
    // Each option's "Set Parameters" button is enabled only while its box is ticked, whether the
    // tick came from the line or from a click.
    EXPECT_EQ(Enabled(IDC_EDITTEMP_INCREMENT_SET), c.increment);
    EXPECT_EQ(Checked(IDC_EDITTEMP_EXTEND), c.extend);
    EXPECT_EQ(Enabled(IDC_EDITTEMP_EXTEND_SET), c.extend);
    EXPECT_EQ(Checked(IDC_EDITTEMP_SLOW_RAMP), c.slow_ramp);
    EXPECT_EQ(Enabled(IDC_EDITTEMP_SLOW_RAMP_SET), c.slow_ramp);
    EXPECT_EQ(Checked(IDC_EDITTEMP_BEEP), c.beep);
    // OK without any change must give back the exact line. This checks that every option's value
    // survives parsing and writing, for example "EXT -60" and "INC -0.5".
    Press(IDOK);
    EXPECT_EQ(Result(), c.line);
    // A line accepted without complaint raises no message box.
    EXPECT_EQ(Messages(), Strings{});
  }
}

TEST_F(TempStepTest, ANewStepStartsClearAndCancelGivesNothing) {
  // An empty step_text means a new step, so every field and box starts clear.
  OpenTemp("", 1);
  EXPECT_EQ(Text(IDC_EDITTEMP_STEP), "Step 1");
  EXPECT_EQ(Text(IDC_EDITTEMP_TEMP), "");
  for (const std::int32_t box : {IDC_EDITTEMP_FOREVER, IDC_EDITTEMP_INCREMENT, IDC_EDITTEMP_EXTEND,
                                 IDC_EDITTEMP_SLOW_RAMP, IDC_EDITTEMP_BEEP}) {
    EXPECT_FALSE(Checked(box)) << box;
  }
  for (const std::int32_t set :
       {IDC_EDITTEMP_INCREMENT_SET, IDC_EDITTEMP_EXTEND_SET, IDC_EDITTEMP_SLOW_RAMP_SET}) {
    EXPECT_FALSE(Enabled(set)) << set;
  }
  // The fields are valid, yet Cancel still returns "", so nothing typed is kept.
  SetHold("95", "0", "1", "0");
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

TEST_F(TempStepTest, OkBuildsTheLineFromTheFields) {
  // Each row gives what is typed and the line OK must build. The temperature is always written
  // with one decimal ("95" becomes "95.0") and leading spaces are accepted. The time is written as
  // total seconds: 1 h 59 min 99 s is 3600 + 3540 + 99 = 7239, because the seconds field accepts
  // up to 99.
  const struct {
    const char* temperature;
    const char* hours;
    const char* minutes;
    const char* seconds;
    bool forever, beep;
    const char* line;
  } cases[] = {
      {"95", "0", "2", "0", false, false, "TEMP 95.0, 120;"},
      {"60.0", "", "0", "90", false, false, "TEMP 60.0, 90;"},  // minutes 0, seconds 90
      {"-5", "", "", "1", false, false, "TEMP -5.0, 1;"},
      {"105.0", "18", "0", "0", false, true, "TEMP 105.0, 64800;BEEP;"},
      {"4", "bad", "text", "ignored", true, false, "TEMP 4.0, 0;"},  // forever skips the time
      {"  50.5", "1", "59", "99", false, false, "TEMP 50.5, 7239;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    OpenTemp("");
    SetHold(c.temperature, c.hours, c.minutes, c.seconds);
    // Forever is ticked after the time was typed. The time fields are then disabled and their text
    // is ignored, so even "bad" gives a time of 0.
    if (c.forever) {
      Click(IDC_EDITTEMP_FOREVER);
      EXPECT_FALSE(Enabled(IDC_EDITTEMP_MINUTES));
    }
    if (c.beep) {
      Click(IDC_EDITTEMP_BEEP);
    }
    Press(IDOK);
    EXPECT_EQ(Result(), c.line);
    EXPECT_EQ(Messages(), Strings{});
  }
}

// The limits these rows exercise are as follows. The temperature runs from -5.0 to 105.0 with one
// decimal place. Hours may be at most 18, minutes at most 59 and seconds at most 99, with no
// decimal point. The total time must lie between 1 second and 64800 seconds. For example, 17:59:99
// is 61200 + 3540 + 99 = 64839, which is over 64800.
TEST_F(TempStepTest, EachRefusalNamesItsFaultAndKeepsTheDialogOpen) {
  const struct {
    const char* temperature;
    const char* hours;
    const char* minutes;
    const char* seconds;
    // An option ticked but never given a value through its dialog is refused on OK.
    std::int32_t option;  // an option ticked without a value, or 0
    const char* message;
    // When this is 0, which is the case for the option refusals, the test does not check where the
    // focus lands.
    std::int32_t focused;  // the field refused, or 0
  } cases[] = {
      {"", "0", "1", "0", 0, "Edit Error in Temperature Field. No Value Entered!!!",
       IDC_EDITTEMP_TEMP},
      {"105.1", "0", "1", "0", 0,
       "Edit Error in Temperature Field. Value Above Max Limit of 105.0 !!!", IDC_EDITTEMP_TEMP},
      {"-5.1", "0", "1", "0", 0,
       "Edit Error in Temperature Field. Value Below Min Limit of -5.0 !!!", IDC_EDITTEMP_TEMP},
      {"95.05", "0", "1", "0", 0,
       "Edit Error in Temperature Field. Too Many Decimal Places!!!  1 is the Maximum Allowed.",
       IDC_EDITTEMP_TEMP},
      {"9x", "0", "1", "0", 0, "Edit Error in Temperature Field. Illegal Character!!!",
       IDC_EDITTEMP_TEMP},
      {"95", "19", "0", "0", 0,
       "Edit Error in Temp Hours Field.  No Values Above Max Limit of 18 !!!", IDC_EDITTEMP_HOURS},
      {"95", "0", "60", "0", 0,
       "Edit Error in Temp Minutes Field.  No Values Above Max Limit of 59 !!!",
       IDC_EDITTEMP_MINUTES},
      {"95", "0", "0", "100", 0,
       "Edit Error in Temp Seconds Field.  No Values Above Max Limit of 99 !!!",
       IDC_EDITTEMP_SECONDS},
      {"95", "0", "-1", "0", 0,
       "Edit Error in Temp Minutes Field.  No Values Below Min Limit of 0 !!!",
       IDC_EDITTEMP_MINUTES},
      {"95", "0", "0", "1.5", 0, "Edit Error in Temp Seconds Field.  No Decimal Point!!!",
       IDC_EDITTEMP_SECONDS},
      {"95", "0", "0", "0", 0, "Range Error: Time must be at least 1 second", IDC_EDITTEMP_HOURS},
      {"95", "", "", "", 0, "Range Error: Time must be at least 1 second", IDC_EDITTEMP_HOURS},
      {"95", "18", "0", "1", 0, "Range Error: Time cannot be > 18 hours", IDC_EDITTEMP_HOURS},
      {"95", "17", "59", "99", 0, "Range Error: Time cannot be > 18 hours", IDC_EDITTEMP_HOURS},
      {"95", "0", "1", "0", IDC_EDITTEMP_INCREMENT, "No Value Selected for Increment Temp Option",
       0},
      {"95", "0", "1", "0", IDC_EDITTEMP_SLOW_RAMP, "No Value Selected for Slow Ramp Option", 0},
      {"95", "0", "1", "0", IDC_EDITTEMP_EXTEND, "No Value Selected for Extend Time Option", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    OpenTemp("");
    SetHold(c.temperature, c.hours, c.minutes, c.seconds);
    if (c.option != 0) {
      Click(c.option);
    }
    Click(IDOK);
    // Exactly one message must be raised, and it must be the expected one.
    EXPECT_EQ(Messages(), Strings{c.message});
    // After a refusal the dialog stays open so the user can correct the field.
    EXPECT_TRUE(DialogOpen());
    if (c.focused != 0) {
      // The focus moves to the field that was refused. For the total-time range errors this is
      // always the hours field.
      EXPECT_TRUE((FocusedId() == c.focused));
    }
    // The dialog is cancelled so the next case can open a fresh one.
    Press(IDCANCEL);
    EXPECT_EQ(Result(), "");
  }
}

// If the text holds any minus sign, the sign button removes every minus ("-9-5" becomes "95").
// Otherwise it puts one in front, so an empty field becomes "-".
TEST_F(TempStepTest, PlusMinusAddsAMinusOrRemovesEveryOne) {
  OpenTemp("TEMP 9.5, 10;");
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"9.5", "-9.5"}, {"-9.5", "9.5"}, {"-9-5", "95"}, {"", "-"}};
  for (const auto& c : cases) {
    Type(IDC_EDITTEMP_TEMP, c.before);
    Click(IDC_EDITTEMP_SIGN);
    EXPECT_EQ(Text(IDC_EDITTEMP_TEMP), c.after) << c.before;
  }
  // Negating "5" gives -5.0, which is exactly the lowest temperature allowed, so OK accepts it.
  Type(IDC_EDITTEMP_TEMP, "5");
  Click(IDC_EDITTEMP_SIGN);
  Press(IDOK);
  EXPECT_EQ(Result(), "TEMP -5.0, 10;");
}

TEST_F(TempStepTest, TickingAnOptionEnablesItsButton) {
  OpenTemp("TEMP 95.0, 10;");
  const struct {
    std::int32_t box;
    std::int32_t set;
  } options[] = {{IDC_EDITTEMP_INCREMENT, IDC_EDITTEMP_INCREMENT_SET},
                 {IDC_EDITTEMP_EXTEND, IDC_EDITTEMP_EXTEND_SET},
                 {IDC_EDITTEMP_SLOW_RAMP, IDC_EDITTEMP_SLOW_RAMP_SET}};
  // Each option's box is ticked and then cleared again, and its Set button follows the box both
  // times.
  for (const auto& o : options) {
    Click(o.box);
    EXPECT_TRUE(Checked(o.box));
    EXPECT_TRUE(Enabled(o.set));
    Click(o.box);
    EXPECT_FALSE(Checked(o.box));
    EXPECT_FALSE(Enabled(o.set));
  }
  // A cleared option is not written, whatever value it had.
  Click(IDC_EDITTEMP_FOREVER);
  // The second click clears Forever again, which re-enables the time fields with their 10 seconds,
  // so the line keeps its time.
  Click(IDC_EDITTEMP_FOREVER);
  Press(IDOK);
  EXPECT_EQ(Result(), "TEMP 95.0, 10;");
}

// The three option dialogs set the values the line is written with, in
// the order INC, RATE, EXT, BEEP whatever order they were set in.
TEST_F(TempStepTest, OptionDialogsSetTheOptionValues) {
  // The line starts with only BEEP. The options are then added in the order EXT, INC, RATE to show
  // that this order does not matter.
  OpenTemp("TEMP 72.0, 45;BEEP;");

  Click(IDC_EDITTEMP_EXTEND);
  ui::WindowHandle extend = OpenOption(IDC_EDITTEMP_EXTEND_SET, "Extend Time");
  ASSERT_TRUE(extend);
  // A new Extend Time value opens on Increase with the seconds field empty.
  EXPECT_TRUE(Checked(IDC_EDIT_TEMP_EXTEND_INCREASE, extend));
  EXPECT_FALSE(Checked(IDC_EDIT_TEMP_EXTEND_DECREASE, extend));
  EXPECT_EQ(Text(IDC_EDIT_TEMP_EXTEND_SECONDS, extend), "");
  Type(IDC_EDIT_TEMP_EXTEND_SECONDS, "2", extend);
  Click(IDOK, extend);

  Click(IDC_EDITTEMP_INCREMENT);
  ui::WindowHandle increment = OpenOption(IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature");
  ASSERT_TRUE(increment);
  // Choosing Decrease makes the written value negative: 0.5 degrees becomes "INC -0.5".
  Click(IDC_EDIT_TEMP_INC_DECREASE, increment);
  EXPECT_TRUE(Checked(IDC_EDIT_TEMP_INC_DECREASE, increment));
  EXPECT_FALSE(Checked(IDC_EDIT_TEMP_INC_INCREASE, increment));
  Type(IDC_EDIT_TEMP_INC_DEGREES, "0.5", increment);
  Click(IDOK, increment);

  Click(IDC_EDITTEMP_SLOW_RAMP);
  // The temperature is retyped before the slow-ramp dialog opens. Its target label then shows the
  // current field with one decimal, so "72" appears as "72.0".
  Type(IDC_EDITTEMP_TEMP, "72");
  ui::WindowHandle rate = OpenOption(IDC_EDITTEMP_SLOW_RAMP_SET, "Slow Ramp Option");
  ASSERT_TRUE(rate);
  EXPECT_EQ(Text(IDC_EDIT_TEMP_RATE_TARGET, rate),
            "Ramp to 72.0 \xB0"
            "C at");
  // A rate typed as "1" is written as "RATE 1.0".
  Type(IDC_EDIT_TEMP_RATE_RATE, "1", rate);
  Click(IDOK, rate);

  EXPECT_EQ(Messages(), Strings{});
  Press(IDOK);
  // The options are written in the order INC, RATE, EXT, then BEEP, each followed by ";".
  EXPECT_EQ(Result(), "TEMP 72.0, 45;INC -0.5;RATE 1.0;EXT 2;BEEP;");
}

// Each option dialog opens on the current value, a negative one as
// "Decrease" with its size, and keeps it when cancelled.
TEST_F(TempStepTest, OptionDialogsShowTheValueAndKeepItOnCancel) {
  // INC and EXT are negative here, so their dialogs must open on Decrease with only the size
  // shown, such as "0.5" and "7".
  const char* const line = "TEMP 72.0, 45;INC -0.5;RATE 2.5;EXT -7;";
  OpenTemp(line);
  const struct {
    std::int32_t set;
    const char* caption;
    std::int32_t field;
    const char* shown;
    std::int32_t decrease;  // or 0
  } options[] = {
      {IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature", IDC_EDIT_TEMP_INC_DEGREES, "0.5",
       IDC_EDIT_TEMP_INC_DECREASE},
      {IDC_EDITTEMP_SLOW_RAMP_SET, "Slow Ramp Option", IDC_EDIT_TEMP_RATE_RATE, "2.5", 0},
      {IDC_EDITTEMP_EXTEND_SET, "Extend Time", IDC_EDIT_TEMP_EXTEND_SECONDS, "7",
       IDC_EDIT_TEMP_EXTEND_DECREASE},
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.caption);
    const ui::WindowHandle dialog = OpenOption(o.set, o.caption);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(Text(o.field, dialog), o.shown);
    if (o.decrease != 0) {
      EXPECT_TRUE(Checked(o.decrease, dialog));
    }
    // Typing a new value and then cancelling must leave the option's value unchanged.
    Type(o.field, "1", dialog);
    Click(IDCANCEL, dialog);
  }
  Press(IDOK);
  // Since every option dialog was cancelled, OK gives back the line it was opened on.
  EXPECT_EQ(Result(), line);
}

// The limits these rows exercise are: Increment Temperature from 0.1 to 10.0 degrees (a typed "-1"
// counts as below the minimum); Extend Time from 1 to 60 seconds per cycle, and it may not be
// empty; the slow-ramp rate at most 2.5, with at most one decimal place.
TEST_F(TempStepTest, OptionDialogsRefuseValuesOutOfRange) {
  const struct {
    std::int32_t set;
    const char* caption;
    std::int32_t field;
    const char* text;
    const char* message;
  } cases[] = {
      {IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature", IDC_EDIT_TEMP_INC_DEGREES, "0.0",
       "Edit Error in Increment Temperature Field. Value Below Min Limit of  0.1 !!!"},
      {IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature", IDC_EDIT_TEMP_INC_DEGREES, "10.1",
       "Edit Error in Increment Temperature Field. Value Above Max Limit of 10.0 !!!"},
      {IDC_EDITTEMP_INCREMENT_SET, "Increment Temperature", IDC_EDIT_TEMP_INC_DEGREES, "-1",
       "Edit Error in Increment Temperature Field. Value Below Min Limit of  0.1 !!!"},
      {IDC_EDITTEMP_EXTEND_SET, "Extend Time", IDC_EDIT_TEMP_EXTEND_SECONDS, "0",
       "Edit Error in Seconds per Cycle Field.  No Values Below Min Limit of 1 !!!"},
      {IDC_EDITTEMP_EXTEND_SET, "Extend Time", IDC_EDIT_TEMP_EXTEND_SECONDS, "61",
       "Edit Error in Seconds per Cycle Field.  No Values Above Max Limit of 60 !!!"},
      {IDC_EDITTEMP_EXTEND_SET, "Extend Time", IDC_EDIT_TEMP_EXTEND_SECONDS, "",
       "Edit Error in Seconds per Cycle Field.  No Value Entered!!!"},
      {IDC_EDITTEMP_SLOW_RAMP_SET, "Slow Ramp Option", IDC_EDIT_TEMP_RATE_RATE, "2.6",
       "Edit Error in Ramp Option Field. Value Above Max Limit of  2.5 !!!"},
      {IDC_EDITTEMP_SLOW_RAMP_SET, "Slow Ramp Option", IDC_EDIT_TEMP_RATE_RATE, "0.05",
       "Edit Error in Ramp Option Field. Too Many Decimal Places!!!  1 is the Maximum Allowed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    OpenTemp("TEMP 72.0, 45;INC 0.5;RATE 1.0;EXT 2;");
    const ui::WindowHandle dialog = OpenOption(c.set, c.caption);
    ASSERT_TRUE(dialog);
    Type(c.field, c.text, dialog);
    Click(IDOK, dialog);
    EXPECT_EQ(Messages(), Strings{c.message});
    // The refused option dialog is still visible after its message.
    EXPECT_TRUE(Driver().System().IsVisible(dialog));
    Click(IDCANCEL, dialog);
    // Cancelling the refused option dialog leaves the step line exactly as it was opened.
    Press(IDOK);
    EXPECT_EQ(Result(), "TEMP 72.0, 45;INC 0.5;RATE 1.0;EXT 2;");
  }
}

// The slow-ramp dialog names the step's temperature, so it opens only on
// a temperature that passes the step's own test.
TEST_F(TempStepTest, SlowRampParametersNeedAValidTemperature) {
  OpenTemp("TEMP 72.0, 45;RATE 1.0;");
  // 106 is above the 105.0 maximum. The Set button checks the temperature before it opens the
  // slow-ramp dialog.
  Type(IDC_EDITTEMP_TEMP, "106");
  Click(IDC_EDITTEMP_SLOW_RAMP_SET);
  EXPECT_EQ(Messages(),
            Strings{"Edit Error in Temperature Field. Value Above Max Limit of 105.0 !!!"});
  EXPECT_TRUE((FocusedId() == IDC_EDITTEMP_TEMP));
  // No slow-ramp window was created at all, not merely hidden.
  EXPECT_FALSE(Driver().System().FindWindow("", "Slow Ramp Option"));
  Press(IDCANCEL);
  EXPECT_EQ(Result(), "");
}

}  // namespace
}  // namespace calvex
