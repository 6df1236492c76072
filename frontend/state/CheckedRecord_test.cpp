/*
 * Tests the checked-record helpers in memory and, through a temporary drive C:, the record files
 * on disk. The in-memory tests check check bytes, number layout and text areas byte by byte. The
 * file tests write with WriteCheckedRecord or lay down raw bytes with WriteAll. They then read
 * back with ReadCheckedRecord, or with ReadAll on the host path, which goes around the module's
 * checks.
 */
#include "frontend/state/CheckedRecord.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths/ScopedTempDrive.h"

namespace calvex {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncates, so the file holds exactly the bytes given, including short, empty or damaged ones.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Drive C: in a temporary directory, with the data folder C:\DATFILES.
class CheckedRecordFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(drive_.Valid()); }
  fs::path Host(const char* name) const { return root_ / "DATFILES" / name; }

  platform::paths::ScopedTempDrive drive_{"records", {"C:\\DATFILES"}};
  // Declared after drive_ so that drive_ is built first and Root() can be called on it.
  const fs::path root_{drive_.Root()};
};

TEST(CheckByteTest, ExclusiveOrOfEverythingButByteZero) {
  struct Case {
    std::vector<std::uint8_t> record;
    std::uint8_t check;
  };
  // Byte 0 never counts: a lone 0xFF gives 0, and 0xF0 ^ 0x0F ^ 0xFF also gives 0.
  const std::vector<Case> cases = {
      {{}, 0x00},
      {{0xFF}, 0x00},
      {{0x00, 0x00, 0x00, 0x00}, 0x00},
      {{0x77, 0x00, 0x00, 0x00, 0x01, 0x02, 0x04}, 0x07},
      {{0x00, 0x00, 0x00, 0x00, 0xF0, 0x0F, 0xFF}, 0x00},
      {{0x12, 0x00, 0x00, 0x00, 'G', 'U', 'E', 'S', 'T'}, 'G' ^ 'U' ^ 'E' ^ 'S' ^ 'T'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckByte(c.record), c.check);
  }
}

TEST(CheckByteTest, AnyChangedByteMakesTheRecordUnreadable) {
  std::array<std::uint8_t, 64> record{};
  // Bytes from 4 on get i * 37 cut to 8 bits, so the record is not all zero before sealing.
  for (std::size_t i = 4; i < record.size(); ++i) {
    record[i] = static_cast<std::uint8_t>(i * 37);
  }
  SealRecord(record);
  ASSERT_TRUE(VerifyRecord(record));
  // Changing bits of one byte, byte 0 included, changes one side of the check, so every such
  // record must fail.
  for (std::size_t i = 0; i < record.size(); ++i) {
    for (const int change : {0x01, 0x80, 0xFF, 0x5A}) {
      std::array<std::uint8_t, 64> changed = record;
      changed[i] = static_cast<std::uint8_t>(changed[i] ^ change);
      EXPECT_FALSE(VerifyRecord(changed)) << "byte " << i << " changed by " << change;
    }
  }
  EXPECT_FALSE(VerifyRecord(std::span<const std::uint8_t>{}));
}

TEST(LittleEndianTest, NumbersAreStoredLowByteFirst) {
  std::array<std::uint8_t, 12> record{};
  PutU32(record, 0, 0x11223344U);
  PutI32(record, 4, -2);
  PutF32(record, 8, -100.0F);
  const std::array<std::uint8_t, 12> expected = {0x44, 0x33, 0x22, 0x11, 0xFE, 0xFF,
                                                 0xFF, 0xFF, 0x00, 0x00, 0xC8, 0xC2};
  EXPECT_EQ(record, expected);
  EXPECT_EQ(GetU32(record, 0), 0x11223344U);
  EXPECT_EQ(GetI32(record, 4), -2);
  EXPECT_EQ(GetF32(record, 8), -100.0F);

  // Nothing is read or written past the record.
  PutU32(record, 9, 0xFFFFFFFFU);
  // Offset 9 leaves only 3 bytes, and offset SIZE_MAX would wrap if added to 4. Both writes are
  // skipped, as the unchanged bytes show.
  PutU32(record, static_cast<std::size_t>(-1), 0xFFFFFFFFU);
  EXPECT_EQ(record, expected);
  EXPECT_EQ(GetU32(record, 9), 0U);
}

TEST(RecordTextTest, TextsAreCutAndZeroFilled) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // The area is 15 bytes, so at most 14 characters are kept. The 15-character and 100-character
  // texts are cut to 14.
  const std::vector<Case> cases = {
      {"", ""},
      {"ANNA", "ANNA"},
      {"FOURTEEN-CHARS", "FOURTEEN-CHARS"},
      {"FIFTEEN-CHARS..", "FIFTEEN-CHARS."},
      {std::string(100, 'q'), std::string(14, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint8_t, 20> record;
    // 0xEE marks bytes that must stay untouched: 0, 1 and 17 lie just outside the area of bytes 2
    // to 16.
    record.fill(0xEE);
    PutText(record, 2, 15, c.text);
    EXPECT_EQ(GetText(record, 2, 15), c.stored);
    for (std::size_t i = 2 + c.stored.size(); i < 17; ++i) {
      EXPECT_EQ(record[i], 0) << i;
    }
    EXPECT_EQ(record[0], 0xEE);
    EXPECT_EQ(record[1], 0xEE);
    EXPECT_EQ(record[17], 0xEE);
  }
  // An area without a terminator reads as the whole area, never further.
  std::array<std::uint8_t, 6> full = {'A', 'B', 'C', 'D', 'E', 'F'};
  EXPECT_EQ(GetText(full, 1, 3), "BCD");
  // Offset 4 plus size 3 passes the 6-byte record's end, so the area is refused and reads empty
  // rather than partly.
  EXPECT_EQ(GetText(full, 4, 3), "");
}

TEST_F(CheckedRecordFileTest, WriteThenReadGivesTheSameRecord) {
  std::array<std::uint8_t, 64> record{};
  PutU32(record, 4, 1234);
  PutText(record, 20, 20, "No Date");
  // The record is sealed in place, so afterwards it can be compared byte for byte with the file.
  ASSERT_EQ(WriteCheckedRecord("C:\\DATFILES\\Diag01.dat", record), 0);
  const std::vector<std::uint8_t> on_disk = ReadAll(Host("Diag01.dat"));
  ASSERT_EQ(on_disk.size(), 64U);
  EXPECT_TRUE(std::equal(on_disk.begin(), on_disk.end(), record.begin()));
  EXPECT_EQ(on_disk[0], CheckByte(record));

  std::array<std::uint8_t, 64> back{};
  // Starts true so the test shows that the read clears it.
  bool missing = true;
  EXPECT_EQ(ReadCheckedRecord("C:\\DATFILES\\Diag01.dat", back, &missing), 0);
  EXPECT_FALSE(missing);
  EXPECT_EQ(back, record);
}

TEST_F(CheckedRecordFileTest, ALongerFileKeepsItsTailAndReadsItsFirstRecord) {
  // A 100-byte file, longer than the 64-byte record, shows that writing does not shorten it.
  std::vector<std::uint8_t> old(100, 0xAB);
  WriteAll(Host("Diag02.dat"), old);
  std::array<std::uint8_t, 64> record{};
  PutU32(record, 4, 7);
  ASSERT_EQ(WriteCheckedRecord("C:\\DATFILES\\Diag02.dat", record), 0);
  const std::vector<std::uint8_t> on_disk = ReadAll(Host("Diag02.dat"));
  ASSERT_EQ(on_disk.size(), 100U);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), on_disk.begin()));
  EXPECT_TRUE(std::all_of(on_disk.begin() + 64, on_disk.end(), [](auto b) { return b == 0xAB; }));

  std::array<std::uint8_t, 64> back{};
  EXPECT_EQ(ReadCheckedRecord("C:\\DATFILES\\Diag02.dat", back), 0);
  EXPECT_EQ(GetU32(back, 4), 7U);
}

TEST_F(CheckedRecordFileTest, UnreadableFilesGive9999) {
  std::array<std::uint8_t, 64> good{};
  PutU32(good, 8, 99);
  SealRecord(good);
  std::vector<std::uint8_t> damaged(good.begin(), good.end());
  damaged[40] ^= 0x10;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool create;
    bool missing;
  };
  // The cases are one byte short, empty, one bit flipped at byte 40, and never created.
  const std::vector<Case> cases = {
      {"short", std::vector<std::uint8_t>(good.begin(), good.end() - 1), true, false},
      {"empty", {}, true, false},
      {"damaged", damaged, true, false},
      {"missing", {}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".dat";
    if (c.create) {
      WriteAll(Host(file.c_str()), c.bytes);
    }
    std::array<std::uint8_t, 64> back{};
    // Set opposite to the expectation so each case proves the flag was written.
    bool missing = !c.missing;
    EXPECT_EQ(ReadCheckedRecord("C:\\DATFILES\\" + file, back, &missing), 9999);
    EXPECT_EQ(missing, c.missing);
  }
  std::array<std::uint8_t, 64> back{};
  EXPECT_EQ(ReadCheckedRecord("", back), 9999);
  EXPECT_EQ(ReadCheckedRecord("C:\\DATFILES", back), 9999);  // a folder
}

TEST_F(CheckedRecordFileTest, WritesThatCannotHappenGive9999) {
  std::array<std::uint8_t, 16> record{};
  EXPECT_EQ(WriteCheckedRecord("", record), 9999);
  // Creating a file does not create its folder, so a path through a missing folder fails.
  EXPECT_EQ(WriteCheckedRecord("C:\\NOFOLDER\\x.dat", record), 9999);
  EXPECT_EQ(WriteCheckedRecord("C:\\DATFILES", record), 9999);
  // An empty record is refused before the file is opened, so no file appears.
  EXPECT_EQ(WriteCheckedRecord("C:\\DATFILES\\empty.dat", std::span<std::uint8_t>{}), 9999);
  EXPECT_FALSE(fs::exists(Host("empty.dat")));
}

}  // namespace
}  // namespace calvex
