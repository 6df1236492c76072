#include "frontend/link/BlockSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/link/LinkTestFixture_test.h"

namespace calvex {
namespace {

using Texts = std::vector<std::string>;

class BlockSelectionTest : public testing::LinkTest<> {
 protected:
  BlockSelectionTest() {
    // Unit 1: one block; unit 2: blocks A and B (blocks 2 and 3).
    AddBlock(1, 1, 0);
    AddBlock(2, 2, 1);
    AddBlock(3, 2, 2);
    TheLinkAddress().addressed_block = 0;
  }
};

TEST_F(BlockSelectionTest, Texts) {
  EXPECT_EQ(UnitSelectionText(3, LineFeed::kOmit), "UNIT3\r");
  EXPECT_EQ(UnitSelectionText(3, LineFeed::kAppend), "UNIT3\r\n");
  EXPECT_EQ(BlockSelectionText(0), "");
  EXPECT_EQ(BlockSelectionText(1), "BLOCK A\n");
  EXPECT_EQ(BlockSelectionText(2), "BLOCK B\n");
  EXPECT_EQ(BlockSelectionText(3), "BLOCK B\n");
}

TEST_F(BlockSelectionTest, SerialAndUsbLinks) {
  struct Case {
    const char* what;
    int comm_device;
    int desktop;
    int block;
    Texts want;
  } cases[] = {
      {"serial single block", 0, 0, 1, {"UNIT1\r"}},
      {"serial block A", 0, 0, 2, {"UNIT2\r", "BLOCK A\n"}},
      {"serial block B", 0, 0, 3, {"UNIT2\r", "BLOCK B\n"}},
      {"desktop adds a line feed", 0, 1, 3, {"UNIT2\r\n", "BLOCK B\n"}},
      {"usb single block: nothing", 1, 0, 1, {}},
      {"usb block B: the block text only", 1, 1, 3, {"BLOCK B\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheSettings().CommDevice = c.comm_device;
    TheSettings().UsingDeskTopPC = c.desktop;
    TheLinkAddress() = LinkAddress{1, 0, 0};
    wire_.Clear();
    EXPECT_EQ(SelectBlock(c.block), 0);
    EXPECT_EQ(wire_.Texts(), c.want);
    EXPECT_EQ(TheLinkAddress().addressed_block, c.block);
    EXPECT_EQ(TheLinkAddress().port, Block(c.block).Unit);
    EXPECT_EQ(TheLinkAddress().position, Block(c.block).Position);
  }
}

TEST_F(BlockSelectionTest, EachTextIsFollowedBy15Ms) {
  const std::uint64_t start = Now();
  SelectBlock(3);
  const auto events = wire_.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].time_ms, start);
  EXPECT_EQ(events[1].time_ms, start + 15);
  EXPECT_EQ(Now(), start + 30);
}

TEST_F(BlockSelectionTest, TheAddressedBlockIsNotSelectedAgainOnSerial) {
  SelectBlock(3);
  wire_.Clear();
  EXPECT_EQ(SelectBlock(3), 0);
  EXPECT_TRUE(wire_.Texts().empty());
  // The partner on the same engine needs its unit and block again.
  EXPECT_EQ(SelectBlock(2), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r", "BLOCK A\n"}));

  // On USB the block text goes out every time.
  TheSettings().CommDevice = 1;
  wire_.Clear();
  SelectBlock(2);
  EXPECT_EQ(wire_.Texts(), (Texts{"BLOCK A\n"}));
}

TEST_F(BlockSelectionTest, RefusedAndSkipped) {
  EXPECT_EQ(SelectBlock(9), kBlockNumberTooHigh);
  EXPECT_EQ(SelectBlock(0), kBlockNumberTooHigh);
  EXPECT_EQ(SelectBlock(-1), kBlockNumberTooHigh);
  EXPECT_EQ(SelectUnit(9), kBlockNumberTooHigh);
  EXPECT_TRUE(wire_.Texts().empty());

  // Without unit switching nothing is selected, whatever the number.
  TheSettings().UseSetUnit = 0;
  EXPECT_EQ(SelectBlock(3), 0);
  EXPECT_EQ(SelectBlock(9), 0);
  EXPECT_TRUE(wire_.Texts().empty());
  EXPECT_EQ(TheLinkAddress().addressed_block, 0);
}

TEST_F(BlockSelectionTest, UnitSelectionsAndAFailedSend) {
  TheSettings().UsingDeskTopPC = 1;
  SelectBlock(1);
  wire_.Clear();
  // Discovery's unit selection never adds the line feed, and afterwards no
  // block is addressed: the next block selection sends again.
  EXPECT_EQ(SelectUnit(2), 0);
  EXPECT_EQ(SelectUnitForRestart(2), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r", "UNIT2\r\n"}));
  EXPECT_EQ(TheLinkAddress().port, 2);
  EXPECT_EQ(TheLinkAddress().addressed_block, 0);
  wire_.Clear();
  SelectBlock(1);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r\n"}));

  // A unit text that could not be sent is sent again next time.
  wire_.FailSends(true);
  EXPECT_EQ(SelectBlock(3), -4);
  EXPECT_EQ(TheLinkAddress().addressed_block, 0);
  wire_.FailSends(false);
  wire_.Clear();
  EXPECT_EQ(SelectBlock(3), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r\n", "BLOCK B\n"}));
}

TEST_F(BlockSelectionTest, UnitOnlySelectionOfABlock) {
  EXPECT_EQ(SelectBlockUnit(3), 0);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r"}));
  // The engine's block was not chosen, so block 3 is not taken as addressed.
  wire_.Clear();
  SelectBlock(3);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT2\r", "BLOCK B\n"}));
  // A single block is fully addressed by its unit.
  wire_.Clear();
  SelectBlockUnit(1);
  SelectBlock(1);
  EXPECT_EQ(wire_.Texts(), (Texts{"UNIT1\r"}));
}

}  // namespace
}  // namespace calvex
