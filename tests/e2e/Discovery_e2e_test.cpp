// calvex's start-up against engine-sim running as a process on ptys: the
// configuration file is read and the engines are discovered exactly as
// calvex does it (the start-up phases of the entry procedure, on this
// thread as the GUI thread, with the communications thread of the link);
// then what the rest of the front end does with the blocks found. The
// simulator's control socket injects the faults. Everything runs in real
// time; every wait is bounded by the link's own time-outs.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frontend/app/Startup.h"
#include "frontend/link/CommandFunctions.h"
#include "frontend/link/Discovery.h"
#include "frontend/link/ProgramDownload.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/PollState.h"
#include "frontend/status/StatusPoll.h"
#include "platform/paths/DrivePaths.h"
#include "platform/ui/WindowSystem.h"
#include "tests/e2e/EngineSimProcess.h"
#include "tests/e2e/InstallationTest.h"

namespace calvex {
namespace {

namespace ui = platform::ui;

std::string Engine(int unit, const std::string& more = "") {
  return "[engine]\nunit = " + std::to_string(unit) + "\n" + more;
}

class DiscoveryE2E : public e2e::InstallationTest {
 protected:
  // Starts engine-sim on the links and engines of the text (the control
  // socket is added here).
  void StartSim(const std::string& links, int link_count) {
    const std::string config = "[simulator]\ncontrol = " + dir_ + "/control.sock\n" + links;
    ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, link_count,
                           dir_ + "/control.sock"))
        << sim_.Error();
  }

  std::string SharedLine(e2e::Wire wire = e2e::Wire::kNoTime) const {
    return "[link]\nkind = multidrop\npath = " + dir_ + "/COM1\n" +
           (wire == e2e::Wire::kNoTime ? e2e::kNoWireTime : "");
  }

  void Control(const std::string& command) {
    const std::string answer = sim_.Control(command);
    ASSERT_EQ(answer.rfind("OK", 0), 0u) << command << ": " << answer;
  }

  // Writes calvex.ini and runs the start-up up to the end of discovery, as
  // calvex does. Returns discovery's result.
  int StartCalvex(const std::string& ini) {
    std::ofstream(drive_ + "/calvex.ini") << "UseDebugPaths 1\n" << ini;
    platform::paths::SetCurrentDirectory("C:\\");
    bool failed = false;
    PrepareStartUp(kShowHidden, failed);
    EXPECT_FALSE(failed);
    return StartLinkAndDiscover();
  }

  static std::string Label(int block) { return std::string(FieldView(Block(block).Label)); }

  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
  ScopedMessageCapture messages_;
};

TEST_F(DiscoveryE2E, SharedLineWithFourBaysAndATwoBlockEngine) {
  // Discovery on the wire's real time.
  StartSim(SharedLine(e2e::Wire::kPaced) +
               Engine(1, "type = 10\nvessels = Plate, Tubes\nvolume = 50\n") +
               Engine(2, "blocks = 2\ntype = 105\nlidtype = 1\nposition = B\n") +
               Engine(3, "type = 27\nlid = none\nvessels = Thin\nminvol = 5\nmaxvol = 80\n") +
               Engine(4, "type = 16\nvessels = Thin, Thick\nvolume = 100\nmaxvol = 200\n"),
           1);
  EXPECT_EQ(StartCalvex("Block 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\n"), 0);

  struct Expected {
    int block;
    int unit;
    int position;
    int partner;
    const char* label;
    int wells;
    int lid;
    int bonnet;
    std::uint32_t vessels;
    int volume;
    int min;
    int max;
  } expected[] = {
      {1, 1, 0, 0, "1-48", 48, 1, 0, 3, 50, 10, 100},
      {2, 2, 1, 3, "2A-48A", 48, 1, 1, 3, 50, 10, 100},
      {3, 2, 2, 2, "2B-48A", 48, 1, 1, 3, 50, 10, 100},
      {4, 3, 0, 0, "3-96", 48, 0, 0, 4, 50, 5, 80},
      {5, 4, 0, 0, "4-60", 30, 1, 0, 12, 100, 10, 200},
  };
  for (const Expected& e : expected) {
    const BlockInfo& info = Block(e.block);
    SCOPED_TRACE(e.block);
    EXPECT_EQ(info.Present, 1);
    EXPECT_EQ(info.Unit, e.unit);
    EXPECT_EQ(info.Position, e.position);
    EXPECT_EQ(info.Partner, e.partner);
    EXPECT_EQ(Label(e.block), e.label);
    EXPECT_EQ(info.WellCount, e.wells);
    EXPECT_EQ(info.LidPresent, e.lid);
    EXPECT_EQ(info.BonnetType, e.bonnet);
    EXPECT_EQ(info.VesselTypes, e.vessels);
    EXPECT_EQ(info.ReactionVolume, e.volume);
    EXPECT_EQ(info.VolumeMin, e.min);
    EXPECT_EQ(info.VolumeMax, e.max);
  }
  EXPECT_EQ(Block(6).Present, 0);
  EXPECT_EQ(TheDiscoveryState().BlocksFound, 5);
  EXPECT_EQ(TheDiscoveryState().EnginesCounted, 4);
  EXPECT_FALSE(TheDiscoveryState().PowerFailure);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_TRUE(ThePollState().DiscoveryDone);
  EXPECT_EQ(sim_.State("2")["testmode"], "8001");
  EXPECT_TRUE(messages_.Messages().empty());
}

TEST_F(DiscoveryE2E, OnlyFittedBaysAreProbedAndNumbersFollowTheBays) {
  StartSim(SharedLine() + Engine(1) + Engine(2) + Engine(3, "type = 27\n"), 1);
  StartCalvex("Block 1 1\nBlock 2 0\nBlock 3 1\n");
  EXPECT_EQ(Block(1).Present, 1);
  EXPECT_EQ(Block(1).Unit, 1);
  EXPECT_EQ(Block(2).Present, 0);
  EXPECT_EQ(Block(3).Present, 1);
  EXPECT_EQ(Block(3).Unit, 3);
  EXPECT_EQ(Label(3), "3-96");
  EXPECT_EQ(sim_.State("2")["testmode"], "0");  // bay 2 was never spoken to
  EXPECT_EQ(sim_.State("3")["testmode"], "8001");
}

TEST_F(DiscoveryE2E, MultiplePortsGiveEachUnitItsPort) {
  StartSim("[link]\nkind = port\npath = " + dir_ + "/COM1\n" + e2e::kNoWireTime +
               Engine(1, "type = 10\n") + "[link]\nkind = port\npath = " + dir_ + "/COM2\n" +
               e2e::kNoWireTime +
               Engine(2, "blocks = 2\ntype = 7\n"),
           2);
  EXPECT_EQ(StartCalvex("MultiplePorts 3\nBlock 1 1\nBlock 2 1\n"), 0);
  EXPECT_EQ(Label(1), "1-48");
  EXPECT_EQ(Label(2), "2A-30");
  EXPECT_EQ(Label(3), "2B-48");
  EXPECT_EQ(Block(3).WellCount, 48);
  EXPECT_EQ(Block(2).WellCount, 30);
  EXPECT_EQ(TheDiscoveryState().BlocksFound, 3);
}

TEST_F(DiscoveryE2E, UsbEngineAtPositionBFoundFirstIsLabelledBayTwo) {
  std::filesystem::create_directories(dir_ + "/usb");
  StartSim("[link]\nkind = usb\npath = " + dir_ + "/usb/dev0\n" + e2e::kNoWireTime +
               Engine(1, "type = 10\nposition = B\n") + "[link]\nkind = usb\n" +
               e2e::kNoWireTime + "path = " + dir_ +
               "/usb/dev1\n" + Engine(2, "type = 17\nposition = A\n"),
           2);
  EXPECT_EQ(StartCalvex("CommDevice 1\nBlock 1 1\nBlock 2 1\n"), 0);
  EXPECT_EQ(Block(1).Unit, 1);
  EXPECT_EQ(Label(1), "2-48");
  EXPECT_EQ(Block(2).Unit, 2);
  EXPECT_EQ(Label(2), "1-384");
  EXPECT_EQ(Block(2).WellCount, 384);
}

TEST_F(DiscoveryE2E, NoBlockLineRunsWithoutCycler) {
  StartSim(SharedLine() + Engine(1), 1);
  EXPECT_EQ(StartCalvex("PowerRecovery 1\n"), 0);
  EXPECT_EQ(TheSettings().NoCycler, 1);
  EXPECT_EQ(TheDiscoveryState().BlocksFound, 0);
  EXPECT_EQ(CountPresentBlocks(), 0);
  EXPECT_EQ(sim_.State("1")["testmode"], "0");
  // Every request now fails at once.
  int value = -1;
  EXPECT_NE(ReadStatusRegister(1, value), 0);
  EXPECT_EQ(value, 0);
}

TEST_F(DiscoveryE2E, SilentFittedBayIsSkippedAndNumbersGoOn) {
  StartSim(SharedLine() + Engine(1) + Engine(2) + Engine(3), 1);
  Control("silent 2 on");
  EXPECT_EQ(StartCalvex("Block 1 1\nBlock 2 1\nBlock 3 1\n"), 0);
  EXPECT_EQ(Block(1).Present, 1);
  EXPECT_EQ(Block(2).Present, 0);
  EXPECT_EQ(Block(3).Present, 1);
  EXPECT_EQ(Block(3).Unit, 3);
  EXPECT_EQ(TheDiscoveryState().EnginesCounted, 2);
  EXPECT_TRUE(messages_.Messages().empty());  // skipped without a message
}

// No engine-sim here: COM1 names nothing on the host. Discovery tells the
// port once, with its host path, instead of probing every bay on it.
TEST_F(DiscoveryE2E, UnopenablePortIsToldOnceAndItsBaysAreSkippedAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  StartCalvex("Block 1 1\nBlock 2 1\nBlock 3 1\nBlock 4 1\n");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The probe of one bay that answers nothing alone takes several seconds.
  EXPECT_LT(elapsed, std::chrono::seconds(3));
  ASSERT_EQ(messages_.Messages().size(), 1u);
  EXPECT_EQ(messages_.Messages()[0].text,
            "Serial port COM1 (" + dir_ + "/COM1) cannot be opened: it does not exist.");
  EXPECT_EQ(TheSettings().NoCycler, 1);
  // The main status window's check of the bays does not repeat it per bay.
  messages_.Clear();
  EXPECT_TRUE(CheckBays(BayReport::kNotFound));
  EXPECT_TRUE(messages_.Messages().empty()) << messages_.LastText();
}

TEST_F(DiscoveryE2E, EngineFallingSilentIsRemovedWithItsPartner) {
  StartSim(SharedLine() + Engine(1, "blocks = 2\ntype = 5\n") + Engine(2), 1);
  StartCalvex("Block 1 1\nBlock 2 1\n");
  ASSERT_EQ(Block(1).Present, 1);
  ASSERT_EQ(Block(2).Present, 1);
  ASSERT_EQ(Block(3).Present, 1);
  Control("silent 1 on");

  int value = 0;
  EXPECT_EQ(ReadStatusRegister(1, value), kExchangeFailed);
  EXPECT_EQ(Block(1).Present, 1);  // one failed read is not enough
  EXPECT_EQ(ReadStatusRegister(1, value), kExchangeFailed);
  EXPECT_EQ(Block(1).Present, 0);
  EXPECT_EQ(Block(2).Present, 0);
  EXPECT_EQ(Block(3).Present, 1);
  EXPECT_EQ(ThePollState().LinkTimeout, 1);
  std::ifstream reconfig(drive_ + "/DATFILES/RECONFIG.TXT");
  std::stringstream content;
  content << reconfig.rdbuf();
  EXPECT_EQ(content.str(), "RECONFIG");
}

// A program file in the program root, as the editors write it.
void WriteProgram(const std::string& path) {
  std::ofstream(path) << "METHOD BLOCK\r\nLID OFF;\r\nTEMP 95.0, 600;\r\nTEMP 4.0, 0;\r\nEND\r\n";
}

TEST_F(DiscoveryE2E, ProgramRunOnBlockBOfATwoBlockEngineAndCancelled) {
  // A run on the wire's real time.
  StartSim(SharedLine(e2e::Wire::kPaced) + Engine(1, "blocks = 2\ntype = 105\n"), 1);
  StartCalvex("Block 1 1\n");
  ASSERT_EQ(Block(2).Position, kBlockB);
  WriteProgram(drive_ + "/MAIN/DEMO.PRG");
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));

  EXPECT_EQ(StartProgramRun("DEMO.PRG", 2), 0);
  std::map<std::string, std::string> state = sim_.State("1");
  EXPECT_EQ(state["programs"], "DEMO");
  EXPECT_EQ(state["B.register"], "96");
  EXPECT_EQ(state["B.program"], "DEMO");
  EXPECT_EQ(state["A.register"], "0");
  int value = 0;
  EXPECT_EQ(ReadStatusRegister(2, value), 0);
  EXPECT_EQ(value, 96);

  EXPECT_EQ(CancelBlock(2, LinkLock::kTake), 0);
  state = sim_.State("1");
  EXPECT_EQ(state["B.register"], "0");
  EXPECT_EQ(state["A.register"], "0");
}

TEST_F(DiscoveryE2E, RunInProgressAtStartUpIsFoundAndItsBlockFileRead) {
  StartSim(SharedLine() + Engine(1) + Engine(2), 1);
  // The first session starts a run on block 2 and saves its block file, as
  // a run start does; then the front end goes away.
  StartCalvex("Block 1 1\nBlock 2 1\n");
  WriteProgram(drive_ + "/MAIN/PCR1.PRG");
  ASSERT_TRUE(platform::paths::SetCurrentDirectory("C:\\MAIN"));
  ASSERT_EQ(StartProgramRun("PCR1.PRG", 2), 0);
  CopyToField(Block(2).ProgramName, "PCR1.PRG");
  CopyToField(Block(2).UserName, "ANNA");
  ASSERT_EQ(SaveBlockFile(2), 0);
  ShutDown();

  // The next start finds it running.
  StartCalvex("Block 1 1\nBlock 2 1\nPowerRecovery 1\n");
  EXPECT_EQ(FieldView(Block(2).ProgramName), "PCR1.PRG");
  EXPECT_EQ(FieldView(Block(2).UserName), "ANNA");
  EXPECT_EQ(FieldView(Block(1).UserName), "GUEST");
  EXPECT_TRUE(TheDiscoveryState().PowerFailure);
  EXPECT_EQ(platform::paths::CurrentDirectory(), "C:\\MAIN");
  EXPECT_EQ(sim_.State("2")["A.register"], "96");  // the run went on meanwhile
}

// The tool itself, as the demo runs it: the demonstration configuration of
// engine-sim with the sample calvex.ini.
TEST_F(DiscoveryE2E, CalvexDiscoverPrintsTheDemoBays) {
  const std::string config = DemoConfig(CALVEX_DEMO_CFG, e2e::Wire::kNoTime);
  ASSERT_TRUE(sim_.Start(CALVEX_ENGINE_SIM, dir_ + "/sim.cfg", config, 1, dir_ + "/control.sock"))
      << sim_.Error();
  std::filesystem::copy_file(CALVEX_SAMPLE_INI, drive_ + "/calvex.ini");

  const std::string output_path = dir_ + "/out.txt";
  const std::string command = "cd " + drive_ + " && " + CALVEX_DISCOVER + " > " + output_path;
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream output(output_path);
  std::stringstream printed;
  printed << output.rdbuf();
  const std::string table = printed.str();
  for (const char* label : {" 1-48 ", " 2-96 ", " 3A-48 ", " 3B-48 ", " 4-60 "}) {
    EXPECT_NE(table.find(label), std::string::npos) << label << "\n" << table;
  }
  EXPECT_NE(table.find("blocks found 5, engines 4"), std::string::npos) << table;
}

}  // namespace
}  // namespace calvex
