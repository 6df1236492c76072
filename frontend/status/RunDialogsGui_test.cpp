// The "Run Program" dialog over four blocks, one of them at work and one
// without a heated lid, shown by the Qt presenter offscreen and saved as a
// picture under the build tree, for a block-mode program and for a
// calculated-mode one with its note; then cancelled through Qt.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/library/FileDialogs.h"
#include "frontend/link/WireRecorder.h"
#include "frontend/shell/DialogTesting.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/ScreenTesting.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/GraphStore.h"
#include "frontend/programs/GradientCalculator.h"
#include "frontend/status/CalcModeParam.h"
#include "frontend/status/GraphWindow.h"
#include "frontend/status/InstantIncubate.h"
#include "frontend/status/MainStatusParts.h"
#include "frontend/status/RunProgram.h"
#include "frontend/status/UserNames.h"
#include "frontend/status/StatusReset.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/qt/OffscreenHarness.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

using RunDialogsGuiTest = testing::FreshStateTest<ResetStatusFloor>;

bool Overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No shown text of the dialog runs under one of its buttons.
void ExpectNoTextUnderAButton(const ui::Snapshot& snapshot, ui::WindowHandle dialog) {
  for (const ui::WindowSnapshot* text : snapshot.ChildrenOf(dialog)) {
    if (!text->shown || text->caption.empty() || text->kind != ui::ControlKind::kStaticText) {
      continue;
    }
    for (const std::int32_t id : {IDOK, IDCANCEL}) {
      const ui::WindowSnapshot* button = snapshot.FindControl(dialog, id);
      ASSERT_NE(button, nullptr);
      EXPECT_FALSE(Overlap(text->screen_rect, button->screen_rect))
          << "\"" << text->caption << "\" under " << button->caption;
    }
  }
}

// Programs in C:\MAIN, three users, and four blocks: block 2 at work and
// block 4 without a heated lid.
void SetUpRunScene() {
  TheSettings().FlashDelay = {0, 0, 0};
  ChooseFolders(TheSettings());
  WriteDriveFile("C:\\MAIN\\PCR35.PRG",
                 "METHOD BLOCK\r\nLID CONSTANT;TEMP 105.0;MIN 30.0;\r\n"
                 "TEMP 95.0, 120;\r\nTEMP 55.0, 30;\r\nGOTO 1, 29;\r\nTEMP 4.0, 0;\r\nEND\r\n");
  WriteDriveFile("C:\\MAIN\\CALC35.PRG",
                 "METHOD CALC\r\nLID OFF;\r\nTEMP 95.0, 30;\r\nTEMP 55.0, 30;\r\nEND\r\n");
  WriteDriveFile(DataFolder() + "\\Users.txt", "GUEST\r\nANNA\r\nBEN\r\n");
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  const struct {
    int block;
    const char* label;
    std::uint8_t lid;
    const char* status_register;
  } blocks[] = {{1, "1", 1, "0"}, {2, "2", 1, "64"}, {3, "3A", 1, "0"}, {4, "3B", 0, "0"}};
  for (const auto& b : blocks) {
    BlockInfo& info = Block(b.block);
    info.Present = 1;
    info.LidPresent = b.lid;
    CopyToField(StatusTexts(b.block).StatusRegisterText, b.status_register);
    info.WellCount = 48;
    info.AlphaId = 20;
    info.VesselTypes = 2;
    info.VolumeMin = 10;
    info.VolumeMax = 100;
    CopyToField(info.Label, b.label);
  }
}

// Opens "Run Program" for the program, checks its texts against its
// buttons, saves its picture and cancels it.
void ShowRunProgram(const char* program, const char* picture_name) {
  platform::paths::ScopedTempDrive drive("run-gui");
  ASSERT_TRUE(drive.Valid());
  SetUpRunScene();

  // A calculated-mode run asks the block for its reaction volume.
  testing::WireRecorder wire;
  wire.Reply("Volume?\n", {"25"});
  std::mutex mutex;
  int result = -1;
  ui::TestDriver driver;
  platform::qt::OffscreenHarness screen(driver.System());
  driver.Start([&] {
    const ui::WindowHandle main = OpenTestMainWindow("Calvex");
    const ProgramChoice choice{"C:\\MAIN", program};
    const int ran = RunProgramCommand(main, &choice);
    std::lock_guard lock(mutex);
    result = ran;
  });
  ui::WindowHandle dialog;
  ASSERT_TRUE(screen.PumpUntil([&] {
    // The volume query waits on the test clock.
    driver.Clock().AdvanceToNextDeadline();
    const ui::WindowSnapshot* shown = screen.Shown().FindTopLevel("Run Program");
    dialog = shown != nullptr && screen.IsShown(shown->handle) ? shown->handle : ui::WindowHandle();
    return static_cast<bool>(dialog);
  }));
  ASSERT_TRUE(driver.WaitIdle());
  ASSERT_TRUE(screen.PumpUntil([&] {
    const ui::WindowSnapshot* user = screen.Shown().FindControl(dialog, IDC_RUN_MULTIPLE_USER);
    return user != nullptr && user->Items().size() == 3;
  }));
  ExpectNoTextUnderAButton(screen.Shown(), dialog);
  const platform::qt::ScreenshotResult picture =
      screen.Screenshot(dialog, std::string(CALVEX_GUI_SCREENSHOTS) + picture_name);
  EXPECT_TRUE(picture.saved);
  EXPECT_FALSE(picture.blank);
  ASSERT_TRUE(screen.Click(driver.ControlOf(dialog, IDCANCEL)));
  ASSERT_TRUE(screen.PumpUntil([&] {
    std::lock_guard lock(mutex);
    return result >= 0;
  }));
  EXPECT_EQ(result, 0);
  ASSERT_TRUE(driver.WaitFinished());
}

TEST_F(RunDialogsGuiTest, RunProgramOnTheScreen) {
  ShowRunProgram("PCR35.PRG", "/run_program.png");
}

// The calculated-mode note stays clear of the buttons.
TEST_F(RunDialogsGuiTest, RunProgramInCalculatedModeOnTheScreen) {
  ShowRunProgram("CALC35.PRG", "/run_program_calculated.png");
}

// The dialogs and windows the main status window opens to run and watch
// programs, each placed as the program places it, in each layout on an 800
// by 600 screen: each lies on the screen with every control inside it. Each
// is left through its own button before the next opens; the graph, last,
// stays.
class StatusDialogsOnScreenTest : public RunDialogsGuiTest,
                                  public ::testing::WithParamInterface<ScreenLayout> {};

TEST_P(StatusDialogsOnScreenTest, EachLiesOnTheScreen) {
  const ScreenLayout& layout = GetParam();
  platform::paths::ScopedTempDrive drive("run-screens");
  ASSERT_TRUE(drive.Valid());
  SetUpRunScene();
  TheSettings().UsingDeskTopPC = layout.using_desktop_pc;
  ASSERT_TRUE(SetUpGraphStore());
  testing::WireRecorder wire;
  wire.Reply("Volume?\n", {"25"});
  wire.Reply("BSR?\n", {"0"});
  const std::vector<testing::ScreenCase> cases = {
      {"Run Program", "run_program",
       [](ui::WindowHandle owner) {
         const ProgramChoice choice{"C:\\MAIN", "PCR35.PRG"};
         RunProgramCommand(owner, &choice);
       },
       IDCANCEL},
      {"Instant Incubate", "instant_incubate", [](ui::WindowHandle o) { InstantCommand(o); },
       IDCANCEL},
      {"Select Calculated Mode Parameters", "calc_mode_param",
       [](ui::WindowHandle o) { CalcModeParamDialog(o, 1); }, IDCANCEL},
      {"User Name", "user_name", [](ui::WindowHandle o) { UserNameDialog(o); }, IDCANCEL},
      {"Status All Blocks", "status_all", RunStatusAllBlocks, IDC_STATUSALL_EXIT},
      // Service > Debug's seven lines, the longest text a box shows.
      {"Debug Vessel values", "message_box",
       [](ui::WindowHandle) {
         CaptionMessage("Debug Vessel values",
                        "Block 1: vessel index 1, vessel types 3\nReaction volume 25 ul\n"
                        "Minimum volume 10 ul\nMaximum volume 100 ul\nVessel 1: Plate\n"
                        "Vessel 2: Tubes\nVessel 3: Thin walled tubes of a long name");
       },
       ui::id::kOk},
      {"Gradient Calculator", "gradient_calculator",
       [](ui::WindowHandle o) { RunGradientCalculator(o); }, IDC_GRADCALC_EXIT},
      {"Graph", "graph", RunGraphWindow, 0},
  };
  testing::CheckEachShownWhole(cases, layout, CALVEX_GUI_SCREENSHOTS);
}

INSTANTIATE_TEST_SUITE_P(Layouts, StatusDialogsOnScreenTest,
                         ::testing::Values(kInstrumentLayout, kDesktopLayout), testing::LayoutName);

}  // namespace
}  // namespace calvex
