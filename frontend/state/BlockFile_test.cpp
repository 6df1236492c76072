/*
 * Tests the block file on a temporary drive where "C:\DATFILES" exists, so paths passed to
 * SaveBlockFile and LoadBlockFile land under root_ and can be read back through Host. As the
 * checks show, each fixture test starts from reset state. Entries hold an empty program name, user
 * "GUEST" and -100.0, with block 1 selected and the main view in front. kBlock3File is the
 * byte-exact reference record. Resealed derives altered records from it, each with a valid check
 * byte.
 */
#include "frontend/state/BlockFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "frontend/shell/Folders.h"
#include "frontend/shell/FreshStateTest.h"
#include "frontend/shell/Settings.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/CheckedRecord.h"
#include "frontend/state/StateReset.h"
#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;

// Block 3 ran "PCR30.PRG" from C:\KQR\MAIN for ANNA in block control at an
// incubate temperature of 37.5, with block 3 selected and the graph in
// front; byte for byte as the file holds it.
const std::vector<std::uint8_t> kBlock3File = {
    0x44, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x43, 0x3A, 0x5C,  // C:\ .
    0x4B, 0x51, 0x52, 0x5C, 0x4D, 0x41, 0x49, 0x4E, 0x00, 0x00, 0x00, 0x00,  // KQR\MAIN
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x41, 0x4E, 0x4E, 0x41, 0x00, 0x00, 0x00,  // ANNA
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x43,
    0x52, 0x33, 0x30, 0x2E, 0x50, 0x52, 0x47, 0x00, 0x00,                    // PCR30.PRG
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x42,  // 1, 37.5
};

// A missing file gives an empty vector.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  // trunc discards earlier content, so the file holds exactly the given bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class BlockFileTest : public testing::FreshStateTest<ResetStateFloor> {
 protected:
  // ASSERT stops the test at once when the temporary drive could not be set up.
  void SetUp() override { ASSERT_TRUE(drive_.Valid()); }
  fs::path Host(const char* name) const { return root_ / "DATFILES" / name; }

  // Sets block 3 and the selection to exactly what kBlock3File records, so a save should reproduce
  // it byte for byte.
  static void SetUpBlock3() {
    BlockInfo& block = Block(3);
    CopyToField(block.ProgramName, "PCR30.PRG");
    CopyToField(block.FolderPath, "C:\\KQR\\MAIN");
    CopyToField(block.UserName, "ANNA");
    block.ControlMode = kControlBlock;
    block.IncubateTemp = 37.5F;
    TheBlockSelection().SelectedBlock = 3;
    TheBlockSelection().ViewCode = kViewGraph;
  }

  // The record as the fixture holds it, with one change and sealed again.
  static std::vector<std::uint8_t> Resealed(std::size_t offset, std::vector<std::uint8_t> bytes) {
    std::vector<std::uint8_t> record = kBlock3File;
    std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
    // Resealing keeps the check byte valid, so a decode can fail only through the changed field's
    // own check.
    SealRecord(record);
    return record;
  }

  platform::paths::ScopedTempDrive drive_{"blockfile", {"C:\\DATFILES"}};
  const fs::path root_{drive_.Root()};
};

TEST(BlockFileNames, NumbersZeroToEightInTheDataFolder) {
  struct Case {
    const char* folder;
    int block;
    const char* path;
  };
  // Trailing separators are dropped before the name is added. Numbers outside 0 to 8, and a folder
  // that is empty or only a separator, give "".
  const Case cases[] = {
      {"C:\\DATFILES", 0, "C:\\DATFILES\\block00.dat"},
      {"C:\\DATFILES", 8, "C:\\DATFILES\\block08.dat"},
      {"C:\\DATFILES\\", 3, "C:\\DATFILES\\block03.dat"},
      {"\\kqr\\data", 1, "\\kqr\\data\\block01.dat"},
      {"C:\\DATFILES", 9, ""},
      {"C:\\DATFILES", -1, ""},
      {"", 1, ""},
      {"\\", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockFilePath(c.folder, c.block), c.path) << c.folder << " " << c.block;
  }
  EXPECT_EQ(BlockFileName(5), "\\block05.dat");
}

TEST_F(BlockFileTest, SaveWritesTheExactLayout) {
  SetUpBlock3();
  ASSERT_EQ(SaveBlockFile(3, "C:\\DATFILES"), 0);
  EXPECT_EQ(ReadAll(Host("block03.dat")), kBlock3File);
}

TEST_F(BlockFileTest, LoadRestoresTheRunAndTheSelection) {
  WriteAll(Host("block03.dat"), kBlock3File);
  // These values differ from the file or lie outside it, so the test can tell what the load
  // changes from what it leaves.
  Block(3).ControlMode = kControlProbe;
  Block(3).Present = 1;
  Block(3).RunNumber = 17;
  ASSERT_EQ(LoadBlockFile(3, "C:\\DATFILES"), 0);
  const BlockInfo& block = Block(3);
  EXPECT_EQ(FieldView(block.ProgramName), "PCR30.PRG");
  EXPECT_EQ(FieldView(block.FolderPath), "C:\\KQR\\MAIN");
  EXPECT_EQ(FieldView(block.UserName), "ANNA");
  EXPECT_EQ(block.ControlMode, kControlBlock);
  EXPECT_EQ(block.IncubateTemp, 37.5F);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 3);
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewGraph);
  // Nothing else of the block is touched, nor any other block.
  EXPECT_EQ(block.Present, 1);
  EXPECT_EQ(block.RunNumber, 17);
  EXPECT_EQ(FieldView(Block(2).UserName), "GUEST");
}

TEST_F(BlockFileTest, RoundTripOfEveryNumberKeepsItsBytes) {
  // Every value stays inside what DecodeBlockRecord accepts: control mode n % 3 is 0 to 2, view
  // code n % 7 is 0 to 6, and selected block 8 - n is 0 to 8. The name "block0" + n holds because
  // n is a single digit.
  for (int n = 0; n <= kMaxBlocks; ++n) {
    SCOPED_TRACE(n);
    ResetBlockTable();
    CopyToField(Block(n).ProgramName, "P" + std::to_string(n) + ".PRG");
    CopyToField(Block(n).UserName, "USER" + std::to_string(n));
    CopyToField(Block(n).FolderPath, "C:\\KQR\\MAIN\\F" + std::to_string(n));
    Block(n).ControlMode = n % 3;
    Block(n).IncubateTemp = -4.25F * static_cast<float>(n);
    TheBlockSelection().SelectedBlock = 8 - n;
    TheBlockSelection().ViewCode = n % 7;
    ASSERT_EQ(SaveBlockFile(n, "C:\\DATFILES"), 0);
    const std::string name = "block0" + std::to_string(n) + ".dat";
    const std::vector<std::uint8_t> saved = ReadAll(Host(name.c_str()));

    // The reset between save and load means anything checked afterwards can only have come from
    // the file.
    ResetBlockTable();
    ASSERT_EQ(LoadBlockFile(n, "C:\\DATFILES"), 0);
    EXPECT_EQ(FieldView(Block(n).ProgramName), "P" + std::to_string(n) + ".PRG");
    EXPECT_EQ(TheBlockSelection().SelectedBlock, 8 - n);
    ASSERT_EQ(SaveBlockFile(n, "C:\\DATFILES"), 0);
    // Saving again after the load must give the same bytes, so no field is lost or altered in the
    // round trip.
    EXPECT_EQ(ReadAll(Host(name.c_str())), saved);
  }
}

TEST_F(BlockFileTest, EmptyNamesAreStillCoveredByTheCheckByte) {
  // Block 1 at its start-up values, except for an empty user name.
  CopyToField(Block(1).UserName, "");
  ASSERT_EQ(SaveBlockFile(1, "C:\\DATFILES"), 0);
  const std::vector<std::uint8_t> saved = ReadAll(Host("block01.dat"));
  ASSERT_EQ(saved.size(), kBlockFileSize);
  // Selected block 1, and -100.0 as 00 00 C8 C2: nothing else is non-zero.
  EXPECT_EQ(saved[0], 0x01 ^ 0xC8 ^ 0xC2);
  EXPECT_EQ(saved[4], 0x01);
  EXPECT_EQ(saved[130], 0xC8);
  EXPECT_EQ(saved[131], 0xC2);

  // File 00 from entry 0, which holds nothing: only the selection.
  TheBlockSelection().SelectedBlock = 0;
  ASSERT_EQ(SaveBlockFile(0, "C:\\DATFILES"), 0);
  // Entry 0 holds no names and zeros, and the selection is 0 with the main view in front, so every
  // byte, the check byte included, is zero.
  EXPECT_EQ(ReadAll(Host("block00.dat")), std::vector<std::uint8_t>(kBlockFileSize, 0));
  TheBlockSelection().SelectedBlock = 5;
  TheBlockSelection().ViewCode = kViewRemote;
  // Loading file 00 restores the selection even though entry 0 is no block.
  ASSERT_EQ(LoadBlockFile(0, "C:\\DATFILES"), 0);
  EXPECT_EQ(TheBlockSelection().SelectedBlock, 0);
  EXPECT_EQ(TheBlockSelection().ViewCode, kViewMain);
}

TEST_F(BlockFileTest, LongTextsAreCutToTheirAreas) {
  // The 15-byte program area keeps 14 characters and the 80-byte folder area keeps 79, each
  // followed by its terminator.
  CopyToField(Block(2).ProgramName, "NINETEEN-CHARS.PRG");
  CopyToField(Block(2).FolderPath, std::string(80, 'F'));
  ASSERT_EQ(SaveBlockFile(2, "C:\\DATFILES"), 0);
  ResetBlockTable();
  ASSERT_EQ(LoadBlockFile(2, "C:\\DATFILES"), 0);
  EXPECT_EQ(FieldView(Block(2).ProgramName), "NINETEEN-CHARS");
  EXPECT_EQ(FieldView(Block(2).FolderPath), std::string(79, 'F'));

  // The file has room for 19 characters of user name, the table for 11.
  WriteAll(Host("block02.dat"), Resealed(89, std::vector<std::uint8_t>(19, 'U')));
  ASSERT_EQ(LoadBlockFile(2, "C:\\DATFILES"), 0);
  EXPECT_EQ(FieldView(Block(2).UserName), std::string(11, 'U'));
}

TEST_F(BlockFileTest, UnsoundFilesRestoreNothing) {
  std::vector<std::uint8_t> longer = kBlock3File;
  longer.insert(longer.end(), {0x01, 0x02, 0x03});
  std::vector<std::uint8_t> changed = kBlock3File;
  // The byte is changed without resealing, so only the check byte can catch it.
  changed[100] = 'X';
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<std::uint8_t> nan_bytes(4);
  PutF32(nan_bytes, 0, nan);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int result;
  };
  // Bytes after the first 132 do not stop a load, which is why that case expects 0. Every other
  // case breaks one rule of DecodeBlockRecord or of the read.
  const std::vector<Case> cases = {
      {"131 bytes", std::vector<std::uint8_t>(kBlock3File.begin(), kBlock3File.end() - 1), 9999},
      {"133 and more bytes", longer, 0},
      {"empty file", {}, 9999},
      {"a changed byte", changed, 9999},
      {"selected block 9", Resealed(4, {9, 0, 0, 0}), 9999},
      {"selected block -1", Resealed(4, {0xFF, 0xFF, 0xFF, 0xFF}), 9999},
      {"view code 7", Resealed(8, {7}), 9999},
      {"control mode 3", Resealed(124, {3, 0, 0, 0}), 9999},
      {"temperature not a number", Resealed(128, nan_bytes), 9999},
      {"folder without terminator", Resealed(9, std::vector<std::uint8_t>(80, 'F')), 9999},
      {"user without terminator", Resealed(89, std::vector<std::uint8_t>(20, 'U')), 9999},
      {"program without terminator", Resealed(109, std::vector<std::uint8_t>(15, 'P')), 9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetBlockTable();
    WriteAll(Host("block03.dat"), c.bytes);
    EXPECT_EQ(LoadBlockFile(3, "C:\\DATFILES"), c.result);
    // A failed load must leave every checked value at its reset default.
    if (c.result != 0) {
      EXPECT_EQ(FieldView(Block(3).ProgramName), "");
      EXPECT_EQ(FieldView(Block(3).UserName), "GUEST");
      EXPECT_EQ(Block(3).IncubateTemp, -100.0F);
      EXPECT_EQ(TheBlockSelection().SelectedBlock, 1);
      EXPECT_EQ(TheBlockSelection().ViewCode, kViewMain);
    } else {
      EXPECT_EQ(FieldView(Block(3).ProgramName), "PCR30.PRG");
    }
  }
}

TEST_F(BlockFileTest, SavingOverALongerFileLeavesItsTail) {
  // A 200-byte file is already in place before the save.
  std::vector<std::uint8_t> old(200, 0x5C);
  WriteAll(Host("block03.dat"), old);
  SetUpBlock3();
  ASSERT_EQ(SaveBlockFile(3, "C:\\DATFILES"), 0);
  const std::vector<std::uint8_t> on_disk = ReadAll(Host("block03.dat"));
  // Saving does not truncate: the first 132 bytes are the new record and the remaining 68 are the
  // old ones.
  ASSERT_EQ(on_disk.size(), 200U);
  EXPECT_TRUE(std::equal(kBlock3File.begin(), kBlock3File.end(), on_disk.begin()));
  EXPECT_EQ(on_disk.back(), 0x5C);
}

TEST_F(BlockFileTest, WithoutAFolderTheChosenDataFolderIsUsed) {
  SetUpBlock3();
  // With default settings the chosen data folder is C:\DATFILES, as the file found there shows.
  ChooseFolders(Settings{});  // the instrument's folders
  ASSERT_EQ(SaveBlockFile(3), 0);
  EXPECT_EQ(ReadAll(Host("block03.dat")), kBlock3File);

  // The desktop PC's folder must exist before a save can succeed in it.
  fs::create_directories(root_ / "KQR" / "DATFILES");
  Settings desktop;
  desktop.UsingDeskTopPC = 1;
  ChooseFolders(desktop);
  // Nothing has been saved in the new folder yet, so the load fails and the file in C:\DATFILES is
  // not consulted.
  EXPECT_EQ(LoadBlockFile(3), 9999);  // not in the desktop PC's folder
  ASSERT_EQ(SaveBlockFile(3), 0);
  EXPECT_EQ(ReadAll(root_ / "KQR" / "DATFILES" / "block03.dat"), kBlock3File);
  EXPECT_EQ(LoadBlockFile(3), 0);
  // Restores the instrument's folders so that no later test inherits the desktop choice.
  ChooseFolders(Settings{});
}

TEST_F(BlockFileTest, BadNumbersFoldersAndMissingFiles) {
  struct Case {
    const char* name;
    int block;
    const char* folder;
  };
  const Case cases[] = {
      {"block 9", 9, "C:\\DATFILES"},
      {"block -1", -1, "C:\\DATFILES"},
      {"empty folder", 1, ""},
      {"missing folder", 1, "C:\\NOWHERE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SaveBlockFile(c.block, c.folder), 9999);
    EXPECT_EQ(LoadBlockFile(c.block, c.folder), 9999);
  }
  // Block 4 has no file, so the load fails and its user name keeps the reset default.
  EXPECT_EQ(LoadBlockFile(4, "C:\\DATFILES"), 9999);  // never saved
  EXPECT_EQ(FieldView(Block(4).UserName), "GUEST");
  // None of the failed calls left a file in the data folder.
  EXPECT_TRUE(fs::is_empty(root_ / "DATFILES"));
}

}  // namespace
}  // namespace calvex
