// The command window over the real link against engine-sim on a shared
// line: a single-block engine (unit 1) and a two-block engine (unit 2)
// answer the commands sent to a block or a unit, a command without a
// reply leaves nothing behind for the next one, and the history that
// worked reaches "CmdWin.txt". The window is worked on the test's thread,
// which is the GUI thread here; every wait is the link's own.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frontend/app/Startup.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommandWindow.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BlockTable.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"
#include "resources/ResourceIds.h"
#include "tests/e2e/EngineSimProcess.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

class CommandWindowE2E : public e2e::InstallationTest {
 protected:
  void SetUp() override {
    InstallationTest::SetUp();
    const std::string config = "[simulator]\ncontrol = " + dir_ +
                               "/control.sock\n[link]\nkind = multidrop\npath = " + dir_ +
                               "/COM1\n" + e2e::kNoWireTime +
                               "[engine]\nunit = 1\ntype = 10\n"
                               "[engine]\nunit = 2\nblocks = 2\ntype = 27\n";
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
        << sim_.Error();
    std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\nBlock 1 1\nBlock 2 1\n";
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(StartLinkAndDiscover(), 0);
    ASSERT_EQ(Block(3).Present, 1);
    window_ = OpenCommandWindow();
    ASSERT_TRUE(window_);
  }

  // A click on a button of the window; a check box changes first, as a
  // click changes it.
  void Click(std::int32_t id) {
    const ui::WindowHandle control = system_.DialogItem(window_, id);
    if (id == IDC_COMMAND_AUTO_GET || id == IDC_COMMAND_USE_UNITS) {
      system_.SetCheck(control,
                       system_.Check(control) == ui::kChecked ? ui::kUnchecked : ui::kChecked);
    }
    system_.Send(window_, ui::msg::kCommand, ui::MakeCommand(id), ui::HandleParam(control));
  }
  // Sends the command; the response field's text.
  std::string SendCommand(const std::string& text) {
    system_.SetDialogItemText(window_, IDC_COMMAND_COMMAND, text);
    Click(IDC_COMMAND_SEND);
    EXPECT_EQ(Text(IDC_COMMAND_ERROR), "No Errors") << text;
    return Text(IDC_COMMAND_RESPONSE);
  }
  std::string Text(std::int32_t id) { return system_.DialogItemText(window_, id); }

  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
  ui::WindowHandle window_;
};

TEST_F(CommandWindowE2E, BlocksAndUnitsAnswerAndTheHistoryIsSaved) {
  EXPECT_EQ(TheCommRequest()->Probing, 1);

  // Block 2 is block A of unit 2, a gradient block; block 1 is unit 1.
  Click(IDC_COMMAND_TARGET2);
  EXPECT_EQ(SendCommand("ALPHAID?"), "27");
  Click(IDC_COMMAND_TARGET1);
  EXPECT_EQ(SendCommand("ALPHAID?"), "10");

  // Sent without its reply read: the engine has it, and the next command
  // gets its own answer.
  Click(IDC_COMMAND_TARGET3);
  Click(IDC_COMMAND_AUTO_GET);
  EXPECT_EQ(SendCommand("CANCEL"), "CANCEL No Resp");
  EXPECT_NE(sim_.State("2")["controls"].find("CANCEL B"), std::string::npos);
  const std::string temperature = SendCommand("BLOCKTEMP?");
  EXPECT_FALSE(temperature.empty());
  EXPECT_NE(temperature.find('.'), std::string::npos) << temperature;

  // By unit number, then back to the block last addressed: its engine is
  // addressed again, not left to the unit that had the line.
  Click(IDC_COMMAND_USE_UNITS);
  Click(IDC_COMMAND_TARGET1);
  EXPECT_EQ(SendCommand("ALPHAID?"), "10");
  EXPECT_EQ(SendCommand("*IDN?").rfind("DI ZIDOZERI,", 0), 0u);
  Click(IDC_COMMAND_USE_UNITS);
  Click(IDC_COMMAND_TARGET3);
  EXPECT_EQ(SendCommand("ALPHAID?"), "27");

  Click(IDC_COMMAND_CLOSE);
  EXPECT_FALSE(system_.IsWindow(window_));
  EXPECT_EQ(TheCommRequest()->Probing, 0);
  EXPECT_EQ(e2e::FileText(drive_ + "/DATFILES/CmdWin.txt"),
            "*IDN?\r\nBLOCKTEMP?\r\nCANCEL\r\nALPHAID?\r\n");
}

}  // namespace
}  // namespace calvex
