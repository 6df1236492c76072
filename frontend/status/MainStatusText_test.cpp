// What the main status window and "Status All Blocks" show for a block,
// checked against the block table directly, and the decisions of the bay
// dialogs.

#include "frontend/status/MainStatusText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/status/MainStatusBays.h"
#include "frontend/status/StatusReset.h"

namespace calvex {
namespace {
namespace ui = platform::ui;

// Spelled out here rather than taken from kDegreesCelsius, so the expected texts do not follow a
// change to that constant and such a change fails the tests.
constexpr const char* kDeg =
    " \xB0"
    "C";

class MainStatusTextTest : public testing::FreshStateTest<ResetStatusFloor> {
 protected:
  // Every test starts with block 1 present and its program PCR30.PRG, which the texts cut at the
  // dot to PCR30; cases that need another name overwrite it.
  MainStatusTextTest() {
    Block(1).Present = 1;
    CopyToField(Block(1).ProgramName, "PCR30.PRG");
  }
  // Writes the value as decimal text into the status register slot, the form in which these tests
  // give block 1 its bits.
  static void Register(int value) {
    CopyToField(StatusTexts(1).StatusRegisterText, std::to_string(value));
  }
};

TEST_F(MainStatusTextTest, StatusLineFollowsTheBlockState) {
  struct Case {
    int bits;
    std::uint8_t end_state;
    std::uint8_t aborted;
    std::string text;
    ui::Colour colour;
  };
  // Aborted is checked first, so it wins over an active run and over any end state; only when the
  // register shows no active run does EndState choose, and end states 4 and 5 fall to the default.
  const std::vector<Case> cases = {
      {64, 0, 1, " Program Aborted", kStatusRed},
      {0, 1, 1, " Program Aborted", kStatusRed},
      {64, 0, 0, " PCR30 - Active", kStatusGreen},
      {96, 0, 0, " PCR30 - Active", kStatusGreen},
      {66, 0, 0, " PCR30 - Paused", kStatusGreen},
      {80, 0, 0, std::string(" Incubating at 37.5") + kDeg, kStatusGreen},
      {0, 0, 0, " Block is Inactive", kStatusBlack},
      {0, 1, 0, "Program Completed- No Errors", kStatusBlue},
      {0, 2, 0, "Program Canceled", kStatusBlue},
      {0, 3, 0, "Completed- With Errors", kStatusRed},
      // A pause or resume whose run has since gone: nothing to report.
      {0, 4, 0, " Block is Inactive", kStatusBlack},
      {0, 5, 0, " Block is Inactive", kStatusBlack},
      // A run still active shows as active whatever its last ending was.
      {64, 2, 0, " PCR30 - Active", kStatusGreen},
  };
  // Set once for all cases; no step text is written here, so the 37.5 of the incubating case can
  // only come from IncubateTemp, printed with %3.1f.
  Block(1).IncubateTemp = 37.5F;
  Block(1).IsIncubate = 1;
  for (const Case& c : cases) {
    Register(c.bits);
    Block(1).EndState = c.end_state;
    Block(1).Aborted = c.aborted;
    const StatusLine line = StatusLineOf(1);
    // int{} makes the uint8_t end state print as a number rather than as a character.
    EXPECT_EQ(line.text, c.text) << c.bits << " " << int{c.end_state};
    EXPECT_EQ(line.colour, c.colour) << c.text;
  }
}

// A hold without end shows the temperature the engine reports in its step;
// a program's last step has no incubate temperature of its own, and one
// found after a restart may not be known.
TEST_F(MainStatusTextTest, HoldWithoutEndShowsTheTemperatureHeld) {
  struct Case {
    std::uint8_t is_incubate;
    float incubate_temp;
    const char* step;
    std::string text;
  };
  // The step text comes first: "TEMP 4.0, 0" reads 4.0 because strtod stops at the comma, and an
  // IncubateTemp of -100 would show if it were taken instead; "TEMP" has no blank and "GRAD" is no
  // accepted word, so without IsIncubate no temperature is found and the line falls back to the
  // active program.
  const std::vector<Case> cases = {
      {0, -100.0F, "TEMP 4.0, 0", std::string(" Incubating at 4.0") + kDeg},
      {1, -100.0F, "INCUBATE 37.0", std::string(" Incubating at 37.0") + kDeg},
      {1, 37.5F, "", std::string(" Incubating at 37.5") + kDeg},
      {1, 37.5F, "INCUBATEHOT 50.5", std::string(" Incubating at 50.5") + kDeg},
      // Nothing tells the temperature of a program's hold: it is a program.
      {0, -100.0F, "", " PCR30 - Active"},
      {0, -100.0F, "TEMP", " PCR30 - Active"},
      {0, -100.0F, "GRAD 55, 65, 30", " PCR30 - Active"},
  };
  // 112 holds every bit of 80, which the first test shows as incubating, so each case reaches the
  // incubating branch.
  Register(112);
  for (const Case& c : cases) {
    Block(1).IsIncubate = c.is_incubate;
    Block(1).IncubateTemp = c.incubate_temp;
    CopyToField(StatusTexts(1).StepText, c.step);
    EXPECT_EQ(StatusLineOf(1).text, c.text) << c.step;
  }
}

TEST_F(MainStatusTextTest, RemainingTime) {
  struct Case {
    int bits;
    const char* time_left;
    const char* shown;
    const char* column;
  };
  // 3725 s is 1 h with 125 s left, that is 2 min and 5 s, so 01:02:05; an empty or non-numeric
  // text reads 0 and so holds forever, and %02ld only sets a minimum width, giving 100:00:00 for
  // 360000 s.
  const std::vector<Case> cases = {
      {0, "3725", "00:00:00", "00:00:00"},       // not busy
      {64, "3725", "01:02:05", "01:02:05"},      // running
      {64, "3725.9", "01:02:05", "01:02:05"},    // a fraction is dropped
      {64, "0", " Forever", "Forever  "},        // a hold without end
      {64, "-1", " Forever", "Forever  "},       //
      {64, "", " Forever", "Forever  "},         // nothing reported yet
      {66, "100", " Forever", "Forever  "},      // paused
      {80, "100", " Forever", "Forever  "},      // incubating
      {128, "100", "00:01:40", "00:01:40"},      // faulted counts as busy
      {64, "360000", "100:00:00", "100:00:00"},  // more than a day
      {64, "abc", " Forever", "Forever  "},      // no number
  };
  for (const Case& c : cases) {
    Register(c.bits);
    CopyToField(StatusTexts(1).TimeLeftText, c.time_left);
    EXPECT_EQ(RemainingText(1), c.shown) << c.bits << " " << c.time_left;
    EXPECT_EQ(RemainingColumnText(1), c.column) << c.bits << " " << c.time_left;
  }
}

TEST_F(MainStatusTextTest, CycleShowsTheTotalFromTheSecondCycleOn) {
  struct Case {
    const char* cycle;
    const char* total;
    const char* shown;
  };
  // Only a cycle reading 2 or more gets the total; "0" and an empty text both read 0 and are shown
  // alone.
  const std::vector<Case> cases = {
      {"1", "30", "1"}, {"2", "30", "2 of 30"}, {"30", "30", "30 of 30"},
      {"0", "30", "0"}, {"", "", ""},
  };
  for (const Case& c : cases) {
    CopyToField(StatusTexts(1).CycleText, c.cycle);
    CopyToField(StatusTexts(1).TotalCyclesText, c.total);
    EXPECT_EQ(CycleFieldText(1), c.shown) << c.cycle;
  }
}

TEST_F(MainStatusTextTest, TemperaturesDropTheLastDigit) {
  // The last character is cut, not rounded: 95.03 becomes 95.0 and -4.55 becomes -4.5.
  EXPECT_EQ(TemperatureText("95.03"), std::string("95.0") + kDeg);
  EXPECT_EQ(TemperatureText("-4.55"), std::string("-4.5") + kDeg);
  EXPECT_EQ(TemperatureText(""), "");
}

TEST_F(MainStatusTextTest, SampleFieldDependsOnTheControlMode) {
  CopyToField(StatusTexts(1).SampleTempText, "41.27");
  CopyToField(StatusTexts(1).ProbeTempText, "39.84");
  struct Case {
    std::int32_t mode;
    int bits;
    std::string label;
    std::string field;
  };
  // Block mode shows nothing; calculated mode shows the sample reading, 41.27 cut to 41.2, but
  // nothing once the register says incubating; only probe mode changes the label.
  const std::vector<Case> cases = {
      {kControlBlock, 64, "Sample", ""},
      {kControlProbe, 64, "Probe", std::string("39.8") + kDeg},
      {kControlCalculated, 64, "Sample", std::string("41.2") + kDeg},
      {kControlCalculated, 80, "Sample", ""},  // incubating
  };
  for (const Case& c : cases) {
    Block(1).ControlMode = c.mode;
    Register(c.bits);
    EXPECT_EQ(SampleLabelText(1), c.label) << c.mode;
    EXPECT_EQ(SampleFieldText(1), c.field) << c.mode << " " << c.bits;
  }
}

TEST_F(MainStatusTextTest, StatusAllColumns) {
  struct Case {
    int bits;
    std::uint8_t end_state;
    const char* program;
    std::string state;
    ui::Colour colour;
    std::string program_column;
  };
  // The padded words keep the column widths; an empty program name gives eight blanks, while the
  // incubating case shows Incubating although no program is named, since incubation is checked
  // before the name.
  const std::vector<Case> cases = {
      {64, 0, "PCR30.PRG", "Active  ", kStatusGreen, "PCR30"},
      {66, 0, "PCR30.PRG", "Paused  ", kStatusGreen, "PCR30"},
      {80, 0, "", "Active  ", kStatusGreen, "Incubating"},
      {0, 0, "", "Inactive", kStatusBlack, "        "},
      {0, 1, "PCR30.PRG", "Completed", kStatusBlue, "PCR30"},
      {0, 3, "PCR30.PRG", "Completed", kStatusRed, "PCR30"},
      {0, 2, "PCR30.PRG", "Canceled", kStatusBlue, "PCR30"},
  };
  for (const Case& c : cases) {
    Register(c.bits);
    Block(1).EndState = c.end_state;
    CopyToField(Block(1).ProgramName, c.program);
    const StatusLine word = StateWordOf(1);
    EXPECT_EQ(word.text, c.state) << c.bits << " " << int{c.end_state};
    EXPECT_EQ(word.colour, c.colour) << c.state;
    EXPECT_EQ(ProgramColumnText(1), c.program_column) << c.state;
  }
  // Cut at the dot to 3725 before the clock text, so the .75 is dropped: 01:02:05.
  CopyToField(StatusTexts(1).ElapsedText, "3725.75");
  EXPECT_EQ(ElapsedColumnText(1), "01:02:05");
}

// Bays 1 and 2 fitted, with block 1 on bay 1 present; bay 2 has no block.
TEST_F(MainStatusTextTest, BayConfigurationChange) {
  TheSettings().BlockFitted[1] = 1;
  TheSettings().BlockFitted[2] = 1;
  Block(1).Unit = 1;
  struct Case {
    const char* what;
    std::vector<std::pair<int, BayBox>> boxes;
    bool changed;
  };
  const BayBox on{true, true};
  const BayBox off{true, false};
  const std::vector<Case> cases = {
      {"bay 1 as it is, bay 2 unchecked", {{1, on}, {2, off}}, true},
      {"fitted bay with its block", {{1, on}}, false},
      {"fitted bay without a block, checked", {{1, on}, {2, on}}, true},
      {"fitted bay unchecked", {{1, off}}, true},
      {"new bay checked", {{1, on}, {3, on}}, true},
      {"unfitted bay left unchecked", {{1, on}, {3, off}, {4, off}}, false},
      // A disabled box (its block is at work) changes nothing, whatever it shows.
      {"disabled boxes", {{1, BayBox{false, false}}, {3, BayBox{false, true}}}, false},
  };
  for (const Case& c : cases) {
    // Indexed by bay number; bays a case does not list keep a value-initialised box.
    std::array<BayBox, kBlockTableSize> boxes{};
    for (const auto& [bay, box] : c.boxes) {
      boxes[static_cast<std::size_t>(bay)] = box;
    }
    EXPECT_EQ(BayConfigurationChanged(boxes), c.changed) << c.what;
  }
}

TEST_F(MainStatusTextTest, IdentifiableBlocksLeaveOutBlockB) {
  // Bay 1 carries blocks 1 (A) and 2 (B); bay 3 block 3 alone.
  for (const auto& [block, position] : {std::pair{1, kBlockA}, {2, kBlockB}, {3, kSingleBlock}}) {
    // Block 2 is present on bay 1 as well, but as block B it is not among the identifiable blocks.
    Block(block).Present = 1;
    Block(block).Position = position;
  }
  EXPECT_EQ(IdentifiableBlocks(), (std::vector<int>{1, 3}));
  // Once block 3 is no longer present, block 1 alone remains.
  Block(3).Present = 0;
  EXPECT_EQ(IdentifiableBlocks(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace calvex
