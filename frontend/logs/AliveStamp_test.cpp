/*
 * Tests the alive stamp against one fixed moment on a temporary drive holding C:\DATFILES. The
 * fixture chooses folders from the settings and replaces the local time source, so every write
 * stamps Sunday 6 December 2026 at 13:05:09. AfternoonFile builds the expected bytes by hand. The
 * tests compare a written file with those bytes and read back what was written. They damage each
 * part of the record in turn, try empty and missing folders, and check a longer file that is
 * already on the drive.
 */
#include "frontend/logs/AliveStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/logs/LogsReset.h"
#include "frontend/logs/TimeStamp.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/CheckedRecord.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Sunday 6 December 2026, 13:05:09 local time.
std::tm TestAfternoon() {
  // Only the fields the texts show are set: tm_year counts from 1900 and tm_mon from 0, so 11 is
  // December.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 6;
  local.tm_wday = 0;
  local.tm_hour = 13;
  local.tm_min = 5;
  local.tm_sec = 9;
  return local;
}

// The stamp of that moment, byte for byte.
Bytes AfternoonFile() {
  // The zeros the texts do not cover are the zero fill; the time starts at byte 1, the date at
  // byte 22.
  Bytes bytes(kAliveStampSize, 0);
  const std::string time = " 01:05:09 PM";
  const std::string date = "Sun Dec 06 2026";
  std::copy(time.begin(), time.end(), bytes.begin() + 1);
  std::copy(date.begin(), date.end(), bytes.begin() + 22);
  std::uint8_t check = 0;
  // The check byte is the XOR of bytes 1 to 42; the write test expects SealRecord to give the same
  // byte.
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    check = static_cast<std::uint8_t>(check ^ bytes[i]);
  }
  bytes[0] = check;
  return bytes;
}

class AliveStampTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    // The stamp file is then expected at C:\DATFILES\TimDat.txt, where StampFile and
    // WriteStampFile look.
    ChooseFolders(TheSettings());
    // LocalTimeNow now gives TestAfternoon, so WriteAliveStamp always stamps the same moment.
    SetLocalTimeSource(TestAfternoon);
  }

  static Bytes StampFile() {
    // A missing file reads as no bytes at all.
    const std::string text = ReadDriveFile("C:\\DATFILES\\TimDat.txt").value_or("");
    return {text.begin(), text.end()};
  }
  static void WriteStampFile(const Bytes& bytes) {
    WriteDriveFile("C:\\DATFILES\\TimDat.txt", std::string(bytes.begin(), bytes.end()));
  }

  platform::paths::ScopedTempDrive drive_{"alive", {"C:\\DATFILES"}};
};

TEST_F(AliveStampTest, WriteStoresTimeAndDateZeroFilled) {
  ASSERT_EQ(WriteAliveStamp(), 0);
  EXPECT_EQ(StampFile(), AfternoonFile());
}

TEST(AliveStampTexts, TwelveHourTimeWithItsBlankAndTheDate) {
  struct Case {
    int hour;
    const char* time;
  };
  // Midnight reads as 12 AM, noon as 12 PM and 23 as 11 PM, while the date stays the same.
  const Case cases[] = {{0, " 12:05:09 AM"}, {12, " 12:05:09 PM"}, {23, " 11:05:09 PM"}};
  for (const Case& c : cases) {
    std::tm local = TestAfternoon();
    local.tm_hour = c.hour;
    EXPECT_EQ(AliveTimeText(local), c.time);
    EXPECT_EQ(AliveDateText(local), "Sun Dec 06 2026");
  }
}

TEST_F(AliveStampTest, ReadGivesBackWhatWasWritten) {
  ASSERT_EQ(WriteAliveStamp(), 0);
  std::string time;
  std::string date;
  EXPECT_EQ(ReadAliveStamp(time, date), 0);
  EXPECT_EQ(time, " 01:05:09 PM");
  EXPECT_EQ(date, "Sun Dec 06 2026");
}

TEST_F(AliveStampTest, ShortOrDamagedStampsReadAsNoTimeNoDate) {
  // The byte changes and the record is sealed again, so only the text checks can turn the record
  // down.
  auto resealed = [](std::size_t at, std::uint8_t value) {
    Bytes bytes = AfternoonFile();
    bytes[at] = value;
    SealRecord(bytes);
    return bytes;
  };
  const Bytes whole = AfternoonFile();
  Bytes wrong_check = whole;
  wrong_check[0] ^= 0x01;
  Bytes changed_text = AfternoonFile();
  // Byte 5 lies in the time text and the record is not sealed again, so only the check byte gives
  // it away.
  changed_text[5] = '7';
  Bytes unterminated = AfternoonFile();
  // From byte 22 to the end is 'x', sealed again: the check holds, but the date has no terminator.
  std::fill(unterminated.begin() + 22, unterminated.end(), 'x');
  SealRecord(unterminated);
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // Byte 3 is a digit of the time, and byte 20 lies in the zero fill after the 12-character time.
  const std::vector<Case> cases = {
      {"42 bytes", Bytes(whole.begin(), whole.end() - 1)},
      {"empty", {}},
      {"wrong check byte", wrong_check},
      {"a changed character", changed_text},
      {"date without terminator", unterminated},
      {"control character in the time", resealed(3, '\n')},
      {"something after the time's terminator", resealed(20, 'A')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteStampFile(c.bytes);
    // Starting from "before" shows that a failed read overwrites both texts.
    std::string time = "before";
    std::string date = "before";
    EXPECT_EQ(ReadAliveStamp(time, date), 9999);
    EXPECT_EQ(time, "No Time");
    EXPECT_EQ(date, "No Date");
  }
}

TEST_F(AliveStampTest, MissingStampLeavesTheTextsAlone) {
  std::string time = "old time";
  std::string date = "old date";
  EXPECT_EQ(ReadAliveStamp(time, date), 9999);
  // An empty folder gives an empty path; C:\NOWHERE gives a file that is not there. Neither
  // touches the texts.
  EXPECT_EQ(ReadAliveStamp("", time, date), 9999);
  EXPECT_EQ(ReadAliveStamp("C:\\NOWHERE", time, date), 9999);
  EXPECT_EQ(time, "old time");
  EXPECT_EQ(date, "old date");
  EXPECT_EQ(WriteAliveStamp(""), 9999);
  EXPECT_EQ(WriteAliveStamp("C:\\NOWHERE"), 9999);
}

TEST_F(AliveStampTest, ALongerFileKeepsItsTailAndReadsItsFirstRecord) {
  // The write replaces the first 43 bytes of a 60-byte file and keeps the rest, and a read takes
  // the first record.
  WriteStampFile(Bytes(60, 'Z'));
  ASSERT_EQ(WriteAliveStamp(), 0);
  const Bytes on_disk = StampFile();
  ASSERT_EQ(on_disk.size(), 60u);
  const Bytes expected = AfternoonFile();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), on_disk.begin()));
  EXPECT_EQ(on_disk.back(), 'Z');
  std::string time;
  std::string date;
  EXPECT_EQ(ReadAliveStamp(time, date), 0);
  EXPECT_EQ(date, "Sun Dec 06 2026");
}

}  // namespace
}  // namespace calvex
