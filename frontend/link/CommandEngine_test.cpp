// The command functions over the real link against engine-sim: block
// selection on a shared line with a two-block engine, queries and their
// parsing, the download and run of a program file on block B and its
// cancel, and a program with a syntax error that never reaches the engine.
// Engine-sim runs in real time, so these tests use the steady clock; every
// wait is bounded by the link's own time-outs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "frontend/link/BlockSelection.h"
#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/DirectSerial.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/link/LinkReset.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/link/ReplyParsing.h"
#include "frontend/link/SyntaxCheck.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/WindowSystem.h"
#include "simulator/Simulator.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// A program in the engine's text format with CRLF line ends. The download test writes it as
// PCR1.PRG and expects the engine to store it as PCR1. HOTLID? later reads back the TEMP 100.0 and
// MIN 30.0 of its LID line as "CONSTANT,100.0,30.0".
const char kProgram[] =
    "METHOD BLOCK\r\n"
    "LID CONSTANT;TEMP 100.0;MIN 30.0;LIDFORCE 3;LIDANGLE 90;\r\n"
    "TEMP 95.0, 120;\r\n"
    "TEMP 94.0, 15;EXT 2;\r\n"
    "GRAD 55, 65, 30;\r\n"
    "GOTO 2, 29;\r\n"
    "TEMP 4.0, 0;\r\n"
    "END\r\n";

// Engine 1 with one block, engine 2 with blocks A and B, on one line.
// The line's port lies in the drive's temporary folder, beside the drive.
class CommandEngineTest : public testing::FreshStateTest<ResetLinkFloor> {
 protected:
  // The steps run in this order: the port path goes into the environment, then the current
  // directory is set and the request is allocated. The simulator then starts on dir_/COM1, and
  // only after that do the comm thread and the links of ports 1 and 2 come up. So the ports open
  // against a line that is already live.
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    setenv("CALVEX_COM1", (dir_ + "/COM1").c_str(), 1);
    platform::paths::SetCurrentDirectory("C:\\MAIN");
    TheLinkAddress() = LinkAddress{1, 0, 0};
    ASSERT_NE(AllocateCommRequest(), nullptr);

    SimConfig config;
    std::string message;
    ASSERT_TRUE(
        SimConfig::Parse("[simulator]\nspeed = 50\n[link]\nkind = multidrop\npath = " + dir_ +
                             "/COM1\n[engine]\nunit = 1\ntype = 27\n"
                             "[engine]\nunit = 2\nblocks = 2\ntype = 5\nlid = open\n",
                         &config, &message))
        << message;
    simulator_ = std::make_unique<Simulator>(config);
    ASSERT_TRUE(simulator_->Start(&message)) << message;
    ASSERT_TRUE(StartCommThread());
    ASSERT_EQ(OpenLinkOfPort(1), 0);
    ASSERT_EQ(OpenLinkOfPort(2), 0);

    // Each row is {block, unit, position}. Block 1 is unit 1 at position 0, and blocks 2 and 3 are
    // unit 2 at positions 1 and 2. The tests expect selecting block 3 to give "B" and block 2 to
    // give "A".
    const int blocks[][3] = {{1, 1, 0}, {2, 2, 1}, {3, 2, 2}};
    for (const auto& b : blocks) {
      BlockInfo& info = Block(b[0]);
      info.Present = 1;
      info.Unit = static_cast<std::uint8_t>(b[1]);
      info.Position = static_cast<std::uint8_t>(b[2]);
    }
  }

  void TearDown() override {
    // The comm thread ends before the request is freed and before the simulator stops. simulator_
    // may be null when SetUp failed before creating it.
    EndCommThread();
    FreeCommRequest();
    if (simulator_) {
      simulator_->Stop();
    }
  }

  // The simulator's state of an engine, key by key.
  std::map<std::string, std::string> EngineState(const std::string& engine) {
    // The simulator's lock is held while its control command runs. Each "key=value" line is split
    // at its first '=', so "B.program=PCR1" gives state["B.program"] == "PCR1". Lines without '='
    // are skipped, and a missing key later reads as "" through operator[].
    auto lock = simulator_->Lock();
    std::istringstream lines(simulator_->Control().Execute("state " + engine));
    std::map<std::string, std::string> state;
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) {
        state[line.substr(0, equals)] = line.substr(equals + 1);
      }
    }
    return state;
  }

  void WriteProgram(const std::string& name, const std::string& text) {
    // Binary mode writes the CRLF line ends unchanged. The folder drive/MAIN is the one the drive
    // maps to C:\MAIN, the current directory set in SetUp.
    std::ofstream(dir_ + "/drive/MAIN/" + name, std::ios::binary) << text;
  }

  platform::paths::ScopedTempDrive drive_{"command", {"C:\\DATFILES", "C:\\MAIN"}};
  // Members are initialised in declaration order, so drive_ must come before dir_, which reads its
  // folder. Likewise system_ must come before system_scope_.
  const std::string dir_{drive_.Folder()};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  std::unique_ptr<Simulator> simulator_;
};

TEST_F(CommandEngineTest, SelectsTheBlocksOfATwoBlockEngine) {
  std::string reply;
  EXPECT_EQ(SelectBlock(3), 0);
  EXPECT_EQ(Exchange("BLOCK?\n", reply, 50), 0);
  EXPECT_EQ(reply, "B");
  EXPECT_EQ(SelectBlock(2), 0);
  EXPECT_EQ(Exchange("BLOCK?\n", reply, 50), 0);
  EXPECT_EQ(reply, "A");
  // Selecting block 1 moves the line to engine 1. The final check shows that engine 2 keeps block
  // A as it was selected last.
  EXPECT_EQ(SelectBlock(1), 0);
  EXPECT_EQ(Exchange("*IDN?\n", reply, 100), 0);
  EXPECT_EQ(reply.rfind("DI ZIDOZERI,", 0), 0u) << reply;
  EXPECT_EQ(EngineState("2")["selected"], "A");
}

TEST_F(CommandEngineTest, QueriesAndTheirParsing) {
  // The type codes and lid states are those of the two engine sections in the config.
  EXPECT_EQ(ReadTypeCode(1), 27);
  EXPECT_EQ(ReadTypeCode(3), 5);
  int state = -1;
  EXPECT_EQ(ReadLidState(1, state), 0);
  EXPECT_EQ(state, kLidClosed);
  EXPECT_EQ(ReadLidState(3, state), 0);
  EXPECT_EQ(state, kLidOpen);
  double temperature = 0.0;
  EXPECT_EQ(ReadBlockTemperature(2, temperature), 0);
  EXPECT_GT(temperature, 15.0);
  EXPECT_LT(temperature, 30.0);
  int volume = 0;
  EXPECT_EQ(ReadVolume(1, volume), 0);
  EXPECT_EQ(volume, 50);
  int status_register = -1;
  EXPECT_EQ(ReadStatusRegister(3, status_register), 0);
  EXPECT_EQ(status_register, 0);
  // The lock each query took has been freed again.
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
}

TEST_F(CommandEngineTest, DownloadsAndRunsOnBlockBThenCancels) {
  WriteProgram("PCR1.PRG", kProgram);
  EXPECT_EQ(StartProgramRun("PCR1.PRG", 3), 0);
  auto engine = EngineState("2");
  EXPECT_EQ(engine["programs"], "PCR1");
  EXPECT_EQ(engine["B.program"], "PCR1");
  // Only block B's register is set; block A stays at 0.
  EXPECT_EQ(engine["B.register"], "96");
  EXPECT_EQ(engine["A.register"], "0");
  EXPECT_EQ(Block(3).ProgramRun, 1);
  EXPECT_EQ(Block(3).LidOn, 1);
  std::string reply;
  EXPECT_EQ(SelectBlock(3), 0);
  EXPECT_EQ(Exchange("HOTLID?\n", reply, 50), 0);
  EXPECT_EQ(reply, "CONSTANT,100.0,30.0");
  EXPECT_EQ(Exchange("LIDFORCE?\n", reply, 50), 0);
  EXPECT_EQ(reply, "0.5");

  // kTake makes the cancel take the link lock itself, and the last check shows it freed the lock
  // again.
  EXPECT_EQ(CancelBlock(3, LinkLock::kTake), 0);
  engine = EngineState("2");
  EXPECT_EQ(engine["B.register"], "0");
  EXPECT_EQ(ThePollState().LinkOwner, kLinkFree);
}

TEST_F(CommandEngineTest, ASyntaxErrorSendsNothing) {
  // TMEP is misspelled, so the syntax check stops the run. Engine 1 then shows no stored programs,
  // no refused command and an idle register.
  WriteProgram("BAD.PRG", "METHOD BLOCK\r\nLID OFF;\r\nTMEP 95.0, 10;\r\nEND\r\n");
  ScopedMessageCapture capture;
  EXPECT_EQ(StartProgramRun("BAD.PRG", 1), kSyntaxError);
  EXPECT_EQ(capture.LastText(), "  Syntax Error !!!\n Illegal command = \"TMEP 95.0, 10;\"");
  auto engine = EngineState("1");
  EXPECT_EQ(engine["programs"], "");
  EXPECT_EQ(engine["refused"], "");
  EXPECT_EQ(engine["A.register"], "0");
}

}  // namespace
}  // namespace calvex
