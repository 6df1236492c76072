// The mode dialog "Mode Selection" and the lid dialogs it opens ("Lid
// Constant", "Lid Tracking", "Set Power Lid Options"), driven as a user
// would on a GUI thread under the test clock: what an opened program ticks
// and fills in, the exact METHOD and LID text that OK gives back, and every
// refusal of the lid temperatures with its message, leaving the dialog open
// on the offending field.

#include "frontend/programs/ProgramModeDialog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/programs/LidParameterDialogs.h"
#include "frontend/shell/DialogTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/ui/Messages.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

constexpr char kModeSelection[] = "Mode Selection";
constexpr char kLidConstant[] = "Lid Constant";
constexpr char kLidTracking[] = "Lid Tracking";
constexpr char kSetForce[] = "Set Power Lid Options";

constexpr char kBlockConstant[] =
    "METHOD BLOCK;LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;";
constexpr char kProbeTracking[] =
    "METHOD PROBE;LID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 2;LIDANGLE 80;";

// The mode dialog runs over a main window captioned "Owner"; the lid
// dialogs it opens are worked through the same harness.
class ProgramModeDialogTest : public testing::DialogTest {
 protected:
  void SetUp() override {
    DialogTestOn::SetUp();
    ResetLastPowerLidSettings();
  }
  void TearDown() override {
    DialogTestOn::TearDown();
    ResetLastPowerLidSettings();
  }

  // Runs the mode dialog for a program's METHOD line, ";" and LID line (""
  // for a new program) and waits for it to show.
  void Open(const std::string& method_and_lid) {
    DialogTestOn::Open(
        [method_and_lid](ui::WindowHandle owner) { return EditProgramMode(owner, method_and_lid); },
        kModeSelection, "Owner");
  }

  // Presses a button of the mode dialog that opens the dialog captioned so.
  ui::WindowHandle OpenFromModeDialog(std::int32_t id, const char* caption) {
    Press(id);
    const ui::WindowHandle opened = WaitForWindow(caption);
    EXPECT_TRUE(opened) << caption;
    return opened;
  }
  // Closes a dialog the mode dialog opened with one of its buttons.
  void CloseSubDialog(ui::WindowHandle window, std::int32_t id) {
    Click(id, window);
    EXPECT_FALSE(WindowShown(window));
  }
  // Presses OK or Cancel of the mode dialog and returns what it gave back.
  std::string Finish(std::int32_t id) {
    Press(id);
    return Result();
  }

  // Opens the lid temperatures of the lid mode ticked, types them and
  // presses OK.
  void SetLidTemperatures(const char* caption, std::int32_t temp_field, std::int32_t min_field,
                          const std::string& temp, const std::string& min) {
    const ui::WindowHandle lid = OpenFromModeDialog(IDC_MODE_SELECT_CONTROL_PARAMETERS, caption);
    Type(temp_field, temp, lid);
    Type(min_field, min, lid);
    CloseSubDialog(lid, IDOK);
  }

  bool WindowShown(ui::WindowHandle window) { return System().IsVisible(window); }
  // The ids among these whose boxes are ticked in window.
  std::vector<std::int32_t> Ticked(ui::WindowHandle window, const std::vector<std::int32_t>& ids) {
    std::vector<std::int32_t> ticked;
    for (const std::int32_t id : ids) {
      if (Checked(id, window)) {
        ticked.push_back(id);
      }
    }
    return ticked;
  }
};

const std::vector<std::int32_t> kControlButtons = {IDC_MODE_SELECT_CALCULATED,
                                                   IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_PROBE};
const std::vector<std::int32_t> kLidButtons = {IDC_MODE_SELECT_CONSTANT, IDC_MODE_SELECT_TRACKING,
                                               IDC_MODE_SELECT_OFF};
const std::vector<std::int32_t> kForceBoxes = {IDC_SET_FORCE_FORCE1, IDC_SET_FORCE_FORCE2,
                                               IDC_SET_FORCE_FORCE3, IDC_SET_FORCE_FORCE4};
const std::vector<std::int32_t> kAngleBoxes = {IDC_SET_FORCE_FORCE5, IDC_SET_FORCE_FORCE6,
                                               IDC_SET_FORCE_FORCE7, IDC_SET_FORCE_FORCE8};

// A program's lines tick their modes, and OK on a dialog left alone gives
// the program back in the form the editors write, with its own lid
// mechanics; what the lines do not give comes from the defaults.
TEST_F(ProgramModeDialogTest, OpeningTicksTheProgramsModesAndOkWritesThemBack) {
  const struct {
    const char* given;
    std::int32_t control;
    std::int32_t lid;
    const char* written;
  } cases[] = {
      {"", IDC_MODE_SELECT_CALCULATED, IDC_MODE_SELECT_CONSTANT,
       "METHOD CALC\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\nEND\n"},
      {kBlockConstant, IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_CONSTANT,
       "METHOD BLOCK\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;"},
      {kProbeTracking, IDC_MODE_SELECT_PROBE, IDC_MODE_SELECT_TRACKING,
       "METHOD PROBE\nLID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 2;LIDANGLE 80;"},
      {"METHOD CALC;LID OFF;LIDFORCE 3;LIDANGLE 70;", IDC_MODE_SELECT_CALCULATED,
       IDC_MODE_SELECT_OFF, "METHOD CALC\nLID OFF;LIDFORCE 3;LIDANGLE 70;"},
      // The graphical editor's short LID lines carry no lid mechanics.
      {"METHOD BLOCK;LID CONSTANT;TEMP 95.0;MIN 20.0;", IDC_MODE_SELECT_BLOCK,
       IDC_MODE_SELECT_CONSTANT,
       "METHOD BLOCK\nLID CONSTANT;TEMP 95.0;MIN 20.0;LIDFORCE 0;LIDANGLE 100;"},
      {"METHOD BLOCK;LID OFF;", IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_OFF,
       "METHOD BLOCK\nLID OFF;LIDFORCE 0;LIDANGLE 100;"},
      // Line ends left on the lines are no part of the words.
      {"METHOD BLOCK\r;LID TRACKING;TEMP 7.0;MIN 25.0;LIDFORCE 1;LIDANGLE 90;\r\n",
       IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_TRACKING,
       "METHOD BLOCK\nLID TRACKING;TEMP 7.0;MIN 25.0;LIDFORCE 1;LIDANGLE 90;"},
      // Mechanics no setting gives are replaced by the defaults.
      {"METHOD BLOCK;LID OFF;LIDFORCE 7;LIDANGLE 85;", IDC_MODE_SELECT_BLOCK, IDC_MODE_SELECT_OFF,
       "METHOD BLOCK\nLID OFF;LIDFORCE 0;LIDANGLE 100;"},
      // Words the dialog has no button for are taken as the program display
      // shows them: the probe, and the lid off.
      {"METHOD SAMPLE;LID CALC;TEMP 90.0;MIN 20.0;", IDC_MODE_SELECT_PROBE, IDC_MODE_SELECT_OFF,
       "METHOD PROBE\nLID OFF;LIDFORCE 0;LIDANGLE 100;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    Open(c.given);
    EXPECT_EQ(Ticked(Dialog(), kControlButtons), std::vector<std::int32_t>{c.control});
    EXPECT_EQ(Ticked(Dialog(), kLidButtons), std::vector<std::int32_t>{c.lid});
    EXPECT_EQ(Enabled(IDC_MODE_SELECT_CONTROL_PARAMETERS), c.lid != IDC_MODE_SELECT_OFF);
    EXPECT_EQ(Finish(IDOK), c.written);
  }
  EXPECT_TRUE(Messages().empty());
}

// Each click ticks one button of its group; the lid temperatures of each
// mode are kept while another mode is ticked, and a mode the program did
// not use starts from its defaults.
TEST_F(ProgramModeDialogTest, ChosenModesBuildTheirText) {
  const struct {
    const char* given;
    std::vector<std::int32_t> clicks;
    const char* written;
  } cases[] = {
      {"",
       {IDC_MODE_SELECT_BLOCK},
       "METHOD BLOCK\nLID CONSTANT;TEMP 100.0;MIN 30.0;"
       "LIDFORCE 0;LIDANGLE 100;\nEND\n"},
      {"",
       {IDC_MODE_SELECT_PROBE, IDC_MODE_SELECT_TRACKING},
       "METHOD PROBE\nLID TRACKING;TEMP 5.0;MIN 30.0;LIDFORCE 0;LIDANGLE 100;\nEND\n"},
      {"", {IDC_MODE_SELECT_OFF}, "METHOD CALC\nLID OFF;LIDFORCE 0;LIDANGLE 100;\nEND\n"},
      // A tracking program changed to constant: the constant values start
      // from 100.0 and 30.0, and going back keeps the tracking values.
      {kProbeTracking,
       {IDC_MODE_SELECT_CONSTANT},
       "METHOD PROBE\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 2;LIDANGLE 80;"},
      {kProbeTracking,
       {IDC_MODE_SELECT_CONSTANT, IDC_MODE_SELECT_OFF, IDC_MODE_SELECT_TRACKING},
       "METHOD PROBE\nLID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 2;LIDANGLE 80;"},
      {kProbeTracking,
       {IDC_MODE_SELECT_CALCULATED, IDC_MODE_SELECT_BLOCK},
       "METHOD BLOCK\nLID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 2;LIDANGLE 80;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Open(c.given);
    for (const std::int32_t id : c.clicks) {
      Click(id);
      const bool lid = id == IDC_MODE_SELECT_CONSTANT || id == IDC_MODE_SELECT_TRACKING ||
                       id == IDC_MODE_SELECT_OFF;
      EXPECT_EQ(Ticked(Dialog(), lid ? kLidButtons : kControlButtons),
                std::vector<std::int32_t>{id});
    }
    EXPECT_EQ(Enabled(IDC_MODE_SELECT_CONTROL_PARAMETERS), !Checked(IDC_MODE_SELECT_OFF));
    EXPECT_EQ(Finish(IDOK), c.written);
  }
}

// On the front panel the arrows move along the dialog's controls and Enter
// ticks the box or presses the button the focus is on.
TEST_F(ProgramModeDialogTest, WorkedByTheFrontPanelKeys) {
  Open("");
  const auto move_to = [this](std::int32_t id) {
    for (int presses = 0; presses < 12 && FocusedId() != id; ++presses) {
      ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kRight));
      ASSERT_TRUE(Driver().WaitSettled());
      ASSERT_TRUE(Driver().Advance(10));
    }
    ASSERT_EQ(FocusedId(), id);
  };
  move_to(IDC_MODE_SELECT_BLOCK);
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter, '\r'));
  ASSERT_TRUE(Driver().WaitIdle());
  move_to(IDC_MODE_SELECT_OFF);
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter, '\r'));
  ASSERT_TRUE(Driver().WaitIdle());
  EXPECT_EQ(Ticked(Dialog(), kControlButtons), std::vector<std::int32_t>{IDC_MODE_SELECT_BLOCK});
  EXPECT_EQ(Ticked(Dialog(), kLidButtons), std::vector<std::int32_t>{IDC_MODE_SELECT_OFF});
  // The disabled "Control Parameters" and the hidden "Power Lid
  // Parameters" are passed over on the way to OK.
  move_to(IDOK);
  ASSERT_TRUE(Driver().Input().PressKey({}, ui::key::kEnter, '\r'));
  EXPECT_EQ(Result(), "METHOD BLOCK\nLID OFF;LIDFORCE 0;LIDANGLE 100;\nEND\n");
}

TEST_F(ProgramModeDialogTest, CancelGivesNothingBack) {
  for (const char* given : {"", kProbeTracking}) {
    SCOPED_TRACE(given);
    Open(given);
    Click(IDC_MODE_SELECT_OFF);
    EXPECT_EQ(Finish(IDCANCEL), "");
  }
}

// The lid temperatures open as whole degrees and are written with one
// decimal; a cancelled lid dialog keeps them as they were.
TEST_F(ProgramModeDialogTest, ControlParametersSetTheLidTemperaturesOfTheTickedMode) {
  Open(kBlockConstant);
  ui::WindowHandle lid = OpenFromModeDialog(IDC_MODE_SELECT_CONTROL_PARAMETERS, kLidConstant);
  EXPECT_EQ(Text(IDC_LID_CONSTANT_TEMP, lid), "100");
  EXPECT_EQ(Text(IDC_LID_CONSTANT_MIN_TEMP, lid), " 30");
  EXPECT_EQ(Text(IDC_LID_CONSTANT_TEMP_UNIT, lid),
            "\xB0"
            "C");
  Type(IDC_LID_CONSTANT_TEMP, "80", lid);
  CloseSubDialog(lid, IDCANCEL);

  SetLidTemperatures(kLidConstant, IDC_LID_CONSTANT_TEMP, IDC_LID_CONSTANT_MIN_TEMP, "110", "49");
  Click(IDC_MODE_SELECT_TRACKING);
  lid = OpenFromModeDialog(IDC_MODE_SELECT_CONTROL_PARAMETERS, kLidTracking);
  EXPECT_EQ(Text(IDC_LID_TRACKING_OFFSET, lid), "  5");
  EXPECT_EQ(Text(IDC_LID_TRACKING_MIN_TEMP, lid), " 30");
  EXPECT_EQ(Text(IDC_LID_TRACKING_OFFSET_UNIT, lid),
            "\xB0"
            "C above block");
  CloseSubDialog(lid, IDCANCEL);
  // A tracking lid may switch off above its offset: the two are not compared.
  SetLidTemperatures(kLidTracking, IDC_LID_TRACKING_OFFSET, IDC_LID_TRACKING_MIN_TEMP, "45", "50");
  EXPECT_EQ(Finish(IDOK), "METHOD BLOCK\nLID TRACKING;TEMP 45.0;MIN 50.0;LIDFORCE 0;LIDANGLE 100;");

  Open(kBlockConstant);
  SetLidTemperatures(kLidConstant, IDC_LID_CONSTANT_TEMP, IDC_LID_CONSTANT_MIN_TEMP, "2", "1");
  Click(IDC_MODE_SELECT_TRACKING);
  Click(IDC_MODE_SELECT_CONSTANT);
  lid = OpenFromModeDialog(IDC_MODE_SELECT_CONTROL_PARAMETERS, kLidConstant);
  EXPECT_EQ(Text(IDC_LID_CONSTANT_TEMP, lid), "  2");
  EXPECT_EQ(Text(IDC_LID_CONSTANT_MIN_TEMP, lid), "  1");
  CloseSubDialog(lid, IDOK);
  EXPECT_EQ(Finish(IDOK), "METHOD BLOCK\nLID CONSTANT;TEMP 2.0;MIN 1.0;LIDFORCE 0;LIDANGLE 100;");
  EXPECT_TRUE(Messages().empty());
}

// Every refusal names its field, leaves the lid dialog open with the field
// focused and its text selected, and changes nothing until OK is accepted.
TEST_F(ProgramModeDialogTest, LidTemperatureRefusals) {
  const struct {
    const char* caption;
    const char* temp;
    const char* min;
    const char* message;
    bool min_refused;  // else the temperature field is the offending one
  } cases[] = {
      {kLidConstant, "111", "30",
       "Edit Error in Lid Temp Field.  No Values Above Max Limit of 110 !!!", false},
      {kLidConstant, "0", "30", "Edit Error in Lid Temp Field.  No Values Below Min Limit of 1 !!!",
       false},
      {kLidConstant, "", "30", "Edit Error in Lid Temp Field.  No Value Entered!!!", false},
      {kLidConstant, "95.5", "30", "Edit Error in Lid Temp Field.  No Decimal Point!!!", false},
      {kLidConstant, "9O", "30", "Edit Error in Lid Temp Field.  Illegal Character!!!", false},
      {kLidConstant, "100", "51",
       "Edit Error in Lid Min Field.  No Values Above Max Limit of 50 !!!", true},
      {kLidConstant, "100", "0", "Edit Error in Lid Min Field.  No Values Below Min Limit of 1 !!!",
       true},
      {kLidConstant, "100", "", "Edit Error in Lid Min Field.  No Value Entered!!!", true},
      {kLidConstant, "40", "40", "Min must be < Lid Temp", true},
      {kLidConstant, "30", "50", "Min must be < Lid Temp", true},
      {kLidTracking, "46", "30",
       "Edit Error in Lid Temp Field.  No Values Above Max Limit of 45 !!!", false},
      {kLidTracking, "0", "30", "Edit Error in Lid Temp Field.  No Values Below Min Limit of 1 !!!",
       false},
      {kLidTracking, "5", "51", "Edit Error in Lid Min Field.  No Values Above Max Limit of 50 !!!",
       true},
      {kLidTracking, "5", "-1", "Edit Error in Lid Min Field.  No Values Below Min Limit of 1 !!!",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " " + c.temp + " / " + c.min);
    const bool constant = std::string_view(c.caption) == kLidConstant;
    const std::int32_t temp_field = constant ? IDC_LID_CONSTANT_TEMP : IDC_LID_TRACKING_OFFSET;
    const std::int32_t min_field = constant ? IDC_LID_CONSTANT_MIN_TEMP : IDC_LID_TRACKING_MIN_TEMP;
    Open(constant ? kBlockConstant : kProbeTracking);
    Capture().Clear();
    const ui::WindowHandle lid = OpenFromModeDialog(IDC_MODE_SELECT_CONTROL_PARAMETERS, c.caption);
    Type(temp_field, c.temp, lid);
    Type(min_field, c.min, lid);
    Click(IDOK, lid);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(WindowShown(lid));
    const ui::WindowHandle field = Driver().ControlOf(lid, c.min_refused ? min_field : temp_field);
    EXPECT_EQ(Driver().System().FocusOfThreadOf(lid), field);
    const std::string offending = c.min_refused ? c.min : c.temp;
    EXPECT_EQ(Driver().System().Selection(field),
              std::make_pair(0, static_cast<std::int32_t>(offending.size())));
    // Put right, the same dialog takes the values.
    Type(temp_field, "20", lid);
    Type(min_field, "10", lid);
    CloseSubDialog(lid, IDOK);
    EXPECT_EQ(Finish(IDOK), constant ? "METHOD BLOCK\nLID CONSTANT;TEMP 20.0;MIN 10.0;"
                                       "LIDFORCE 0;LIDANGLE 100;"
                                     : "METHOD PROBE\nLID TRACKING;TEMP 20.0;MIN 10.0;"
                                       "LIDFORCE 2;LIDANGLE 80;");
  }
}

TEST_F(ProgramModeDialogTest, PowerLidParametersOnlyWithPowerLids) {
  Open(kBlockConstant);
  EXPECT_FALSE(Shown(IDC_MODE_SELECT_LID_PARAMETERS));
  EXPECT_EQ(Finish(IDCANCEL), "");
  TheSettings().PellamMenus = 1;
  Open(kBlockConstant);
  EXPECT_TRUE(Shown(IDC_MODE_SELECT_LID_PARAMETERS));
  EXPECT_EQ(Finish(IDCANCEL), "");
}

// The force and angle rows each tick one box, shown from the program's own
// settings; OK writes the choice into the program and makes it where new
// programs start, Cancel changes neither.
TEST_F(ProgramModeDialogTest, SetForceChoosesTheProgramsPowerLidAndTheNextDefaults) {
  TheSettings().PellamMenus = 1;
  Open(kProbeTracking);  // force 2, angle 80
  ui::WindowHandle force = OpenFromModeDialog(IDC_MODE_SELECT_LID_PARAMETERS, kSetForce);
  EXPECT_EQ(Ticked(force, kForceBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE4});
  EXPECT_EQ(Ticked(force, kAngleBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE6});
  Click(IDC_SET_FORCE_FORCE1, force);
  Click(IDC_SET_FORCE_FORCE8, force);
  EXPECT_EQ(Ticked(force, kForceBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE1});
  EXPECT_EQ(Ticked(force, kAngleBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE8});
  CloseSubDialog(force, IDCANCEL);
  force = OpenFromModeDialog(IDC_MODE_SELECT_LID_PARAMETERS, kSetForce);
  EXPECT_EQ(Ticked(force, kForceBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE4});
  EXPECT_EQ(Ticked(force, kAngleBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE6});
  // One half is the second box and setting 3.
  Click(IDC_SET_FORCE_FORCE2, force);
  Click(IDC_SET_FORCE_FORCE7, force);
  CloseSubDialog(force, IDOK);
  EXPECT_EQ(Finish(IDOK), "METHOD PROBE\nLID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 3;LIDANGLE 90;");
  EXPECT_EQ(LastPowerLidSettings(), (PowerLidSettings{3, 2}));

  Open("");
  force = OpenFromModeDialog(IDC_MODE_SELECT_LID_PARAMETERS, kSetForce);
  EXPECT_EQ(Ticked(force, kForceBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE2});
  EXPECT_EQ(Ticked(force, kAngleBoxes), std::vector<std::int32_t>{IDC_SET_FORCE_FORCE7});
  CloseSubDialog(force, IDCANCEL);
  EXPECT_EQ(Finish(IDOK),
            "METHOD CALC\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 3;LIDANGLE 90;\nEND\n");

  // The choice is kept as the default even when the program is then left
  // unchanged.
  Open(kBlockConstant);
  force = OpenFromModeDialog(IDC_MODE_SELECT_LID_PARAMETERS, kSetForce);
  Click(IDC_SET_FORCE_FORCE3, force);
  Click(IDC_SET_FORCE_FORCE5, force);
  CloseSubDialog(force, IDOK);
  EXPECT_EQ(Finish(IDCANCEL), "");
  EXPECT_EQ(LastPowerLidSettings(), (PowerLidSettings{1, 0}));
}

// A program opened and closed with OK keeps its own force and angle, even
// after another program chose different ones; a program without them takes
// the last chosen.
TEST_F(ProgramModeDialogTest, AnUnchangedProgramKeepsItsOwnLidMechanics) {
  TheSettings().PellamMenus = 1;
  Open("");
  const ui::WindowHandle force = OpenFromModeDialog(IDC_MODE_SELECT_LID_PARAMETERS, kSetForce);
  Click(IDC_SET_FORCE_FORCE3, force);
  Click(IDC_SET_FORCE_FORCE5, force);
  CloseSubDialog(force, IDOK);
  EXPECT_EQ(Finish(IDOK),
            "METHOD CALC\nLID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 1;LIDANGLE 70;\nEND\n");

  Open(kProbeTracking);
  EXPECT_EQ(Finish(IDOK), "METHOD PROBE\nLID TRACKING;TEMP 10.0;MIN 40.0;LIDFORCE 2;LIDANGLE 80;");
  Open("METHOD BLOCK;LID OFF;");
  EXPECT_EQ(Finish(IDOK), "METHOD BLOCK\nLID OFF;LIDFORCE 1;LIDANGLE 70;");
}

}  // namespace
}  // namespace calvex
