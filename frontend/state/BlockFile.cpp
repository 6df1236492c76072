/*
 * Maps one block table entry and the global selection to and from the fixed 132-byte block record,
 * and reads or writes that record at a path built from the data folder. Saving builds the path,
 * encodes from the live table, then calls WriteCheckedRecord. Loading builds the path, calls
 * ReadCheckedRecord and DecodeBlockRecord, and runs ApplyBlockFile only when both succeed, so a
 * bad file leaves the table and selection unchanged. An empty path is the path step's only failure
 * signal.
 */
#include "frontend/state/BlockFile.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/state/CheckedRecord.h"
#include "frontend/shell/Folders.h"
#include "frontend/state/BlockTable.h"

namespace calvex {

namespace {

// A text area is sound when it holds its terminator.
bool Terminated(std::span<const std::uint8_t> record, std::size_t offset, std::size_t size) {
  // memchr stops at the area's end, so a text filling its area with no zero is rejected before
  // GetText could read on into the next field.
  return std::memchr(record.data() + offset, 0, size) != nullptr;
}

}  // namespace

std::string BlockFileName(int block) {
  if (!IsTableIndex(block)) {
    return {};
  }
  char name[16];
  std::snprintf(name, sizeof name, "\\block%02d.dat", block);
  return name;
}

std::string BlockFilePath(std::string_view data_folder, int block) {
  // One separator between folder and name, whether or not the folder ends
  // with one.
  while (!data_folder.empty() && (data_folder.back() == '\\' || data_folder.back() == '/')) {
    data_folder.remove_suffix(1);
  }
  if (data_folder.empty() || !IsTableIndex(block)) {
    return {};
  }
  return std::string(data_folder) + BlockFileName(block);
}

BlockRecord EncodeBlockRecord(int block) {
  // The record starts zero-filled, so reserved bytes 1 to 3 and the unused tails of the text areas
  // are written as zeros.
  BlockRecord record{};
  const BlockInfo& entry = Block(block);
  const BlockSelection& selection = TheBlockSelection();
  PutI32(record, kBlockFileSelectedAt, selection.SelectedBlock);
  record[kBlockFileViewAt] = static_cast<std::uint8_t>(selection.ViewCode);
  PutText(record, kBlockFileFolderAt, kBlockFileFolderSize, FieldView(entry.FolderPath));
  PutText(record, kBlockFileUserAt, kBlockFileUserSize, FieldView(entry.UserName));
  PutText(record, kBlockFileProgramAt, kBlockFileProgramSize, FieldView(entry.ProgramName));
  PutI32(record, kBlockFileControlAt, entry.ControlMode);
  PutF32(record, kBlockFileTempAt, entry.IncubateTemp);
  // Sealing comes after every field is in place, so the check byte covers them all.
  SealRecord(record);
  return record;
}

bool DecodeBlockRecord(std::span<const std::uint8_t> bytes, BlockFileContent& content) {
  if (bytes.size() != kBlockFileSize || !VerifyRecord(bytes)) {
    return false;
  }
  // Fields are read into a local copy, and content is assigned only after every check passes.
  BlockFileContent read;
  read.SelectedBlock = GetI32(bytes, kBlockFileSelectedAt);
  read.ViewCode = bytes[kBlockFileViewAt];
  read.ControlMode = GetI32(bytes, kBlockFileControlAt);
  read.IncubateTemp = GetF32(bytes, kBlockFileTempAt);
  // All range and terminator checks run before any text is copied out.
  if (!IsTableIndex(read.SelectedBlock) || read.ViewCode > kViewRemote ||
      read.ControlMode < kControlCalculated || read.ControlMode > kControlProbe ||
      !std::isfinite(read.IncubateTemp) ||
      !Terminated(bytes, kBlockFileFolderAt, kBlockFileFolderSize) ||
      !Terminated(bytes, kBlockFileUserAt, kBlockFileUserSize) ||
      !Terminated(bytes, kBlockFileProgramAt, kBlockFileProgramSize)) {
    return false;
  }
  CopyToField(read.FolderPath, GetText(bytes, kBlockFileFolderAt, kBlockFileFolderSize));
  CopyToField(read.UserName, GetText(bytes, kBlockFileUserAt, kBlockFileUserSize));
  CopyToField(read.ProgramName, GetText(bytes, kBlockFileProgramAt, kBlockFileProgramSize));
  content = read;
  return true;
}

void ApplyBlockFile(int block, const BlockFileContent& content) {
  if (!IsTableIndex(block)) {
    return;
  }
  BlockInfo& entry = Block(block);
  CopyToField(entry.ProgramName, FieldView(content.ProgramName));
  CopyToField(entry.FolderPath, FieldView(content.FolderPath));
  CopyToField(entry.UserName, FieldView(content.UserName));
  entry.ControlMode = content.ControlMode;
  entry.IncubateTemp = content.IncubateTemp;
  BlockSelection& selection = TheBlockSelection();
  // The selection is global, so restoring any block's file, file 00 included, overwrites the
  // selected block and view code.
  selection.SelectedBlock = content.SelectedBlock;
  selection.ViewCode = content.ViewCode;
}

int SaveBlockFile(int block, std::string_view data_folder) {
  const std::string path = BlockFilePath(data_folder, block);
  if (path.empty()) {
    return kRecordFailed;
  }
  BlockRecord record = EncodeBlockRecord(block);
  return WriteCheckedRecord(path, record);
}

int LoadBlockFile(int block, std::string_view data_folder) {
  const std::string path = BlockFilePath(data_folder, block);
  if (path.empty()) {
    return kRecordFailed;
  }
  BlockRecord record{};
  BlockFileContent content;
  if (ReadCheckedRecord(path, record) != kRecordOk || !DecodeBlockRecord(record, content)) {
    return kRecordFailed;
  }
  ApplyBlockFile(block, content);
  return kRecordOk;
}

int SaveBlockFile(int block) {
  return SaveBlockFile(block, DataFolder());
}

int LoadBlockFile(int block) {
  return LoadBlockFile(block, DataFolder());
}

}  // namespace calvex
