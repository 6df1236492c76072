// Feeds arbitrary bytes to the block file reader, both from memory and from
// a file on a drive of its own, and to the checked record rules. A record
// that is accepted must restore into the block table without leaving a text
// unterminated, and saving it again must give a record that reads back the
// same.

#include <stdlib.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "frontend/state/BlockFile.h"
#include "frontend/state/BlockTable.h"
#include "frontend/state/CheckedRecord.h"
#include "fuzz/FuzzDrive.h"

namespace {

using namespace calvex;

template <std::size_t N>
void RequireTerminated(const char (&field)[N]) {
  if (std::memchr(field, '\0', N) == nullptr) {
    std::abort();
  }
}

std::filesystem::path FuzzDataFolder() {
  static const calvex::fuzzing::FuzzDrive drive("block");
  return drive.DataFolder();
}

void CheckRecordRules(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  SealRecord(copy);
  if (!copy.empty() && !VerifyRecord(copy)) {
    std::abort();  // a sealed record must verify
  }
  if (VerifyRecord(bytes) && (bytes.empty() || bytes[0] != CheckByte(bytes))) {
    std::abort();
  }
}

void CheckBlockRecord(std::span<const std::uint8_t> bytes) {
  BlockFileContent content;
  if (!DecodeBlockRecord(bytes, content)) {
    return;
  }
  if (bytes.size() != kBlockFileSize || !VerifyRecord(bytes)) {
    std::abort();
  }
  RequireTerminated(content.FolderPath);
  RequireTerminated(content.UserName);
  RequireTerminated(content.ProgramName);

  const int block = content.SelectedBlock;  // any entry will do
  ApplyBlockFile(block, content);
  const BlockInfo& entry = Block(block);
  RequireTerminated(entry.FolderPath);
  RequireTerminated(entry.UserName);
  RequireTerminated(entry.ProgramName);

  const BlockRecord again = EncodeBlockRecord(block);
  BlockFileContent reread;
  if (!DecodeBlockRecord(again, reread) || reread.SelectedBlock != content.SelectedBlock ||
      reread.ViewCode != content.ViewCode || reread.ControlMode != content.ControlMode ||
      std::bit_cast<std::uint32_t>(reread.IncubateTemp) !=
          std::bit_cast<std::uint32_t>(content.IncubateTemp) ||
      FieldView(reread.FolderPath) != FieldView(content.FolderPath) ||
      FieldView(reread.ProgramName) != FieldView(content.ProgramName) ||
      FieldView(reread.UserName) != FieldView(content.UserName).substr(0, kUserNameSize - 1)) {
    std::abort();
  }
}

void CheckBlockFileLoad(std::span<const std::uint8_t> bytes) {
  {
    std::ofstream out(FuzzDataFolder() / "block05.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  ResetBlockTable();
  const int result = LoadBlockFile(5, "C:\\DATFILES");
  BlockFileContent content;
  const bool sound =
      bytes.size() >= kBlockFileSize && DecodeBlockRecord(bytes.first(kBlockFileSize), content);
  if ((result == 0) != sound) {
    std::abort();  // the file and the memory reader disagree
  }
  if (result != 0 &&
      (FieldView(Block(5).UserName) != "GUEST" || TheBlockSelection().SelectedBlock != 1)) {
    std::abort();  // a refused file restored something
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckRecordRules(bytes);
  CheckBlockRecord(bytes);
  if (size >= kBlockFileSize) {
    CheckBlockRecord(bytes.first(kBlockFileSize));
  }
  // Going through a file is slow; sizes far from a record's add nothing that
  // the reader's size check does not already decide.
  if (size + 1 >= kBlockFileSize && size <= kBlockFileSize + 8) {
    CheckBlockFileLoad(bytes);
  }
  ResetBlockTable();
  return 0;
}
