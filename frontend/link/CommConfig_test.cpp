// The communications configuration dialog through the test driver: what
// it shows for each set-up, how its choices behave, its messages, and the
// three lines it writes back before it asks the main status window to exit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/link/CommConfig.h"
#include "frontend/link/LinkReset.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/KeypadNavigation.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/TestDriver.h"
#include "resources/ResourceIds.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Both texts must match the dialog's messages character for character, because the captured
// messages are compared as strings.
constexpr const char* kQuestion =
    "You have made a change to the Communications Configuration! This requires a restart of this "
    "Application! Do you wish to continue?";
constexpr const char* kShutDown =
    "The Application is now going to shut down!! Once you have reconfigured your equipment, "
    "restart this Application.";

// A stored link set-up: CommDevice, HostPort and the MultiplePorts bit mask.
struct SetUp {
  int device;
  int host_port;
  int mask;
};

// Inside this class the name SetUp means the overridden method, so the struct is always written
// calvex::SetUp.
class CommConfigTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    // The tests read and write the file under the temp drive's root and treat it as the
    // configuration file this path names.
    SetConfigFilePath("C:\\calvex.ini");
  }

  void WriteConfig(const calvex::SetUp& setup) {
    // Binary mode keeps the CRLF line ends exactly, so the rewritten file can be compared whole
    // against an expected text in this same line order.
    std::ofstream(dir_ + "/calvex.ini", std::ios::binary)
        << "KeyBoard 1\r\nCommDevice " << setup.device << "\r\nHostPort " << setup.host_port
        << "\r\nMultiplePorts " << setup.mask << "\r\nUsingDeskTopPC 1\r\n";
    // Init and Accept work from the settings, not the file, so both are given the same values.
    ResetSettings();
    TheSettings().CommDevice = setup.device;
    TheSettings().HostPort = setup.host_port;
    TheSettings().MultiplePorts = setup.mask;
  }

  std::string Config() const {
    std::ifstream in(dir_ + "/calvex.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Starts the dialog on the driver's GUI thread over a main status window
  // that records the commands it gets; returns the dialog. The thread runs
  // its message loop on after the dialog until the driver ends it.
  ui::WindowHandle Open(ui::TestDriver& driver) {
    // Everything in the lambda runs on the driver's GUI thread, so RunCommConfig blocks only that
    // thread, not the test.
    driver.Start([this] {
      ui::WindowSystem& ws = ui::System();
      ws.RegisterClass("TestMainStatus", [this](const ui::Message& m) -> std::int64_t {
        if (m.id == ui::msg::kCommand) {
          commands_.push_back(ui::CommandId(m.wparam));
          return 0;
        }
        return ui::System().DefaultProc(m);
      });
      ui::WindowParams params;
      params.class_name = "TestMainStatus";
      params.caption = "Main";
      const ui::WindowHandle main_status = ws.CreateWindow(params);
      SetMainStatusWindow(main_status);
      // result_ stays -1 until the dialog returns.
      result_ = RunCommConfig(main_status);
      // The main status window goes on getting its messages.
      ws.RunMessageLoop();
      // The handle is cleared only once the driver ends the loop.
      SetMainStatusWindow(ui::WindowHandle{});
    });
    const ui::WindowHandle dialog = driver.WaitForWindow("Communications Configuration");
    // Shown is not yet set up: let the dialog finish opening and activating.
    EXPECT_TRUE(driver.WaitIdle());
    return dialog;
  }

  // Reads a control's check through the driver's window system from the test thread.
  static bool Checked(ui::TestDriver& driver, ui::WindowHandle dialog, std::int32_t id) {
    return driver.System().Check(driver.ControlOf(dialog, id)) == ui::kChecked;
  }

  platform::paths::ScopedTempDrive drive_{"commconfig"};
  // Declared after drive_, so drive_ is constructed first and its root is ready here.
  const std::string dir_{drive_.Root()};
  // The commands the main status window received, in order; after a written change, just the exit
  // command.
  std::vector<std::int32_t> commands_;
  std::int64_t result_ = -1;
};

TEST_F(CommConfigTest, OpensWithTheCurrentSetUpChecked) {
  struct Case {
    calvex::SetUp setup;
    std::vector<std::int32_t> checked;
    bool ports_shown;
  };
  // Mask 5 stands for COM1 and COM3 with Multiple Ports checked. On USB, COM1 is still checked
  // from the host port even though the ports are hidden.
  const Case cases[] = {
      {{0, 2, 0}, {IDC_COMM_CONFIG_RS232, IDC_COMM_CONFIG_COM2}, true},
      {{0, 1, 5},
       {IDC_COMM_CONFIG_RS232, IDC_COMM_CONFIG_MULTIPLE_PORTS, IDC_COMM_CONFIG_COM1,
        IDC_COMM_CONFIG_COM3},
       true},
      {{1, 1, 0}, {IDC_COMM_CONFIG_USB, IDC_COMM_CONFIG_COM1}, false},
  };
  const std::int32_t all[] = {IDC_COMM_CONFIG_RS232,    IDC_COMM_CONFIG_USB,
                              IDC_COMM_CONFIG_ETHERNET, IDC_COMM_CONFIG_COM1,
                              IDC_COMM_CONFIG_COM2,     IDC_COMM_CONFIG_COM3,
                              IDC_COMM_CONFIG_COM4,     IDC_COMM_CONFIG_MULTIPLE_PORTS};
  for (const Case& c : cases) {
    // The trace encodes the set-up in digits; {0, 1, 5} shows as 15.
    SCOPED_TRACE(c.setup.device * 100 + c.setup.host_port * 10 + c.setup.mask);
    WriteConfig(c.setup);
    ui::TestDriver driver;
    const ui::WindowHandle dialog = Open(driver);
    ASSERT_TRUE(dialog);
    for (const std::int32_t id : all) {
      const bool expected = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
      EXPECT_EQ(Checked(driver, dialog, id), expected) << id;
    }
    // Ethernet is disabled in every set-up, and the port group shows only for RS-232.
    EXPECT_FALSE(driver.System().IsEnabled(driver.ControlOf(dialog, IDC_COMM_CONFIG_ETHERNET)));
    EXPECT_EQ(driver.System().IsVisible(driver.ControlOf(dialog, IDC_COMM_CONFIG_COM1)),
              c.ports_shown);
    EXPECT_EQ(driver.System().IsVisible(driver.ControlOf(dialog, IDC_COMM_CONFIG_PORT_GROUP)),
              c.ports_shown);
    EXPECT_EQ(ActiveDialog(), dialog);
    driver.Input().Click(driver.ControlOf(dialog, IDCANCEL));
    ASSERT_TRUE(driver.WaitIdle());
    EXPECT_FALSE(driver.System().IsWindow(dialog));
    EXPECT_EQ(result_, 0);
  }
}

TEST_F(CommConfigTest, PortsAreOneChoiceUnlessMultiple) {
  WriteConfig({0, 1, 0});
  ui::TestDriver driver;
  const ui::WindowHandle dialog = Open(driver);
  ASSERT_TRUE(dialog);
  auto click = [&](std::int32_t id) {
    driver.Input().Click(driver.ControlOf(dialog, id));
    driver.WaitIdle();
  };
  // In single-choice mode, COM3 replaces COM1.
  click(IDC_COMM_CONFIG_COM3);
  EXPECT_FALSE(Checked(driver, dialog, IDC_COMM_CONFIG_COM1));
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_COM3));
  click(IDC_COMM_CONFIG_MULTIPLE_PORTS);
  // With Multiple Ports each click toggles: COM1 goes on, the already checked COM3 goes off, and
  // COM4 goes on.
  click(IDC_COMM_CONFIG_COM1);
  click(IDC_COMM_CONFIG_COM3);
  click(IDC_COMM_CONFIG_COM4);
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_COM1));
  EXPECT_FALSE(Checked(driver, dialog, IDC_COMM_CONFIG_COM3));
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_COM4));
  // Back to one choice: the first chosen port stays.
  click(IDC_COMM_CONFIG_MULTIPLE_PORTS);
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_COM1));
  EXPECT_FALSE(Checked(driver, dialog, IDC_COMM_CONFIG_COM4));
  // USB hides the ports; RS-232 shows them again.
  click(IDC_COMM_CONFIG_USB);
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_USB));
  EXPECT_FALSE(Checked(driver, dialog, IDC_COMM_CONFIG_RS232));
  EXPECT_FALSE(driver.System().IsVisible(driver.ControlOf(dialog, IDC_COMM_CONFIG_COM1)));
  click(IDC_COMM_CONFIG_RS232);
  EXPECT_TRUE(driver.System().IsVisible(driver.ControlOf(dialog, IDC_COMM_CONFIG_COM1)));
  // Enter on the keypad presses the control that has the key.
  driver.System().Post(dialog, kKeypadMessage, ui::key::kEnter,
                       ui::HandleParam(driver.ControlOf(dialog, IDC_COMM_CONFIG_COM2)));
  driver.WaitIdle();
  // Back in single-choice mode, the keypad press on COM2 clears COM1.
  EXPECT_TRUE(Checked(driver, dialog, IDC_COMM_CONFIG_COM2));
  EXPECT_FALSE(Checked(driver, dialog, IDC_COMM_CONFIG_COM1));
  click(IDCANCEL);
  EXPECT_FALSE(driver.System().IsWindow(dialog));
}

TEST_F(CommConfigTest, OkShowsItsMessagesAndWritesBackAChange) {
  struct Case {
    const char* name;
    calvex::SetUp setup;
    std::vector<std::int32_t> clicks;  // before OK
    int answer;                        // to the question
    std::vector<std::string> messages;
    bool closed;
    const char* written;  // the three lines afterwards; nullptr: unchanged
  };
  // "multiple ports" starts with COM1 checked, so adding COM2 gives mask 3 while HostPort stays 1.
  // "usb" keeps COM2 checked, so the host port is saved as 2 with mask 0. "no port chosen"
  // unchecks both ports of mask 5.
  const Case cases[] = {
      {"nothing changed", {0, 1, 0}, {}, ui::id::kYes, {"No Changes Made!"}, true, nullptr},
      {"new host port",
       {0, 1, 0},
       {IDC_COMM_CONFIG_COM3},
       ui::id::kYes,
       {kQuestion, kShutDown},
       true,
       "CommDevice 0\r\nHostPort 3\r\nMultiplePorts 0"},
      {"answered no", {0, 1, 0}, {IDC_COMM_CONFIG_COM3}, ui::id::kNo, {kQuestion}, false, nullptr},
      {"multiple ports",
       {0, 1, 0},
       {IDC_COMM_CONFIG_MULTIPLE_PORTS, IDC_COMM_CONFIG_COM2},
       ui::id::kYes,
       {kQuestion, kShutDown},
       true,
       "CommDevice 0\r\nHostPort 1\r\nMultiplePorts 3"},
      {"no port chosen",
       {0, 1, 5},
       {IDC_COMM_CONFIG_COM1, IDC_COMM_CONFIG_COM3},
       ui::id::kYes,
       {"Error!! No Ports Selected!"},
       false,
       nullptr},
      {"usb",
       {0, 2, 0},
       {IDC_COMM_CONFIG_USB},
       ui::id::kYes,
       {kQuestion, kShutDown},
       true,
       "CommDevice 1\r\nHostPort 2\r\nMultiplePorts 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(c.setup);
    const std::string before = Config();
    commands_.clear();
    // The capture records each message shown and gives the question the case's answer.
    ScopedMessageCapture capture;
    capture.Answer(c.answer);
    ui::TestDriver driver;
    const ui::WindowHandle dialog = Open(driver);
    ASSERT_TRUE(dialog);
    for (const std::int32_t id : c.clicks) {
      // There is no wait between clicks; the one WaitIdle after OK covers them all.
      driver.Input().Click(driver.ControlOf(dialog, id));
    }
    driver.Input().Click(driver.ControlOf(dialog, IDOK));
    driver.WaitIdle();
    std::vector<std::string> shown;
    for (const ShownMessage& message : capture.Messages()) {
      shown.push_back(message.text);
    }
    EXPECT_EQ(shown, c.messages);
    EXPECT_EQ(driver.System().IsWindow(dialog), !c.closed);
    // A dialog left open by the error or by a refused question is closed with Cancel, so the GUI
    // thread can finish.
    if (!c.closed) {
      driver.Input().Click(driver.ControlOf(dialog, IDCANCEL));
      ASSERT_TRUE(driver.WaitIdle());
    }
    if (c.written == nullptr) {
      // Unchanged cases leave the file byte for byte as written, post no exit command and return
      // 0.
      EXPECT_EQ(Config(), before);
      EXPECT_TRUE(commands_.empty());
      EXPECT_EQ(result_, 0);
    } else {
      // The three lines are rewritten in place, with the KeyBoard line kept before them and
      // UsingDeskTopPC after.
      EXPECT_EQ(Config(), std::string("KeyBoard 1\r\n") + c.written + "\r\nUsingDeskTopPC 1\r\n");
      EXPECT_EQ(commands_, std::vector<std::int32_t>{kMainStatusExitCommand});
      EXPECT_EQ(result_, 1);
    }
  }
}

}  // namespace
}  // namespace calvex
