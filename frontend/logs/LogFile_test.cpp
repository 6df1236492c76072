/*
 * Tests the log record layout and the storing and loading of log files. The LogRecordTest cases
 * work on in-memory records: the byte layout, the round trip, what EncodeLogRecord refuses and
 * what DecodeLogRecord rejects. The LogFileTest cases run on a temporary drive and check the
 * file-level rules. These cover deleting a file for an empty log, keeping the log when a load
 * fails, and ignoring a leftover .new file. They also check refusing to store over an earlier
 * run's log, and following the SaveLogs setting.
 */
#include "frontend/logs/LogFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frontend/logs/EventLog.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/MessageFunctions.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/CheckedRecord.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

constexpr char kData[] = "C:\\DATFILES";
constexpr char kErrorFile[] = "C:\\DATFILES\\ErrorLog.txt";
constexpr char kCyclerFile[] = "C:\\DATFILES\\CycLog.txt";

// A padded event line, a time-stamp line, a line of exactly 49 characters with code 255 (the
// longest a 50-byte slot holds with its terminator), and an empty line with code 0.
std::vector<LogLine> SomeLines() {
  return {{"007 1A    012 Over Temp   ", 12},
          {"007  Sun Dec 06 2026  12:00:01 PM", 12},
          {std::string(49, 'z'), 255},
          {"", 0}};
}

TEST(LogRecordTest, LayoutOfTheRecord) {
  LogRecord record{};
  ASSERT_EQ(EncodeLogRecord(SomeLines(), record), kLogStored);
  EXPECT_TRUE(VerifyRecord(record));
  // Bytes 1 to 3 lie between the check byte and the count and stay zero.
  EXPECT_EQ(record[1] | record[2] | record[3], 0);
  EXPECT_EQ(GetU32(record, 4), 4U);
  // Codes start at byte 8, one per line: 12, 12, 255, 0; byte 12 would be a fifth line's code and
  // stays 0.
  EXPECT_EQ(record[8], 12);
  EXPECT_EQ(record[9], 12);
  EXPECT_EQ(record[10], 255);
  EXPECT_EQ(record[11], 0);
  EXPECT_EQ(record[12], 0);
  EXPECT_EQ(GetText(record, 68, 50), "007 1A    012 Over Temp   ");
  // Slot 2 starts at 68 + 2*50 = 168, so its 49 'z' fill bytes 168 to 216 and byte 217 holds the
  // terminator.
  EXPECT_EQ(GetText(record, 68 + 2 * 50, 50), std::string(49, 'z'));
  EXPECT_EQ(record[68 + 2 * 50 + 49], 0);  // the terminator of a full slot
  // Every byte past the used slots is zero.
  for (std::size_t i = 68 + 4 * 50; i < kLogFileSize; ++i) {
    ASSERT_EQ(record[i], 0) << i;
  }
}

TEST(LogRecordTest, RoundTrip) {
  // An ordinary set, the empty log and a full 60-line log; read starts non-empty so a decode that
  // left it alone would fail the comparison.
  for (const std::vector<LogLine>& lines :
       {SomeLines(), std::vector<LogLine>{}, std::vector<LogLine>(60, LogLine{"x", 7})}) {
    LogRecord record{};
    ASSERT_EQ(EncodeLogRecord(lines, record), kLogStored);
    std::vector<LogLine> read = {{"old", 1}};
    ASSERT_TRUE(DecodeLogRecord(record, read));
    EXPECT_EQ(read, lines);
  }
}

TEST(LogRecordTest, WhatCannotBeStored) {
  LogRecord record{};
  // A marked byte shows whether a refused encode touched the record, since both checks run before
  // record.fill(0).
  record[100] = 0x5A;
  EXPECT_EQ(EncodeLogRecord(std::vector<LogLine>(61, LogLine{"x", 1}), record), kLogTooManyLines);
  // A 50-character line has no room for its terminator in a 50-byte slot; the first line passes,
  // so the check must reach the second.
  EXPECT_EQ(EncodeLogRecord({{"fine", 1}, {std::string(50, 'x'), 2}}, record), kLogLineTooLong);
  EXPECT_EQ(record[100], 0x5A);  // nothing made
}

TEST(LogRecordTest, WhatIsNotLoaded) {
  LogRecord good{};
  ASSERT_EQ(EncodeLogRecord(SomeLines(), good), kLogStored);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  // Each case changes a good record once. The changes are one byte short, one byte long, a flipped
  // check byte and a flipped text bit that only the seal catches. The last two are a correctly
  // sealed count of 61 and a sealed slot of 50 'a' with no terminator.
  cases.push_back({"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
  std::vector<std::uint8_t> longer(good.begin(), good.end());
  longer.push_back(0);
  cases.push_back({"long", longer});
  std::vector<std::uint8_t> check(good.begin(), good.end());
  check[0] ^= 1;
  cases.push_back({"check byte", check});
  std::vector<std::uint8_t> changed(good.begin(), good.end());
  changed[70] ^= 0x20;
  cases.push_back({"changed text", changed});
  LogRecord many{};
  PutU32(many, 4, 61);
  // Sealed after the count is set, so the seal passes and only the count check can reject it.
  SealRecord(many);
  cases.push_back({"61 lines", std::vector<std::uint8_t>(many.begin(), many.end())});
  LogRecord unterminated{};
  PutU32(unterminated, 4, 1);
  for (std::size_t i = 0; i < 50; ++i) {
    unterminated[68 + i] = 'a';
  }
  SealRecord(unterminated);
  cases.push_back({"slot without terminator",
                   std::vector<std::uint8_t>(unterminated.begin(), unterminated.end())});
  for (const Case& c : cases) {
    // Starting with one entry lets each case also check that a failed decode leaves its output as
    // it was.
    std::vector<LogLine> lines = {{"kept", 3}};
    EXPECT_FALSE(DecodeLogRecord(c.bytes, lines)) << c.name;
    EXPECT_EQ(lines, (std::vector<LogLine>{{"kept", 3}})) << c.name;
  }
}

class LogFileTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.Valid()); }
  static void Fill(LogKind kind, const std::vector<LogLine>& lines) {
    // Added bottom line first, because Add puts each line on top; the log then reads in the order
    // of lines.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      TheLog(kind).Add(it->text, it->code);
    }
  }

  platform::paths::ScopedTempDrive drive_{"logfile", {kData}};
};

TEST_F(LogFileTest, StoreAndLoad) {
  Fill(LogKind::kError, SomeLines());
  ASSERT_TRUE(TheLog(LogKind::kError).Changed());
  EXPECT_EQ(StoreLog(static_cast<int>(LogKind::kError), kData), kLogStored);
  EXPECT_FALSE(TheLog(LogKind::kError).Changed());
  const std::optional<std::string> bytes = ReadDriveFile(kErrorFile);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), kLogFileSize);
  // The .new file was renamed over the log file, so none remains beside it.
  EXPECT_FALSE(DriveFileExists(std::string(kErrorFile) + ".new"));

  // ResetLogs clears the in-step mark, so this load goes through PutUnder on an empty log, which
  // leaves it unchanged.
  ResetLogs();
  EXPECT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  EXPECT_EQ(TheLog(LogKind::kError).Lines(), SomeLines());
  EXPECT_FALSE(TheLog(LogKind::kError).Changed());
  // The cycler log has a file of its own, and none yet.
  EXPECT_EQ(LoadLog(LogKind::kCycler, kData), kLogFileFailed);
  EXPECT_TRUE(TheLog(LogKind::kCycler).Empty());
}

TEST_F(LogFileTest, AnEmptyLogDeletesItsFile) {
  Fill(LogKind::kCycler, SomeLines());
  ASSERT_EQ(StoreLog(static_cast<int>(LogKind::kCycler), kData), kLogStored);
  ASSERT_TRUE(DriveFileExists(kCyclerFile));
  TheLog(LogKind::kCycler).Clear();
  // The earlier store put the log in step with its file, so clearing it and storing deletes the
  // file.
  EXPECT_EQ(StoreLog(static_cast<int>(LogKind::kCycler), kData), kLogStored);
  EXPECT_FALSE(DriveFileExists(kCyclerFile));
  // Again, with no file to delete.
  EXPECT_EQ(StoreLog(static_cast<int>(LogKind::kCycler), kData), kLogStored);
}

TEST_F(LogFileTest, AFileThatCannotBeReadLeavesTheLogAsItWas) {
  Fill(LogKind::kError, SomeLines());
  ASSERT_EQ(StoreLog(static_cast<int>(LogKind::kError), kData), kLogStored);
  const std::string good = *ReadDriveFile(kErrorFile);
  ResetLogs();
  // This log has its own line and is not yet in step with its file, so each failed load below must
  // leave that line alone.
  Fill(LogKind::kError, {{"in memory", 5}});

  std::string bad_check = good;
  bad_check[0] = static_cast<char>(bad_check[0] ^ 0x01);
  // A record one byte short, one with a flipped check byte and an empty file are each rejected as
  // damaged.
  for (const std::string& bytes : {good.substr(0, kLogFileSize - 1), bad_check, std::string()}) {
    WriteDriveFile(kErrorFile, bytes);
    EXPECT_EQ(LoadLog(LogKind::kError, kData), kLogFileFailed);
    EXPECT_EQ(TheLog(LogKind::kError).Lines(), (std::vector<LogLine>{{"in memory", 5}}));
  }
  // Bytes after the record are not read.
  WriteDriveFile(kErrorFile, good + "trailing");
  // Only kLogFileSize bytes are read, so the trailing text is never seen. The damaged loads above
  // marked the log in step, so this load replaces it and the in-memory line is gone.
  EXPECT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  EXPECT_EQ(TheLog(LogKind::kError).Lines(), SomeLines());
}

TEST_F(LogFileTest, AStoreThatFailsIsNotReportedAndTriesAgainLater) {
  ScopedMessageCapture messages;
  Fill(LogKind::kError, SomeLines());
  // The write beside the file fails in a missing folder. StoreLog then returns kLogFileFailed with
  // no message, and the log stays changed for a later retry.
  EXPECT_EQ(StoreLog(static_cast<int>(LogKind::kError), "C:\\NOSUCHFOLDER"), kLogFileFailed);
  EXPECT_TRUE(TheLog(LogKind::kError).Changed());
  EXPECT_TRUE(messages.Messages().empty());
  EXPECT_FALSE(DriveFileExists("C:\\NOSUCHFOLDER\\ErrorLog.txt.new"));
}

TEST_F(LogFileTest, ALeftOverHalfWrittenFileDoesNotSpoilTheNextStore) {
  // What a crash in the middle of a store leaves: the old log in place and
  // a longer piece of something beside it.
  Fill(LogKind::kError, {{"old", 1}});
  ASSERT_EQ(StoreLog(static_cast<int>(LogKind::kError), kData), kLogStored);
  // 5000 bytes is longer than a record, so the new record would carry a stale tail if the old .new
  // file were not removed before writing.
  WriteDriveFile(std::string(kErrorFile) + ".new", std::string(5000, '\x7F'));
  ResetLogs();
  // The load ignores the .new file and puts the log in step, which the following store needs.
  ASSERT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  EXPECT_EQ(TheLog(LogKind::kError).Lines(), (std::vector<LogLine>{{"old", 1}}));

  TheLog(LogKind::kError).Add("new", 2);
  ASSERT_EQ(StoreLog(static_cast<int>(LogKind::kError), kData), kLogStored);
  EXPECT_EQ(ReadDriveFile(kErrorFile)->size(), kLogFileSize);
  EXPECT_FALSE(DriveFileExists(std::string(kErrorFile) + ".new"));
  ResetLogs();
  ASSERT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  // The line added after the load sits on top of the loaded one.
  EXPECT_EQ(TheLog(LogKind::kError).Lines(), (std::vector<LogLine>{{"new", 2}, {"old", 1}}));
}

// The record of a log file, as a file holds it.
std::string FileBytes(const std::vector<LogLine>& lines) {
  LogRecord record{};
  // EXPECT rather than ASSERT, since gtest's fatal assertions cannot be used in a function that
  // returns a value.
  EXPECT_EQ(EncodeLogRecord(lines, record), kLogStored);
  return {reinterpret_cast<const char*>(record.data()), record.size()};
}

std::vector<LogLine> FileLines(const char* drive_path) {
  std::vector<LogLine> lines;
  const std::optional<std::string> bytes = ReadDriveFile(drive_path);
  EXPECT_TRUE(bytes) << drive_path;
  if (bytes) {
    EXPECT_TRUE(DecodeLogRecord(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, lines));
  }
  return lines;
}

const std::vector<LogLine> kEarlierRun = {{"003  Sat Dec 05 2026  09:14:02 AM", 0},
                                          {"002 1A    012 Over Temp   ", 12}};

TEST_F(LogFileTest, ALogNotReadThisRunIsNeverStoredOverHistory) {
  // A flipped check byte makes the file no log, which a store may write over.
  std::string damaged = FileBytes(kEarlierRun);
  damaged[0] = static_cast<char>(damaged[0] ^ 0x01);
  struct Case {
    const char* name;
    std::optional<std::string> file;  // what the file holds before the store
    bool cleared;                     // the log was emptied rather than added to
    bool stored;
  };
  // With a sound earlier-run log the store is refused whether the log was added to or cleared; a
  // missing or damaged file lets it through.
  const std::vector<Case> cases = {
      {"earlier run's log", FileBytes(kEarlierRun), false, false},
      {"earlier run's log, log cleared", FileBytes(kEarlierRun), true, false},
      {"no file: a new installation", std::nullopt, false, true},
      {"a file that is no log", damaged, false, true},
  };
  for (const Case& c : cases) {
    ResetLogs();
    // Each case starts from no file; after ResetLogs the log is never in step, so MayStoreOver
    // reads the file.
    std::filesystem::remove(HostOf(kErrorFile));
    if (c.file) {
      WriteDriveFile(kErrorFile, *c.file);
    }
    EventLog& log = TheLog(LogKind::kError);
    if (c.cleared) {
      log.Clear();
    } else {
      log.Add("004 1A     Program Aborted       ", 90);
    }
    const int result = StoreLog(static_cast<int>(LogKind::kError), kData);
    EXPECT_EQ(result, c.stored ? kLogStored : kLogFileFailed) << c.name;
    // A refused store leaves the log changed, so a later round tries again.
    EXPECT_EQ(log.Changed(), !c.stored) << c.name;  // tried again later
    if (c.stored) {
      EXPECT_EQ(FileLines(kErrorFile), log.Lines()) << c.name;
    } else {
      // A refused store leaves the file byte for byte as the case wrote it.
      EXPECT_EQ(ReadDriveFile(kErrorFile), c.file) << c.name;
    }
  }
}

TEST_F(LogFileTest, LinesLoggedBeforeTheFirstLoadStayOnTopOfTheHistory) {
  WriteDriveFile(kErrorFile, FileBytes(kEarlierRun));
  EventLog& log = TheLog(LogKind::kError);
  log.Add("004 1A     Program Aborted       ", 90);
  // The first load puts the file's two lines under the one logged before it. The log stays
  // changed, since the file lacks that line.
  ASSERT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  const std::vector<LogLine> expected = {
      {"004 1A     Program Aborted       ", 90}, kEarlierRun[0], kEarlierRun[1]};
  EXPECT_EQ(log.Lines(), expected);
  EXPECT_TRUE(log.Changed());
  ASSERT_EQ(StoreLog(static_cast<int>(LogKind::kError), kData), kLogStored);
  EXPECT_EQ(FileLines(kErrorFile), expected);
  // Loaded again (the main window opens anew), the file is the log: no
  // line comes twice.
  ASSERT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  // Now in step, the second load replaces the log instead of putting the file under it, so it
  // still holds three lines.
  EXPECT_EQ(log.Lines(), expected);

  // With 59 lines of its own the log has room for the file's newest line.
  ResetLogs();
  // 59 own lines leave one free slot, so PutUnder takes only the file's top line, the Program
  // Aborted line stored above.
  for (int i = 0; i < 59; ++i) {
    log.Add("new", 1);
  }
  ASSERT_EQ(LoadLog(LogKind::kError, kData), kLogStored);
  ASSERT_EQ(log.Size(), kLogLinesMax);
  EXPECT_EQ(log.Lines().back(), expected.front());
}

TEST_F(LogFileTest, InvalidLogType) {
  ScopedMessageCapture messages;
  // -1 and any number from 3 up are not log kinds; each call shows the message once, three in all.
  for (const int kind : {-1, 3, 99}) {
    EXPECT_EQ(StoreLog(kind, kData), kLogInvalidType);
  }
  ASSERT_EQ(messages.Messages().size(), 3U);
  EXPECT_EQ(messages.LastText(), "Invalid Log Type");
}

TEST_F(LogFileTest, NamesOfTheFiles) {
  EXPECT_EQ(LogFilePath(LogKind::kError, "C:\\DATFILES\\"), kErrorFile);
  EXPECT_EQ(LogFilePath(LogKind::kCycler, kData), kCyclerFile);
  EXPECT_EQ(LogFilePath(LogKind::kAlert, kData), "C:\\DATFILES\\AlertLog.txt");
  // A folder of only a separator trims to empty and gives no path.
  EXPECT_EQ(LogFilePath(LogKind::kError, "\\"), "");
}

TEST_F(LogFileTest, TheMainWindowStoresChangedLogsOnlyWhenSavingIsOn) {
  ChooseFolders(TheSettings());  // C:\DATFILES
  Fill(LogKind::kError, {{"error", 1}});
  Fill(LogKind::kCycler, {{"cycler", 0}});
  Fill(LogKind::kAlert, {{"alert", 9}});

  // With SaveLogs off neither call writes anything, though all three logs are changed.
  TheSettings().SaveLogs = 0;
  StoreChangedLogs();
  StoreLogsAtExit();
  EXPECT_FALSE(DriveFileExists(kErrorFile));
  EXPECT_FALSE(DriveFileExists(kCyclerFile));

  TheSettings().SaveLogs = 1;
  // Marking the cycler log stored makes StoreChangedLogs skip it; the alert log is never stored by
  // either call.
  TheLog(LogKind::kCycler).MarkStored();
  StoreChangedLogs();
  EXPECT_TRUE(DriveFileExists(kErrorFile));
  EXPECT_FALSE(DriveFileExists(kCyclerFile));
  EXPECT_FALSE(DriveFileExists("C:\\DATFILES\\AlertLog.txt"));

  // StoreLogsAtExit stores both logs whether changed or not, so the cycler file now appears.
  StoreLogsAtExit();
  EXPECT_TRUE(DriveFileExists(kCyclerFile));
  EXPECT_FALSE(DriveFileExists("C:\\DATFILES\\AlertLog.txt"));
}

}  // namespace
}  // namespace calvex
