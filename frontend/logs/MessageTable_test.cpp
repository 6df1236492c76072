/*
 * Tests the file rules on raw bytes, the size limit, code lookups against a set table, and loading
 * the file from a test drive's data folder.
 */
#include "frontend/logs/MessageTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/shell/DriveTesting.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

using Texts = std::vector<std::string>;

TEST(MessageTableTest, ReadsTheFileByItsRules) {
  struct Case {
    const char* name;
    std::string bytes;
    Texts texts;
  };
  // Each case pairs raw bytes with the expected texts; a text's index is its code, so skipped
  // blank lines shift later codes down.
  const std::vector<Case> cases = {
      {"CR LF lines",
       "No Error\r\nLid Fault\r\nOver Temp\r\n",
       {"No Error", "Lid Fault", "Over Temp"}},
      // Only a carriage return goes: bare line feeds keep every character.
      {"LF alone keeps every character", "Lid Fault\nAB\n", {"Lid Fault", "AB"}},
      {"blank lines take no code",
       "Zero\r\nOne\r\nTwo\r\nThree\r\n\r\nFour\r\n",
       {"Zero", "One", "Two", "Three", "Four"}},
      {"a lone line feed is blank too", "Zero\r\n\nOne\r\n", {"Zero", "One"}},
      {"a line of one character is kept", "x\n\r\nOne\r\n", {"x", "One"}},
      {"text after the last line feed is ignored", "Zero\r\nOne\r\nTwo", {"Zero", "One"}},
      {"no line feed at all", "Zero", {}},
      {"empty file", "", {}},
      {"line cut at 100", std::string(130, 'x') + "\r\n", {std::string(100, 'x')}},
      {"a line of exactly 100 kept whole", std::string(100, 'y') + "\r\n", {std::string(100, 'y')}},
      {"zero bytes are text", std::string("A\0B\r\n", 5), {std::string("A\0B", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadMessageTable(c.bytes), c.texts) << c.name;
  }
}

TEST(MessageTableTest, AFileOf32000BytesOrMoreIsNotRead) {
  std::string lines;
  // Lines of 9 bytes are added until the limit is reached: 3556 lines, 32004 bytes.
  while (lines.size() < kMessageTableLimitBytes) {
    lines += "Message\r\n";
  }
  // Exactly the limit and anything above it are both refused.
  EXPECT_TRUE(ReadMessageTable(lines.substr(0, kMessageTableLimitBytes)).empty());
  EXPECT_TRUE(ReadMessageTable(lines).empty());
  // One byte less is read; the cut line at its end is ignored.
  const Texts read = ReadMessageTable(lines.substr(0, kMessageTableLimitBytes - 1));
  // 31999 bytes hold 3555 whole lines; the 4 bytes after the last feed are dropped.
  EXPECT_EQ(read.size(), (kMessageTableLimitBytes - 1) / 9);
}

TEST(MessageTableTest, TextOfACode) {
  // Texts of 49, 50 and 100 characters straddle the 50-character display limit.
  SetMessageTable({"Run Completed", "Block Sensor Open", std::string(49, 'a'), std::string(50, 'b'),
                   std::string(100, 'c')});
  struct Case {
    long long code;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, "Run Completed"},
      {1, "Block Sensor Open"},
      {2, std::string(49, 'a')},
      {3, "Error String too long. Max of 50 chars 50"},
      {4, "Error String too long. Max of 50 chars 100"},
      {5, "Unknown Error Code 5"},
      {255, "Unknown Error Code 255"},
      {-3, "Unknown Error Code -3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageText(c.code), c.text) << c.code;
  }
  // Emptied so later tests start without a table; every code is then unknown.
  SetMessageTable({});
  EXPECT_EQ(MessageText(0), "Unknown Error Code 0");
}

TEST(MessageTableTest, LoadsErrLogOfTheDataFolder) {
  platform::paths::ScopedTempDrive drive("msgtable", {"C:\\DATFILES"});
  // The test stops here if the drive with its C:\DATFILES folder could not be set up.
  ASSERT_TRUE(drive.Valid());
  WriteDriveFile("C:\\DATFILES\\ErrLog.txt", "Run Completed\r\nLid Open\r\n");
  EXPECT_EQ(LoadMessageTable("C:\\DATFILES"), 2U);
  EXPECT_EQ(MessageText(1), "Lid Open");

  // A table too large to be one leaves every code unknown, as a missing one does.
  WriteDriveFile("C:\\DATFILES\\ErrLog.txt", std::string(kMessageTableLimitBytes, '\n'));
  // A file of exactly the limit is refused, and the load still replaces the earlier two-text
  // table.
  EXPECT_EQ(LoadMessageTable("C:\\DATFILES"), 0U);
  EXPECT_EQ(MessageText(1), "Unknown Error Code 1");

  WriteDriveFile("C:\\DATFILES\\ErrLog.txt", "Run Completed\r\n");
  // The trailing backslash is stripped before the file name is joined.
  EXPECT_EQ(LoadMessageTable("C:\\DATFILES\\"), 1U);
  // A folder without the file loads nothing and empties the table left by the previous load.
  EXPECT_EQ(LoadMessageTable("C:\\ELSEWHERE"), 0U);
  EXPECT_EQ(MessageText(0), "Unknown Error Code 0");
}

}  // namespace
}  // namespace calvex
