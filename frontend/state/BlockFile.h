#pragma once
// The block files "\block%02d.dat" (00 to 08) in the data folder: what a
// run needs to be picked up again after a power failure or a restart. Each
// is one 132-byte checked record with the block's ProgramName, FolderPath,
// UserName, ControlMode and IncubateTemp, and the global part: the
// selected block and the code of the view in front. File 00 is saved from
// entry 0 of the block table, which no block occupies, so it carries the
// global part only.
//
// Record layout (little-endian):
//   0   1  check byte        1   3  zero
//   4   4  selected block    8   1  view code
//   9  80  FolderPath, zero-terminated (at most 79 characters)
//  89  20  UserName, zero-terminated
// 109  15  ProgramName, zero-terminated (at most 14 characters)
// 124   4  ControlMode     128   4  IncubateTemp, IEEE single precision
//
// The data folder is a drive path such as "C:\DATFILES"; without one the
// folder chosen at start-up (DataFolder()) is used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace calvex {

inline constexpr std::size_t kBlockFileSize = 132;
using BlockRecord = std::array<std::uint8_t, kBlockFileSize>;

// Offsets and sizes of the record's parts.
inline constexpr std::size_t kBlockFileSelectedAt = 4;
inline constexpr std::size_t kBlockFileViewAt = 8;
inline constexpr std::size_t kBlockFileFolderAt = 9;
inline constexpr std::size_t kBlockFileFolderSize = 80;
inline constexpr std::size_t kBlockFileUserAt = 89;
inline constexpr std::size_t kBlockFileUserSize = 20;
inline constexpr std::size_t kBlockFileProgramAt = 109;
inline constexpr std::size_t kBlockFileProgramSize = 15;
inline constexpr std::size_t kBlockFileControlAt = 124;
inline constexpr std::size_t kBlockFileTempAt = 128;

// What one block file holds.
struct BlockFileContent {
  std::int32_t SelectedBlock = 0;
  std::uint8_t ViewCode = 0;
  char FolderPath[kBlockFileFolderSize] = {};
  char UserName[kBlockFileUserSize] = {};
  char ProgramName[kBlockFileProgramSize] = {};
  std::int32_t ControlMode = 0;
  float IncubateTemp = 0.0F;
};

// "\block03.dat" for block 3; "" for a number outside 0 to 8.
std::string BlockFileName(int block);
// The file's drive path in the data folder; "" when the number is outside
// 0 to 8 or the folder is empty.
std::string BlockFilePath(std::string_view data_folder, int block);

// The record of block entry n (0 to 8) of the table with the current
// selection and view code, sealed. Texts longer than their areas are cut.
BlockRecord EncodeBlockRecord(int block);

// Reads a record of exactly kBlockFileSize bytes. False, leaving content
// as it was, when the size or the check byte is wrong or the record cannot
// have been written by this program: a selected block outside 0 to 8, a
// view code above 6, a text without its terminator, a control mode other
// than 0 to 2, or a temperature that is no number.
bool DecodeBlockRecord(std::span<const std::uint8_t> bytes, BlockFileContent& content);

// Puts what a block file holds into table entry n (0 to 8) and the
// selection. UserName is cut to the table's width.
void ApplyBlockFile(int block, const BlockFileContent& content);

// Writes the block file of entry n (0 to 8). 0, or 9999 for a bad number,
// an empty folder or a failed write.
int SaveBlockFile(int block, std::string_view data_folder);

// Reads the block file of entry n and, when it is sound, restores the
// entry's ProgramName, FolderPath, UserName, ControlMode and IncubateTemp
// and the selected block and view code. 0, or 9999 (nothing restored) for
// a bad number, an empty folder, a missing, short or damaged file.
int LoadBlockFile(int block, std::string_view data_folder);

// The same in the data folder chosen at start-up.
int SaveBlockFile(int block);
int LoadBlockFile(int block);

}  // namespace calvex
