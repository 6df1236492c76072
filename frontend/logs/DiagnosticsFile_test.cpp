/*
 * Exercises the diagnostics file on a temporary drive C: whose data folder is C:\DATFILES.
 * kBlock3File is the exact record expected for block 3, and SetUpBlock3 puts the same values into
 * memory. CountersOf gathers a block's counters and the totals so whole states can be compared.
 * DiagnosticsFileTest runs without the communications window. DiagnosticsLinkTest starts that
 * window to check that saving fetches the link counters, loading sends them back, and both are
 * skipped while polling is stopped for a reconfiguration.
 */
#include "frontend/logs/DiagnosticsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/link/CommRequest.h"
#include "frontend/link/CommWindow.h"
#include "frontend/link/LinkCounters.h"
#include "frontend/link/LinkRequests.h"
#include "frontend/logs/LogsReset.h"
#include "frontend/shell/DriveTesting.h"
#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/CheckedRecord.h"
#include "frontend/state/PollState.h"
#include "platform/clock/TestClock.h"
#include "platform/paths/ScopedTempDrive.h"
#include "platform/ui/WindowSystem.h"

namespace calvex {
namespace {
namespace ui = platform::ui;
namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Block 3's counters, byte for byte as its file holds them: Repeat # 1,
// Tot TOout 258, TOut 1 to 3 of 3, 4, 5, Stat Err 6, G Com Err 7, F Com Err
// 8, DebugLogFlag 1, errors 0x0A0B0C0D, aborts 11, Restarts 12, Low Point
// 13, Comm Restarts 0x11223344.
const Bytes kBlock3File = {
    0x46, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00,  //
    0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  //
    0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00,  //
    0x01, 0x00, 0x00, 0x00, 0x0D, 0x0C, 0x0B, 0x0A, 0x0B, 0x00, 0x00, 0x00,  //
    0x0C, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11,  //
    0x00, 0x00, 0x00, 0x00,
};

void SetUpBlock3() {
  BlockInfo& info = Block(3);
  info.RepeatCount = 1;
  info.Timeouts1 = 3;
  info.Timeouts2 = 4;
  info.Timeouts3 = 5;
  info.StatusErrors = 6;
  info.GetLinkErrors = 7;
  info.FreeLinkErrors = 8;
  info.DebugLogFlag = 1;
  info.ErrorCount = 0x0A0B0C0D;
  info.AbortCount = 11;
  info.LinkRestarts = 0x11223344;
  // Aggregate order matches the file's globals: TimeoutTotal 258, RestartCount 12, LowPoint 13.
  TheDiagnosticTotals() = DiagnosticTotals{258, 12, 13};
}

// Every counter of the block and the totals, to compare whole states.
std::vector<std::uint32_t> CountersOf(int block) {
  const BlockInfo& i = Block(block);
  const DiagnosticTotals& t = TheDiagnosticTotals();
  // Fourteen values in a fixed order, the order the expected vectors use; DebugLogFlag is widened
  // to 32 bits.
  return {i.RepeatCount,   i.Timeouts1,      i.Timeouts2,    i.Timeouts3,  i.StatusErrors,
          i.GetLinkErrors, i.FreeLinkErrors, i.DebugLogFlag, i.ErrorCount, i.AbortCount,
          i.LinkRestarts,  t.TimeoutTotal,   t.RestartCount, t.LowPoint};
}

// Drive C: in a temporary folder with the data folder C:\DATFILES; the
// program runs without an instrument unless a test starts the
// communications window.
class DiagnosticsFileTest : public testing::FreshStateTest<ResetLogsFloor> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drive_.Valid());
    TheSettings().NoCycler = 1;
    // Sets the folders from the settings, so the folder-less overloads used below resolve to the
    // data folder.
    ChooseFolders(TheSettings());
  }

  static Bytes FileOf(int block) {
    // A missing file reads as an empty vector, which no expected record equals.
    const std::string text = ReadDriveFile(DiagnosticsFilePath("C:\\DATFILES", block)).value_or("");
    return {text.begin(), text.end()};
  }
  static void WriteFileOf(int block, const Bytes& bytes) {
    WriteDriveFile(DiagnosticsFilePath("C:\\DATFILES", block),
                   std::string(bytes.begin(), bytes.end()));
  }

  // A member, so the drive exists before SetUp checks it.
  platform::paths::ScopedTempDrive drive_{"diagnostics", {"C:\\DATFILES"}};
};

TEST(DiagnosticsFileNames, BlocksOneToEightInTheDataFolder) {
  struct Case {
    const char* folder;
    int block;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\DATFILES", 1, "C:\\DATFILES\\Diag01.dat"},
      {"C:\\KQR\\DATFILES\\", 8, "C:\\KQR\\DATFILES\\Diag08.dat"},
      {"C:\\DATFILES", 0, ""},
      {"C:\\DATFILES", 9, ""},
      {"", 1, ""},
  };
  // Case two has a trailing backslash, which must not double. Blocks 0 and 9 are out of range, and
  // an empty folder gives "".
  for (const Case& c : cases) {
    EXPECT_EQ(DiagnosticsFilePath(c.folder, c.block), c.path) << c.folder << " " << c.block;
  }
}

TEST_F(DiagnosticsFileTest, SaveWritesEveryFieldAtItsOffset) {
  SetUpBlock3();
  ASSERT_EQ(SaveDiagnostics(3, "C:\\DATFILES"), 0);
  // Byte-for-byte, check byte included, against the fixed record.
  EXPECT_EQ(FileOf(3), kBlock3File);
}

TEST_F(DiagnosticsFileTest, LoadRestoresTheBlockAndTheTotalsOnly) {
  WriteFileOf(3, kBlock3File);
  Block(4).StatusErrors = 99;
  ASSERT_EQ(LoadDiagnostics(3, "C:\\DATFILES"), 0);
  const std::vector<std::uint32_t> expected = {1, 3,          4,  5,          6,   7,  8,
                                               1, 0x0A0B0C0D, 11, 0x11223344, 258, 12, 13};
  EXPECT_EQ(CountersOf(3), expected);
  // Block 4 keeps its value, showing the load touched only block 3.
  EXPECT_EQ(Block(4).StatusErrors, 99u);
  // The failure streak is no counter of the file.
  EXPECT_EQ(Block(3).FailStreak, 0u);
}

TEST_F(DiagnosticsFileTest, EverySingleChangedByteMakesTheFileUnreadable) {
  // Taken once; every one of the 192 altered files (64 offsets × 3 masks) must leave the counters
  // exactly here.
  const std::vector<std::uint32_t> start_up = CountersOf(3);
  for (std::size_t at = 0; at < kDiagnosticsFileSize; ++at) {
    for (const int change : {0x01, 0x80, 0xFF}) {
      Bytes changed = kBlock3File;
      // XOR with a non-zero mask always changes the byte, whether it is the check byte, a zero
      // area or a field.
      changed[at] = static_cast<std::uint8_t>(changed[at] ^ change);
      WriteFileOf(3, changed);
      ASSERT_EQ(LoadDiagnostics(3, "C:\\DATFILES"), 9999) << "byte " << at << " ^ " << change;
      ASSERT_EQ(CountersOf(3), start_up) << "byte " << at;
    }
  }
}

TEST_F(DiagnosticsFileTest, UnsoundFilesLeaveTheStartUpCounters) {
  auto resealed = [](std::size_t at, std::uint8_t value) {
    Bytes bytes = kBlock3File;
    bytes[at] = value;
    // Resealed so the check byte is right again and only the non-zero byte in a zero area can
    // cause the rejection.
    SealRecord(bytes);
    return bytes;
  };
  Bytes longer = kBlock3File;
  longer.insert(longer.end(), {0xAA, 0xBB});
  struct Case {
    const char* name;
    Bytes bytes;
    int result;
  };
  const std::vector<Case> cases = {
      {"63 bytes", Bytes(kBlock3File.begin(), kBlock3File.end() - 1), 9999},
      {"empty", {}, 9999},
      {"byte 2 not zero", resealed(2, 0x01), 9999},
      {"byte 38 not zero", resealed(38, 0x01), 9999},
      {"byte 63 not zero", resealed(63, 0x01), 9999},
      {"66 bytes: the first record counts", longer, 0},
  };
  const std::vector<std::uint32_t> start_up = CountersOf(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared each time so a successful case does not carry over into the next.
    ResetBlockTable();
    WriteFileOf(3, c.bytes);
    EXPECT_EQ(LoadDiagnostics(3, "C:\\DATFILES"), c.result);
    // A failed load must leave the start-up counters; the one successful case must change them.
    EXPECT_EQ(CountersOf(3) == start_up, c.result != 0);
  }
  ResetBlockTable();
  EXPECT_EQ(LoadDiagnostics(5, "C:\\DATFILES"), 9999);  // never saved
  EXPECT_EQ(LoadDiagnostics(0, "C:\\DATFILES"), 9999);
  EXPECT_EQ(SaveDiagnostics(9, "C:\\DATFILES"), 9999);
  EXPECT_EQ(SaveDiagnostics(1, ""), 9999);
  // The folder does not exist, so the write fails after the path itself was valid.
  EXPECT_EQ(SaveDiagnostics(1, "C:\\NOWHERE"), 9999);
  // None of these failures touched block 5's counters.
  EXPECT_EQ(CountersOf(5), start_up);
}

TEST_F(DiagnosticsFileTest, ShorterRecordOverALongerFileKeepsTheTail) {
  // A 100-byte file of 0x5A is written in advance to show that saving overwrites only the first 64
  // bytes.
  WriteFileOf(3, Bytes(100, 0x5A));
  SetUpBlock3();
  ASSERT_EQ(SaveDiagnostics(3, "C:\\DATFILES"), 0);
  const Bytes on_disk = FileOf(3);
  ASSERT_EQ(on_disk.size(), 100u);
  EXPECT_TRUE(std::equal(kBlock3File.begin(), kBlock3File.end(), on_disk.begin()));
  EXPECT_TRUE(std::all_of(on_disk.begin() + 64, on_disk.end(), [](auto b) { return b == 0x5A; }));
  ResetBlockTable();
  // The leftover tail does not stop the load, because the first 64 bytes form a sound record.
  ASSERT_EQ(LoadDiagnostics(3, "C:\\DATFILES"), 0);
  EXPECT_EQ(Block(3).LinkRestarts, 0x11223344u);
}

TEST_F(DiagnosticsFileTest, SaveAllCoversPresentBlocksOrAllAfterALinkTimeOut) {
  struct Case {
    const char* name;
    int link_timeout;
    bool reconfig;
    std::vector<int> saved;
  };
  const Case cases[] = {
      {"present blocks", 0, false, {2, 6}},
      {"link time-out pending", 1, false, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"stopped for reconfiguration", 1, true, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is emptied per case so file existence reflects only this case's save.
    fs::remove_all(HostOf("C:\\DATFILES"));
    fs::create_directories(HostOf("C:\\DATFILES"));
    ResetBlockTable();
    Block(2).Present = 1;
    Block(6).Present = 1;
    ThePollState().LinkTimeout = c.link_timeout;
    ThePollState().ReconfigRequest = c.reconfig;
    // In the third case each save takes the file path, finds no sound file, and so writes memory.
    EXPECT_EQ(SaveAllDiagnostics(), 0);
    for (int block = 1; block <= kMaxBlocks; ++block) {
      const bool expected = std::count(c.saved.begin(), c.saved.end(), block) != 0;
      EXPECT_EQ(DriveFileExists(DiagnosticsFilePath(DataFolder(), block)), expected) << block;
    }
  }
}

TEST_F(DiagnosticsFileTest, LoadAllReadsPresentBlocksAndReportsAMissingFile) {
  // Saved with StatusErrors 10, 20 and 40, while no block is yet marked present.
  for (const int block : {1, 2, 4}) {
    Block(block).StatusErrors = static_cast<std::uint32_t>(10 * block);
    ASSERT_EQ(SaveDiagnostics(block), 0);
  }
  ResetBlockTable();
  Block(1).Present = 1;
  Block(2).Present = 1;
  EXPECT_EQ(LoadAllDiagnostics(), 0);
  EXPECT_EQ(Block(1).StatusErrors, 10u);
  EXPECT_EQ(Block(2).StatusErrors, 20u);
  EXPECT_EQ(Block(4).StatusErrors, 0u);  // not present
  Block(3).Present = 1;                  // present, but never saved
  // Block 3 fails for lack of a file, yet block 1 is still loaded, showing the loop goes on after
  // a failure.
  EXPECT_EQ(LoadAllDiagnostics(), 9999);
  EXPECT_EQ(Block(1).StatusErrors, 10u);
}

// The same with the communications window running, which keeps the link
// counters: saving fetches them and loading sends them back, except while
// polling is stopped for a reconfiguration.
class DiagnosticsLinkTest : public DiagnosticsFileTest {
 protected:
  void SetUp() override {
    DiagnosticsFileTest::SetUp();
    TheSettings().NoCycler = 0;
    // The communications request must exist before the thread starts; TearDown undoes both in
    // reverse order.
    ASSERT_NE(AllocateCommRequest(), nullptr);
    ASSERT_TRUE(StartCommThread());
  }
  void TearDown() override {
    EndCommThread();
    FreeCommRequest();
  }
  static void SetLinkCounters(int unit, std::int32_t first, std::int32_t total) {
    LinkCounters& counters = CountersOfUnit(unit);
    counters.TOut1 = first;
    // A first value of 40 gives TOut1 to TOut3 of 40, 41 and 42.
    counters.TOut2 = first + 1;
    counters.TOut3 = first + 2;
    TheLinkCounterTotals().TimeoutTotal = total;
  }

  platform::TestClock clock_;
  // Declared after clock_ and system_, so each scope is built after its object and ended before
  // it.
  platform::ScopedClock clock_scope_{clock_};
  ui::WindowSystem system_;
  ui::ScopedWindowSystem system_scope_{system_};
};

TEST_F(DiagnosticsLinkTest, RoundTripFetchesAndSendsBackTheLinkCounters) {
  SetUpBlock3();
  SetLinkCounters(3, 40, 500);
  // Saving fetches the window's counters, replacing Timeouts1 to 3 and TimeoutTotal (3, 4, 5, 258)
  // with 40, 41, 42 and 500.
  ASSERT_EQ(SaveDiagnostics(3), 0);
  Bytes expected = kBlock3File;
  PutU32(expected, kDiagTimeoutTotalAt, 500);
  PutU32(expected, kDiagTimeouts1At, 40);
  PutU32(expected, kDiagTimeouts2At, 41);
  PutU32(expected, kDiagTimeouts3At, 42);
  // Resealed because four fields changed after the check byte was set.
  SealRecord(expected);
  EXPECT_EQ(FileOf(3), expected);

  // A new run: the window's counters start from nothing and take the
  // file's values when the file is loaded.
  ResetBlockTable();
  ResetLinkCounters();
  ASSERT_EQ(LoadDiagnostics(3), 0);
  EXPECT_EQ(Block(3).Timeouts2, 41u);
  EXPECT_EQ(CountersOfUnit(3).TOut1, 40);
  EXPECT_EQ(CountersOfUnit(3).TOut2, 41);
  EXPECT_EQ(CountersOfUnit(3).TOut3, 42);
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 500);
  // Only unit 3 is sent back; unit 2 stays at its reset value.
  EXPECT_EQ(CountersOfUnit(2).TOut1, 0);
}

TEST_F(DiagnosticsLinkTest, StoppedForReconfigurationTheFileWinsButRestartsSurvive) {
  WriteFileOf(3, kBlock3File);
  // In memory: other counters, newer restarts, and link counters that
  // must not be asked for.
  Block(3).StatusErrors = 600;
  Block(3).Timeouts1 = 601;
  Block(3).LinkRestarts = 77;
  TheDiagnosticTotals() = DiagnosticTotals{602, 20, 21};
  // Values of 900 and above would appear in the file if the save wrongly fetched from the link.
  SetLinkCounters(3, 900, 901);
  ThePollState().LinkTimeout = 1;
  // Stopped for a reconfiguration, the save takes the file's counters (StatusErrors 6, Timeouts1
  // 3, TimeoutTotal 258) over memory's 600, 601 and 602. It keeps memory's RestartCount 20,
  // LowPoint 21 and LinkRestarts 77.
  ThePollState().ReconfigRequest = true;

  ASSERT_EQ(SaveDiagnostics(3), 0);
  Bytes expected = kBlock3File;
  PutU32(expected, kDiagRestartCountAt, 20);
  PutU32(expected, kDiagLowPointAt, 21);
  PutU32(expected, kDiagLinkRestartsAt, 77);
  SealRecord(expected);
  EXPECT_EQ(FileOf(3), expected);

  // Loading while stopped leaves the window's counters alone.
  ResetBlockTable();
  ASSERT_EQ(LoadDiagnostics(3), 0);
  EXPECT_EQ(Block(3).Timeouts1, 3u);
  EXPECT_EQ(CountersOfUnit(3).TOut1, 900);
  // The window still holds 900 and 901, since nothing was sent while stopped.
  EXPECT_EQ(TheLinkCounterTotals().TimeoutTotal, 901);
}

TEST_F(DiagnosticsLinkTest, StoppedForReconfigurationWithoutASoundFileMemoryIsSaved) {
  // A 63-byte file is unsound, so nothing is taken from it.
  WriteFileOf(3, Bytes(kBlock3File.begin(), kBlock3File.end() - 1));
  SetUpBlock3();
  SetLinkCounters(3, 900, 901);
  ThePollState().ReconfigRequest = true;
  ASSERT_EQ(SaveDiagnostics(3), 0);
  // Memory from SetUpBlock3 is written unchanged; the window's 900 and 901 were not fetched.
  EXPECT_EQ(FileOf(3), kBlock3File);
}

}  // namespace
}  // namespace calvex
