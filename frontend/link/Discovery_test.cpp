// Engine discovery: the reading of identification, type code and vessel
// replies, the label and well table, the bay rule; and the walk itself
// against the wire recorder, where the replies can be made to do what an
// engine-sim engine never does (answers that never agree, a block count
// that fails, an engine of two blocks found as block 8).

#include "frontend/link/Discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/link/CommRequest.h"
#include "frontend/link/LinkServices.h"
#include "frontend/link/LinkTestFixture_test.h"
#include "frontend/link/PortOpenFailure.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/state/BayCheck.h"
#include "frontend/state/BlockFile.h"
#include "platform/paths/DrivePaths.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

TEST(DiscoveryReplies, EnginePositionIsTheLetterOfTheThirdField) {
  struct Case {
    const char* reply;
    int position;
  } cases[] = {
      {"DI ZIDOZERI,ZRV-200,A-20101,3.2K", 1},
      {"DI ZIDOZERI,ZRV-200,B-20102,3.2K", 2},
      {"DI ZIDOZERI,ZRV-220,C-20103,3.2K", 3},
      {"DI ZIDOZERI,ZRV-200,D-20104,3.2K", 4},
      {"DI ZIDOZERI,ZRV-200,E-1,3.2K", 0},
      {"DI ZIDOZERI,ZRV-200,a-1,3.2K", 0},  // lower case is no position
      {"DI ZIDOZERI,ZRV-200,", 0},          // an empty third field
      {"DI ZIDOZERI,ZRV-200,B", 2},         // no fourth field needed
      {"DI ZIDOZERI,ZRV-200", 0},           // fewer than two ","
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnginePosition(c.reply), c.position) << c.reply;
  }
}

TEST(DiscoveryReplies, BayRuleOfUsbUnitsAndSerialLinks) {
  struct Case {
    int unit;
    int position;
    bool usb;
    int bay;
  } cases[] = {
      {1, 2, true, 2},  // engine B found as the first device
      {2, 1, true, 1},  // engine A found as the second device
      {1, 1, true, 1},  // both odd
      {2, 2, true, 2},  // both even
      {3, 0, true, 4},  // no position counts as even
      {4, 0, true, 4},  {8, 3, true, 7},
      {7, 4, true, 8},  {1, 2, false, 1},  // a serial link always shows the unit
      {5, 0, false, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BayNumber(c.unit, c.position, c.usb), c.bay)
        << "unit " << c.unit << " position " << c.position << " usb " << c.usb;
  }
}

TEST(DiscoveryReplies, LabelsAndWellsOfEveryTypeCode) {
  // current wells 7 show which codes leave the count alone.
  struct Case {
    int code;
    int position;
    const char* label;
    int wells;
  } cases[] = {
      {5, 1, "1A-48", 48},
      {5, 2, "1B-48", 48},
      {105, 1, "1A-48A", 48},
      {105, 2, "1B-48A", 48},
      {7, 1, "1A-30", 30},
      {7, 2, "1B-48", 48},
      {107, 2, "1B-48A", 48},
      {8, 1, "1A-16", 16},
      {108, 2, "1B-16A", 16},
      {13, 1, "1A-48", 48},
      {13, 2, "1B-30", 30},
      {113, 1, "1A-48A", 48},
      {15, 1, "1A-30", 30},
      {115, 2, "1B-30A", 30},
      {10, 0, "1-48", 48},
      {110, 0, "1-48A", 48},
      {16, 0, "1-60", 30},
      {116, 0, "1-60A", 30},
      {17, 0, "1-384", 384},
      {117, 0, "1-384A", 384},
      {18, 0, "1-FLAT", 0},
      {118, 0, "1-FLATA", 0},
      {22, 0, "1-DUMMY", 7},
      {122, 0, "1-DUMMYA", 7},
      {24, 0, "1-96T", 48},
      {124, 0, "1-96T", 48},
      {27, 0, "1-96", 48},
      {127, 0, "1-96A", 48},
      {28, 0, "1-192", 192},
      {128, 0, "1-192A", 192},
      {31, 0, "1-TEST", 7},
      {131, 0, "1-TESTA", 7},
      {255, 0, "1-Unknown", 7},
      {0, 0, "1-Invalid", 7},
      {99, 0, "1-Invalid", 7},
      {200, 0, "1-InvalidA", 7},
      {254, 0, "1-InvalidA", 7},
      {-3, 0, "1-Invalid", 7},
      {256, 0, "1-Invalid", 7},
      // A single-block code on a two-block engine: block A takes the row,
      // block B is its bay alone.
      {27, 1, "1-96", 48},
      {27, 2, "1", 7},
      {127, 2, "1A", 7},
      {124, 2, "1", 7},
      {5, 0, "1A-48", 48},  // a two-block code on one block
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockLabel(1, c.code, c.position), c.label) << c.code << "/" << c.position;
    EXPECT_EQ(BlockWellCount(c.code, c.position, 7), c.wells) << c.code << "/" << c.position;
  }
  EXPECT_EQ(BlockLabel(8, 105, 2), "8B-48A");
  // The longest labels fit the block table's field.
  EXPECT_LT(BlockLabel(8, 200, 0).size(), kLabelSize);
  EXPECT_LT(BlockLabel(8, 255, 0).size(), kLabelSize);
}

TEST(DiscoveryReplies, VesselMaskOfTheNamesListed) {
  struct Case {
    const char* reply;
    std::uint32_t mask;
  } cases[] = {
      {"2,\"Plate\",\"Tubes\"", 3},
      {"3,\"Plate\",\"Tubes\",\"Thin\"", 7},
      {"8,\"Plate\",\"Tubes\",\"Thin\",\"Thick\",\"Singl\",\"Doubl\",\"Mass\",\"384-A\"", 255},
      {"2,Thin,Thick", 12},           // quotes are not needed
      {"1,\"Plate\",\"Tubes\"", 1},   // names past the count are not read
      {"3,\"Mass\"", 64},             // fewer names than counted
      {"2,\"Plate\",\"Single\"", 1},  // a name is matched whole
      {"2,\"plate\",\"Tubes\"", 2},   // and with its case
      {"0,\"Plate\"", 0},             // counts outside 1 to 15
      {"16,\"Plate\"", 0},
      {"-1,\"Plate\"", 0},
      {"x,\"Plate\"", 0},
      {"", 0},
      {"15,\"Plate\",\"Plate\"", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VesselMaskFromReply(c.reply), c.mask) << c.reply;
  }
}

// ---- The walk, against the recorder ----

constexpr const char* kIdn = "DI ZIDOZERI,ZRV-200,A-20101,3.2K";

class DiscoveryWalk : public testing::LinkTest<> {
 protected:
  DiscoveryWalk() {
    EXPECT_TRUE(drive_.Valid());
    ChooseFolders(TheSettings());
    AllocateCommRequest();
    TheSettings().PowerRecovery = 0;
  }
  ~DiscoveryWalk() override { FreeCommRequest(); }

  // One engine on bay 1 that answers every query of the discovery.
  void AnswerAsEngine(const std::string& count, const std::string& type) {
    TheSettings().BlockFitted[1] = 1;
    wire_.Reply("BLOCKTEMP?\n", {"22.0"});
    wire_.Reply("*IDN?\n", {kIdn});
    wire_.Reply("BLOCKCOUNT?\n", {count});
    wire_.Reply("ALPHAID?\n", {type});
    wire_.Reply("LID?\n", {"CLOSED"});
    wire_.Reply("LIDTYPE?\n", {"1"});
    wire_.Reply("VESSELS?\n", {"2,\"Plate\",\"Tubes\""});
    wire_.Reply("Volume?\n", {"50"});
    wire_.Reply("MINVOL?\n", {"10"});
    wire_.Reply("MAXVOL?\n", {"100"});
    wire_.Reply("BSR?\n", {"0"});
  }

  int Count(const std::string& text) const {
    const std::vector<std::string> texts = wire_.Texts();
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
  }

  platform::paths::ScopedTempDrive drive_{"discovery", {"C:\\DATFILES"}};
};

TEST_F(DiscoveryWalk, TwoBlockEngineFillsBothBlocksAndTheRest) {
  AnswerAsEngine("2", "105");
  EXPECT_EQ(Discovery(), 0);

  const std::vector<std::string> texts = wire_.Texts();
  ASSERT_GE(texts.size(), 9u);
  const std::vector<std::string> probe(texts.begin(), texts.begin() + 9);
  EXPECT_EQ(probe, (std::vector<std::string>{"UNIT1\r", "BLOCKTEMP?\n", "BLOCKTEMP?\n",
                                             "TESTMODE 8001\n", "BLOCKTEMP?\n", "BLOCKTEMP?\n",
                                             "*IDN?\n", "*IDN?\n", "BLOCKTEMP?\n"}));
  EXPECT_EQ(TheCommRequest()->Probing, 0);

  const BlockInfo& a = Block(1);
  const BlockInfo& b = Block(2);
  EXPECT_EQ(a.Present, 1);
  EXPECT_EQ(b.Present, 1);
  EXPECT_EQ(a.Unit, 1);
  EXPECT_EQ(b.Unit, 1);
  EXPECT_EQ(a.Position, kBlockA);
  EXPECT_EQ(b.Position, kBlockB);
  EXPECT_EQ(a.Partner, 2);
  EXPECT_EQ(b.Partner, 1);
  EXPECT_EQ(a.AlphaId, 105);
  EXPECT_EQ(FieldView(a.Label), "1A-48A");
  EXPECT_EQ(FieldView(b.Label), "1B-48A");
  EXPECT_EQ(b.WellCount, 48);
  EXPECT_EQ(b.LidPresent, 1);
  EXPECT_EQ(b.BonnetType, 1);
  EXPECT_EQ(b.VesselTypes, 3u);
  EXPECT_EQ(b.ReactionVolume, 50);
  EXPECT_EQ(b.VolumeMin, 10);
  EXPECT_EQ(b.VolumeMax, 100);
  EXPECT_EQ(Block(3).Present, 0);
  EXPECT_EQ(TheSettings().BlockType[1], 1);
  EXPECT_EQ(TheSettings().BlockType[2], 2);

  const DiscoveryState& state = TheDiscoveryState();
  EXPECT_EQ(state.BlocksFound, 2);
  EXPECT_EQ(state.EnginesCounted, 1);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
  EXPECT_EQ(TheSettings().NoCycler, 0);
  EXPECT_TRUE(ThePollState().DiscoveryDone);
  // Block B is chosen again for each round over the blocks: lid, vessels,
  // volumes.
  EXPECT_EQ(Count("BLOCK B\n"), 3);
}

// Three fitted bays: bays 1 and 2 share a port that cannot be opened, bay
// 3 has no port of its own on the link (its open fails without a cause).
TEST_F(DiscoveryWalk, PortThatCannotBeOpenedIsToldOnceAndItsBaysAreNotProbed) {
  AnswerAsEngine("1", "10");
  TheSettings().BlockFitted[2] = 1;
  TheSettings().BlockFitted[3] = 1;
  wire_.FailOpens(true);
  const PortOpenFailure failure{"COM1:", "/dev/ttyS0", ENOENT};
  RecordPortOpenFailure(1, failure);
  RecordPortOpenFailure(2, failure);
  ScopedMessageCapture capture;
  Discovery();
  ClearPortOpenFailure(1);
  ClearPortOpenFailure(2);

  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text,
            "Serial port COM1 (/dev/ttyS0) cannot be opened: it does not exist.");
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_EQ(ThePollState().UnopenedBays, (1u << 1) | (1u << 2));
  EXPECT_EQ(TheSettings().NoCycler, 1);

  // The bays of the port told about are not reported again one by one.
  capture.Clear();
  EXPECT_TRUE(CheckBays(BayReport::kNotFound));
  ASSERT_EQ(capture.Messages().size(), 1u);
  EXPECT_EQ(capture.Messages()[0].text, "Did not find Bay #3");

  // The next discovery starts afresh.
  TheSettings().NoCycler = 0;
  wire_.FailOpens(false);
  Discovery();
  EXPECT_EQ(ThePollState().UnopenedBays, 0u);
}

TEST_F(DiscoveryWalk, AProbeWhileTheCommandWindowIsOpenLeavesItProbing) {
  AnswerAsEngine("1", "10");
  TheCommRequest()->Probing = 1;
  EXPECT_EQ(Discovery(), 0);
  EXPECT_EQ(TheCommRequest()->Probing, 1);
}

TEST_F(DiscoveryWalk, AnEngineOfAnotherMakerIsAskedThreeTimesAndSkipped) {
  AnswerAsEngine("1", "10");
  wire_.Reply("*IDN?\n", {"ACME CYCLER,X,A-1,1.0"});
  EXPECT_EQ(Discovery(), kNoEngine);
  EXPECT_EQ(Count("*IDN?\n"), 3);
  EXPECT_EQ(Count("UNIT1\r"), 2);
  EXPECT_EQ(Count("BLOCKCOUNT?\n"), 0);
  EXPECT_EQ(Block(1).Present, 0);
  EXPECT_EQ(TheDiscoveryState().BlocksFound, 0);
  EXPECT_EQ(TheSettings().NoCycler, 1);
  EXPECT_EQ(TheCommRequest()->Probing, 0);  // cleared on the failed probe too
  EXPECT_TRUE(ThePollState().DiscoveryDone);
}

TEST_F(DiscoveryWalk, NoBlockLineMeansNoProbeAndNoCycler) {
  EXPECT_EQ(Discovery(), 0);
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_EQ(TheSettings().NoCycler, 1);
  // Without a cycler nothing runs at all.
  AnswerAsEngine("1", "10");
  EXPECT_EQ(Discovery(), 0);
  EXPECT_TRUE(wire_.Texts().empty());
}

TEST_F(DiscoveryWalk, TwoBlockEngineOnBayEightKeepsItsBlockAOnly) {
  AnswerAsEngine("2", "5");
  TheSettings().BlockFitted[1] = 0;
  TheSettings().BlockFitted[8] = 1;
  EXPECT_EQ(Discovery(), 0);
  EXPECT_EQ(Count("UNIT1\r"), 0);  // only bay 8 is spoken to
  EXPECT_EQ(Block(8).Present, 1);
  EXPECT_EQ(Block(8).Position, kBlockA);
  EXPECT_EQ(Block(8).Partner, 0);
  EXPECT_EQ(FieldView(Block(8).Label), "8A-48");
  EXPECT_EQ(TheDiscoveryState().BlocksFound, 8);
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(Block(n).Present, 0) << n;
  }
}

TEST_F(DiscoveryWalk, FailedBlockCountAsksTheSameUnitForTheNextBlock) {
  AnswerAsEngine("1", "10");
  TheSettings().BlockFitted[2] = 1;
  wire_.Reply("BLOCKCOUNT?\n", {});  // fails every time
  Discovery();
  // Unit 1 is probed once for every block number; bay 2 is never reached.
  EXPECT_EQ(Count("UNIT1\r"), 8);
  EXPECT_EQ(Count("UNIT2\r"), 0);
  EXPECT_EQ(TheSettings().NoCycler, 1);
}

TEST_F(DiscoveryWalk, DesktopAsksTheOldBlockCountAndReadsTheModel) {
  AnswerAsEngine("1", "27");
  TheSettings().UsingDeskTopPC = 1;
  wire_.Reply("*IDN?\n", {"DI ZIDOZERI,ZRV-220,A-1,3.2K"});
  wire_.Reply("BLOCKCOUNTOLD?\n", {});  // an engine without the old query
  EXPECT_EQ(Discovery(), 0);
  EXPECT_EQ(Count("BLOCKCOUNTOLD?\n"), 2);  // bays 1 and 2
  EXPECT_EQ(TheSettings().BlockFitted[2], 1);
  EXPECT_EQ(FieldView(Block(1).Label), "1-96");
  EXPECT_EQ(Block(1).WellCount, 48);

  wire_.Clear();
  ResetBlockTable();
  TheSettings().BlockFitted[2] = 1;
  wire_.Reply("*IDN?\n", {"DI ZIDOZERI,ZRV-200,A-1,3.2K"});
  wire_.Reply("BLOCKCOUNTOLD?\n", {"1"});
  Discovery();
  EXPECT_EQ(TheSettings().BlockFitted[2], 0);
  EXPECT_EQ(Count("UNIT2\r"), 0);  // cleared before the walk came to bay 2
  EXPECT_EQ(Count("BLOCKCOUNT?\n"), 0);
}

TEST_F(DiscoveryWalk, VesselAnswersThatNeverAgreeAreGivenUp) {
  AnswerAsEngine("1", "10");
  ScopedMessageCapture capture;
  // Alternating answers: every pair differs.
  std::vector<std::string> answers;
  for (int i = 0; i < 60; ++i) {
    answers.push_back(i % 2 == 0 ? "1,\"Plate\"" : "1,\"Tubes\"");
  }
  wire_.Reply("VESSELS?\n", answers);
  Discovery();
  EXPECT_EQ(Count("VESSELS?\n"), 2 * kVesselRetryLimit);
  const std::vector<ShownMessage> shown = capture.Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Block #01 Type Failure");
  EXPECT_EQ(Block(1).VesselTypes, kVesselTubes);  // the last answer
  EXPECT_EQ(TheDiscoveryState().VesselMaskUnsettled, 1u << 1);
}

TEST_F(DiscoveryWalk, VesselAnswersThatAgreeLateAreKeptWithoutAMessage) {
  AnswerAsEngine("1", "10");
  ScopedMessageCapture capture;
  wire_.Reply("VESSELS?\n",
              {"1,\"Plate\"", "1,\"Tubes\"", "1,\"Plate\"", "1,\"Tubes\"", "2,\"Thin\",\"Thick\""});
  Discovery();
  EXPECT_EQ(Count("VESSELS?\n"), 6);
  EXPECT_TRUE(capture.Messages().empty());
  EXPECT_EQ(Block(1).VesselTypes, kVesselThin | kVesselThick);
  EXPECT_EQ(TheDiscoveryState().VesselMaskUnsettled, 0u);
}

TEST_F(DiscoveryWalk, LidAnswers) {
  struct Case {
    const char* lid;
    int present;
    int bonnet;
  } cases[] = {{"NONE", 0, 0}, {"CLOSED", 1, 2}, {"MANUAL", 1, 2}, {"JAMMED", 1, 2}};
  for (const Case& c : cases) {
    ResetBlockTable();
    wire_.Clear();
    AnswerAsEngine("1", "10");
    wire_.Reply("LID?\n", {c.lid});
    wire_.Reply("LIDTYPE?\n", {"2"});
    Discovery();
    EXPECT_EQ(Block(1).LidPresent, c.present) << c.lid;
    EXPECT_EQ(Block(1).BonnetType, c.bonnet) << c.lid;
    EXPECT_EQ(Count("LIDTYPE?\n"), c.present) << c.lid;
  }
}

TEST_F(DiscoveryWalk, RunsInProgressArePickedUpFromTheBlockFiles) {
  // The block file of block 1 as a run start saved it.
  CopyToField(Block(1).ProgramName, "PCR1.PRG");
  CopyToField(Block(1).UserName, "ANNA");
  ASSERT_EQ(SaveBlockFile(1), 0);

  struct Case {
    const char* bsr;
    int recovery;
    bool restored;
    bool power_failure;
    bool to_program_root;
  } cases[] = {
      {"96", 1, true, true, true},    // a program runs
      {"98", 1, true, true, true},    // paused, still a program
      {"80", 1, true, true, false},   // an incubation
      {"112", 2, true, false, true},  // silent recovery
      // Paused without the program bit: picked up all the same, as the
      // program its block file names.
      {"66", 1, true, true, true},
      {"64", 1, false, false, false},
      {"32", 1, false, false, false},
      {"96", 0, false, false, false},  // recovery off: not even asked
  };
  for (const Case& c : cases) {
    ResetBlockTable();
    ResetDiscoveryState();
    TheSettings().NoCycler = 0;
    TheSettings().PowerRecovery = c.recovery;
    platform::paths::SetCurrentDirectory("C:\\");
    std::filesystem::create_directories(drive_.Root() + "/MAIN");
    wire_.Clear();
    AnswerAsEngine("1", "10");
    wire_.Reply("BSR?\n", {c.bsr});
    Discovery();
    EXPECT_EQ(FieldView(Block(1).ProgramName) == "PCR1.PRG", c.restored) << c.bsr;
    EXPECT_EQ(FieldView(Block(1).UserName) == "ANNA", c.restored) << c.bsr;
    EXPECT_EQ(TheDiscoveryState().PowerFailure, c.power_failure) << c.bsr;
    EXPECT_EQ(platform::paths::CurrentDirectory() == "C:\\MAIN", c.to_program_root) << c.bsr;
    EXPECT_EQ(Count("BSR?\n"), c.recovery != 0 ? 1 : 0) << c.bsr;
    // A run picked up is followed to its end, as one started here, and
    // is known for the kind of run the engine says it is.
    EXPECT_EQ(Block(1).RunPhase, c.restored ? kRunReported : kRunNotWatched) << c.bsr;
    EXPECT_EQ(Block(1).IsIncubate, c.restored && !c.to_program_root ? 1 : 0) << c.bsr;
  }
}

TEST_F(DiscoveryWalk, TimeoutMarkerMakesTheStartARestart) {
  CopyToField(Block(1).ProgramName, "PCR1.PRG");
  ASSERT_EQ(SaveBlockFile(1), 0);
  const std::string marker = drive_.Root() + "/DATFILES/TIMEOUT.TMP";
  std::ofstream(marker).put('\n');
  ResetBlockTable();
  TheSettings().PowerRecovery = 1;
  AnswerAsEngine("1", "10");
  wire_.Reply("BSR?\n", {"96"});
  Discovery();
  EXPECT_FALSE(std::filesystem::exists(marker));
  const DiscoveryState& state = TheDiscoveryState();
  EXPECT_FALSE(state.PowerFailure);  // a restart, not a power failure
  EXPECT_TRUE(state.RestartAfterTimeout);
  EXPECT_EQ(TheSettings().NoAboutStartUp, 1);
  EXPECT_EQ(FieldView(Block(1).ProgramName), "PCR1.PRG");  // the run is still picked up

  // Without the marker nothing of that happens.
  ResetDiscoveryState();
  TheSettings().NoAboutStartUp = 0;
  Discovery();
  EXPECT_TRUE(TheDiscoveryState().PowerFailure);
  EXPECT_FALSE(TheDiscoveryState().RestartAfterTimeout);
  EXPECT_EQ(TheSettings().NoAboutStartUp, 0);
}

TEST_F(DiscoveryWalk, ObserverSeesEveryStep) {
  AnswerAsEngine("1", "10");
  std::vector<DiscoveryStep> steps;
  TheLinkServices().ObserveDiscovery = [&](const DiscoveryStep& step) { steps.push_back(step); };
  Discovery();
  TheLinkServices().ObserveDiscovery = {};
  int exchanges = 0;
  for (const DiscoveryStep& step : steps) {
    exchanges += step.kind == DiscoveryStep::kExchange ? 1 : 0;
  }
  int sent_queries = 0;
  for (const std::string& text : wire_.Texts()) {
    sent_queries += text.find('?') != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(exchanges, sent_queries);
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front().kind, DiscoveryStep::kSelectUnit);
  EXPECT_EQ(steps.front().number, 1);
}

}  // namespace
}  // namespace calvex
