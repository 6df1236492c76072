// The history's rules without a window: reading a file's text, adding a
// command, and the text written back.

#include "frontend/link/CommandHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace calvex {
namespace {

using Entries = std::vector<std::string>;

std::string Numbered(int n) {
  return "CMD" + std::to_string(n);
}

TEST(CommandHistoryTest, ReadingKeepsSendableLinesOnceInFileOrder) {
  const std::string too_long(kCommandTextMax + 1, 'A');
  const std::string longest(kCommandTextMax, 'A');
  struct Case {
    std::string text;
    Entries expected;
  };
  const Case cases[] = {
      {"", {}},
      {"BLOCKTEMP?\r\n", {"BLOCKTEMP?"}},
      {"B?\r\nA?\r\n", {"B?", "A?"}},
      // Unix line ends, a last line without one, blank lines between.
      {"B?\n\r\n   \r\nA?", {"B?", "A?"}},
      {"A?\r\nB?\r\nA?\r\n", {"A?", "B?"}},
      // Case and inner blanks make a different command.
      {"a?\r\nA?\r\nA ?\r\n", {"a?", "A?", "A ?"}},
      {too_long + "\r\n" + longest + "\r\n", {longest}},
      {std::string("TAB\tBED\r\nNUL\0X\r\nOK\r\n", 20), {"OK"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandHistory(c.text), c.expected) << c.text;
  }
}

TEST(CommandHistoryTest, ReadingStopsAtTwentyFiveEntries) {
  std::string text;
  for (int n = 1; n <= 30; ++n) {
    text += Numbered(n) + "\r\n" + Numbered(1) + "\r\n";
  }
  const Entries history = ParseCommandHistory(text);
  ASSERT_EQ(history.size(), kHistoryEntriesMax);
  EXPECT_EQ(history.front(), Numbered(1));
  EXPECT_EQ(history.back(), Numbered(25));
}

TEST(CommandHistoryTest, AddingPutsNewCommandsOnTopOnceAndDropsTheOldest) {
  Entries history;
  for (int n = 1; n <= 26; ++n) {
    EXPECT_TRUE(AddToCommandHistory(history, Numbered(n)));
  }
  ASSERT_EQ(history.size(), kHistoryEntriesMax);
  EXPECT_EQ(history.front(), Numbered(26));
  EXPECT_EQ(history.back(), Numbered(2));

  // A command already there stays where it is; a blank one is no command.
  EXPECT_FALSE(AddToCommandHistory(history, Numbered(10)));
  EXPECT_FALSE(AddToCommandHistory(history, "  "));
  EXPECT_EQ(history.size(), kHistoryEntriesMax);
  EXPECT_EQ(history.front(), Numbered(26));
}

TEST(CommandHistoryTest, TextHasOneLinePerEntryAndTheDefaultWhenEmpty) {
  EXPECT_EQ(CommandHistoryText({}), "BLOCKTEMP?\r\n");
  EXPECT_EQ(CommandHistoryText({"B?", "A?"}), "B?\r\nA?\r\n");
  const Entries history = {"STATUS?", "BLOCKTEMP?", "*IDN?"};
  EXPECT_EQ(ParseCommandHistory(CommandHistoryText(history)), history);
}

}  // namespace
}  // namespace calvex
