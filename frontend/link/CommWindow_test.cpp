// The communications window on its own thread, driven through the request
// functions from the test's thread as the GUI thread would: bindings of
// ports and units to devices, sends and reply reads against engine-sim and
// against a test pty whose bytes the test sees, and the counted read's
// removal of a silent engine. Engine-sim runs in real time, so these tests
// use the steady clock; every wait is bounded.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/PortOpenFailure.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/serial/AnsweringPeer.h"
#include "platform/serial/TestPty.h"
#include "platform/ui/WindowSystem.h"
#include "simulator/Simulator.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// The ports and the USB folder lie in the drive's temporary folder, beside
// the drive.
class CommWindowTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
    setenv("CALVEX_COM2", (dir_ + "/COM2").c_str(), 1);
    setenv("CALVEX_USB_DIR", (dir_ + "/usb").c_str(), 1);
    ASSERT_NE(AllocateCommRequest(), nullptr);
  }

  void TearDown() override {
    EndCommThread();
    FreeCommRequest();
    if (simulator_) {
      simulator_->Stop();
    }
  }

  // Starts engine-sim in this process on the links the text describes.
  void StartSimulator(const std::string& links) {
    SimConfig config;
    std::string message;
    ASSERT_TRUE(SimConfig::Parse(links, &config, &message)) << message;
    simulator_ = std::make_unique<Simulator>(config);
    ASSERT_TRUE(simulator_->Start(&message)) << message;
  }

  void SimulatorControl(const std::string& command) {
    auto lock = simulator_->Lock();
    ASSERT_EQ(simulator_->Control().Execute(command).rfind("OK", 0), 0u) << command;
  }

  void StartWindow() { ASSERT_TRUE(StartCommThread()); }

  // Addresses the following requests as block selection would.
  static void AddressPort(int port, int block = 1, int position = 0) {
    TheLinkAddress() = LinkAddress{port, block, position};
  }

  static int Send(int code, int port) {
    CommRequest& request = *TheCommRequest();
    request.Port = port;
    return SendCommRequest(code, request, kRequestWaitMs) ? request.Result : -4;
  }

  platform::paths::ScopedTempDrive drive_{"commwin", {"C:\\DATFILES"}};
  const std::string dir_{drive_.Folder()};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  std::unique_ptr<Simulator> simulator_;
};

// Two engines on one shared line: a single-block engine 1 and a two-block
// engine 2.
std::string SharedLine(const std::string& path) {
  return "[link]\nkind = multidrop\npath = " + path +
         "\n[engine]\nunit = 1\nmodel = ZRV-200\n[engine]\nunit = 2\nblocks = 2\nmodel = "
         "ZRV-220\n";
}

TEST_F(CommWindowTest, SharedLineGivesEveryUnitTheOwnersDeviceAndClosesOneIndexOnly) {
  StartSimulator(SharedLine(dir_ + "/COM1"));
  StartWindow();
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_EQ(OpenLinkOfPort(2), 0);
  ASSERT_NE(CommDeviceOf(1), nullptr);
  EXPECT_EQ(CommDeviceOf(2), CommDeviceOf(1));

  std::string reply;
  AddressPort(2, 2, 1);
  EXPECT_EQ(SendText("UNIT2\r"), 0);
  EXPECT_EQ(Exchange("*IDN?\n", reply, 100), 0);
  EXPECT_EQ(reply.rfind("DI ZIDOZERI,ZRV-220,A-", 0), 0u) << reply;
  EXPECT_EQ(CountersOfUnit(2).InUse, 1);

  // Closing the owner's index leaves the other index its working device.
  EXPECT_EQ(Send(kCloseLink, 1), 0);
  EXPECT_EQ(CommDeviceOf(1), nullptr);
  ASSERT_NE(CommDeviceOf(2), nullptr);
  EXPECT_EQ(Exchange("BLOCK?\n", reply, 100), 0);
  EXPECT_EQ(reply, "A");
  // Opening index 1 again shares the device that index 2 still holds.
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_EQ(CommDeviceOf(1), CommDeviceOf(2));
}

TEST_F(CommWindowTest, MultiplePortsOpenOnlyThePortsOfTheMask) {
  StartSimulator("[link]\nkind = port\npath = " + dir_ +
                 "/COM1\n[engine]\nunit = 1\n[link]\nkind = port\npath = " + dir_ +
                 "/COM2\n[engine]\nunit = 2\nmodel = ZRV-220\n");
  TheSettings().MultiplePorts = 0b0001;
  StartWindow();
  EXPECT_EQ(OpenLinkOfPort(2), 10);
  EXPECT_EQ(CommDeviceOf(2), nullptr);
  EXPECT_EQ(OpenLinkOfPort(5), 10);
  EXPECT_EQ(OpenLinkOfPort(1), 0);

  EndCommThread();
  TheSettings().MultiplePorts = 0b0011;
  StartWindow();
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_EQ(OpenLinkOfPort(2), 0);
  EXPECT_NE(CommDeviceOf(1), CommDeviceOf(2));
  std::string reply;
  AddressPort(2, 2);
  EXPECT_EQ(Exchange("*IDN?\n", reply, 100), 0);
  EXPECT_EQ(reply.rfind("DI ZIDOZERI,ZRV-220,", 0), 0u) << reply;
}

TEST_F(CommWindowTest, EachUsbUnitHasTheDeviceOfItsIndex) {
  StartSimulator("[link]\nkind = usb\npath = " + dir_ +
                 "/usb/a\n[engine]\nunit = 1\nmodel = ZRV-200\n[link]\nkind = usb\npath = " + dir_ +
                 "/usb/b\n[engine]\nunit = 2\nmodel = ZRV-220\n");
  TheSettings().CommDevice = 1;
  StartWindow();
  EXPECT_EQ(OpenLinkOfPort(2), 0);
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_NE(CommDeviceOf(1), CommDeviceOf(2));
  const ExtDevHandle first = CommDeviceOf(1);
  EXPECT_EQ(OpenLinkOfPort(1), 0);
  EXPECT_EQ(CommDeviceOf(1), first);  // an index keeps its device

  std::string reply;
  AddressPort(1, 1);
  EXPECT_EQ(Exchange("*IDN?\n", reply, 100), 0);
  EXPECT_EQ(reply.rfind("DI ZIDOZERI,ZRV-200,", 0), 0u) << reply;
  AddressPort(2, 2);
  EXPECT_EQ(Exchange("*IDN?\n", reply, 100), 0);
  EXPECT_EQ(reply.rfind("DI ZIDOZERI,ZRV-220,", 0), 0u) << reply;
}

// A port that cannot be opened gets no device, so that nothing waits on
// it; the reason stays with the port's name and host device for the
// user's message.
TEST_F(CommWindowTest, PortThatCannotBeOpenedGetsNoDeviceAndKeepsTheReason) {
  std::filesystem::create_directory(dir_ + "/folder");
  std::ofstream(dir_ + "/file") << "not a port\n";
  struct Case {
    std::string path;
    int error;
    const char* reason;
  } cases[] = {
      {dir_ + "/COM1", ENOENT, "it does not exist"},
      {dir_ + "/folder", EISDIR, "it is a folder, not a serial port"},
      {dir_ + "/file", ENOTTY, "it is not a serial port"},
  };
  StartWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("CALVEX_COM1", c.path.c_str(), 1);
    EXPECT_EQ(OpenLinkOfPort(1), 10);
    // A later unit of the shared line tries the port again, as it must.
    EXPECT_EQ(OpenLinkOfPort(2), 10);
    EXPECT_EQ(CommDeviceOf(1), nullptr);
    EXPECT_EQ(CommDeviceOf(2), nullptr);
    EXPECT_EQ(PortTable()[2].load(), -1);
    const std::optional<PortOpenFailure> failure = PortOpenFailureOf(2);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->port_name, "COM1:");
    EXPECT_EQ(failure->host_path, c.path);
    EXPECT_EQ(failure->error, c.error);
    EXPECT_EQ(PortOpenFailureText(*failure),
              "Serial port COM1 (" + c.path + ") cannot be opened: " + c.reason + ".");
  }

  // Once the line is there, it opens and the failure is forgotten.
  setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
  StartSimulator(SharedLine(dir_ + "/COM1"));
  EXPECT_EQ(OpenLinkOfPort(2), 0);
  EXPECT_NE(CommDeviceOf(2), nullptr);
  EXPECT_FALSE(PortOpenFailureOf(2).has_value());

  // A port of its own is named by its own number; a unit without a port
  // of its own opened nothing, so it has no failure to tell.
  EndCommThread();
  TheSettings().MultiplePorts = 0b0010;
  StartWindow();
  EXPECT_EQ(OpenLinkOfPort(2), 10);
  ASSERT_TRUE(PortOpenFailureOf(2).has_value());
  EXPECT_EQ(PortOpenFailureOf(2)->port_name, "COM2:");
  EXPECT_EQ(PortOpenFailureOf(2)->host_path, dir_ + "/COM2");
  EXPECT_EQ(OpenLinkOfPort(1), 10);
  EXPECT_FALSE(PortOpenFailureOf(1).has_value());
}

// The far end is a test pty, so the test sees every byte the window sends.
class CommWindowWireTest : public CommWindowTest {
 protected:
  void SetUp() override {
    CommWindowTest::SetUp();
    ASSERT_TRUE(pty_.Ok());
    setenv("CALVEX_COM1", pty_.SlaveName().c_str(), 1);
    peer_ =
        std::make_unique<calvex_test::AnsweringPeer>(pty_.Master(), [](const std::string& line) {
          if (line == "FIVE?\r\n") {
            return std::string("ABCDE\r\n");
          }
          if (line == "STATUS?\r\n") {
            return std::string("1;22.0\r\n");
          }
          return std::string();
        });
    StartWindow();
    ASSERT_EQ(OpenLinkOfPort(1), 0);
  }
  void TearDown() override {
    EndCommThread();
    peer_.reset();
    CommWindowTest::TearDown();
  }

  calvex_test::TestPty pty_;
  std::unique_ptr<calvex_test::AnsweringPeer> peer_;
};

TEST_F(CommWindowWireTest, LineFeedsAreRemovedAndTheFormatEndsTheLine) {
  std::string reply;
  EXPECT_EQ(Exchange("STATUS?\n", reply, 200), 0);
  EXPECT_EQ(reply, "1;22.0");
  EXPECT_EQ(SendText("BLOCK\n A\n"), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (peer_->Lines().size() < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const std::vector<std::string> lines = peer_->Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "STATUS?\r\n");
  EXPECT_EQ(lines[1], "BLOCK A\r\n");
}

TEST_F(CommWindowWireTest, ReplyOfTheMaximumLengthOrMoreIsDiscarded) {
  struct Case {
    int maximum;
    int result;
    const char* reply;
  };
  const Case cases[] = {{5, -5, ""}, {4, -5, ""}, {6, 0, "ABCDE"}};
  for (const Case& c : cases) {
    std::string reply = "old";
    EXPECT_EQ(Exchange("FIVE?\n", reply, c.maximum), c.maximum == 6 ? 0 : 10) << c.maximum;
    EXPECT_EQ(reply, c.reply) << c.maximum;
    EXPECT_EQ(TheCommRequest()->Result, c.result) << c.maximum;
  }
  // Nothing answers: -1 from the read, an empty reply.
  std::string reply = "old";
  EXPECT_EQ(SendText("QUIET?\n"), 0);
  EXPECT_EQ(ReadReply(reply, 100), -1);
  EXPECT_EQ(reply, "");
}

TEST_F(CommWindowWireTest, LinkAbortFlagRaisesTheTimeOutAndEndsTheWindow) {
  SetLinkAbortFlag(1);
  AddressPort(1, 3);
  std::string reply;
  EXPECT_EQ(SendText("STATUS?\n"), 0);
  EXPECT_EQ(ReadReply(reply, 200), 0);
  EXPECT_EQ(ThePollState().LinkTimeout, 1);
  EXPECT_EQ(Block(3).LinkRestarts, 1u);
  // The window closes itself; later requests find no window.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (CommWindowHandle() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(CommWindowHandle());
  EXPECT_EQ(SendText("STATUS?\n"), -4);
}

TEST_F(CommWindowWireTest, CountersTravelThroughTheWindow) {
  CountersOfUnit(4).TOut1 = 7;
  LinkCounterValues values;
  EXPECT_EQ(GetCounters(4, values), 0);
  EXPECT_EQ(values.TOut1, 7);
  values = LinkCounterValues{1, 2, 3, 9};
  EXPECT_EQ(SetCounters(4, values), 0);
  EXPECT_EQ(CountersOfUnit(4).TOut3, 3);
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 9);
  EXPECT_EQ(FetchLinkCounters(4), 0);
  EXPECT_EQ(Block(4).Timeouts2, 2u);
  EXPECT_EQ(TheDiagnosticTotals().TimeoutTotal, 9u);
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
}

TEST_F(CommWindowTest, SilentEngineIsRemovedWithItsPartnerAfterTwoFailedReads) {
  StartSimulator(SharedLine(dir_ + "/COM1"));
  StartWindow();
  // Blocks 1 and 2: the two-block engine on unit 2; block 3: unit 1.
  const struct {
    int block, unit, position, partner;
  } blocks[] = {{1, 2, kBlockA, 2}, {2, 2, kBlockB, 1}, {3, 1, kSingleBlock, 0}};
  for (const auto& b : blocks) {
    Block(b.block).Present = 1;
    Block(b.block).Unit = static_cast<std::uint8_t>(b.unit);
    Block(b.block).Position = static_cast<std::uint8_t>(b.position);
    Block(b.block).Partner = static_cast<std::uint8_t>(b.partner);
  }
  ThePollState().DiscoveryDone = true;
  ASSERT_EQ(OpenLinkOfPort(1), 0);
  AddressPort(1, 1, kBlockA);
  std::string reply;
  EXPECT_EQ(SendText("UNIT2\r"), 0);
  EXPECT_EQ(Exchange("BLOCKTEMP?\n", reply, 100), 0);
  SimulatorControl("silent 2 on");
  EXPECT_EQ(Exchange("BLOCKTEMP?\n", reply, 100), 10);
  EXPECT_EQ(Block(1).Present, 1);
  EXPECT_EQ(Exchange("BLOCKTEMP?\n", reply, 100), 10);
  EXPECT_EQ(Block(1).Present, 0);
  EXPECT_EQ(Block(2).Present, 0);
  EXPECT_EQ(Block(3).Present, 1);
  EXPECT_EQ(ThePollState().LinkTimeout, 1);
  std::ifstream marker(dir_ + "/drive/DATFILES/RECONFIG.TXT");
  std::string text;
  std::getline(marker, text);
  EXPECT_EQ(text, "RECONFIG");
  // From now on every counted read fails, even a good one.
  AddressPort(1, 3);
  EXPECT_EQ(SendText("UNIT1\r"), 0);
  EXPECT_EQ(Exchange("BLOCKTEMP?\n", reply, 100), 10);
}

// A reply that comes after its read has given up must never be taken for the
// answer to the next command: engine 1 is slowed past the read's wait, and
// then the line stalls for longer; each time the next question goes to engine
// 2 and must get engine 2's answer (engine-sim names the unit in the first
// field), and engine 1 answers for itself again once the fault ends.
TEST_F(CommWindowTest, LateReplyIsDroppedNeverGivenToTheNextExchange) {
  StartSimulator(SharedLine(dir_ + "/COM1") + "[engine]\nunit = 3\n");
  StartWindow();
  ASSERT_EQ(OpenLinkOfPort(1), 0);
  AddressPort(1);
  const auto status_of = [](int unit, std::string& reply) {
    EXPECT_EQ(SendText("UNIT" + std::to_string(unit) + "\r"), 0);
    EXPECT_EQ(SendText("STATUS?\n"), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return ReadReply(reply, 200);
  };
  // "1", "3", or "2A" for block A of the two-block engine.
  const auto unit_of = [](const std::string& reply) { return reply.substr(0, 1); };
  const struct {
    const char* fault;
    int slow_ms;
  } cases[] = {{"slowed past the wait", 800}, {"a stall of the line", 1800}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    SimulatorControl("slow 1 " + std::to_string(c.slow_ms));
    std::string reply;
    EXPECT_EQ(status_of(1, reply), -1);
    SimulatorControl("slow 1 0");
    for (const int unit : {3, 2}) {
      EXPECT_EQ(status_of(unit, reply), 0) << unit;
      EXPECT_EQ(unit_of(reply), std::to_string(unit));
    }
    EXPECT_EQ(status_of(1, reply), 0);
    EXPECT_EQ(unit_of(reply), "1");
  }
}

TEST_F(CommWindowTest, DebugButtonOpensTheCountsOverTheWindow) {
  StartWindow();
  const ui::WindowHandle window = CommWindowHandle();
  system_.Post(window, ui::msg::kCommand, static_cast<std::uint64_t>(kPlaceWindow),
               kPlaceShowButtons);
  ASSERT_TRUE(system_.WaitUntilIdle(window, std::chrono::seconds(5)));
  const ui::WindowHandle debug = system_.DialogItem(window, 1033);
  EXPECT_TRUE(system_.IsVisible(debug));
  CountersOfUnit(2).InUse = 1;
  CountersOfUnit(2).TOut3 = 4;
  system_.Post(window, ui::msg::kCommand, ui::MakeCommand(1033), 0);
  ASSERT_TRUE(system_.WaitUntilIdle(window, std::chrono::seconds(5)));
  const ui::WindowHandle counts = system_.FindWindow("", "Diagnostic Status Block #2");
  ASSERT_TRUE(counts);
  // Requests are still served while the counts are open.
  EXPECT_EQ(Send(kGetCounters, 0), 0);
  EXPECT_EQ(system_.IsEnabled(window), false);
}

}  // namespace
}  // namespace calvex
