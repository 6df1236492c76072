#pragma once
// Checked records: the fixed-size records of the front end's small data
// files (block files, diagnostics files, the alive time stamp, the logs).
// Byte 0 of a record is its check byte, the exclusive OR of every byte of
// the record taken while byte 0 is 0, so that a file that was cut short,
// changed or mixed with another record is noticed and not used. Multi-byte
// numbers are little-endian whatever the host.
//
// File operations take drive paths ("C:\DATFILES\block01.dat") and return 0
// on success and 9999 on any failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace calvex {

inline constexpr int kRecordOk = 0;
inline constexpr int kRecordFailed = 9999;

// The check byte of a record: the exclusive OR of bytes 1 to the end
// (byte 0 counts as 0). 0 for an empty record.
std::uint8_t CheckByte(std::span<const std::uint8_t> record);
// Sets byte 0 to the record's check byte (nothing for an empty record).
void SealRecord(std::span<std::uint8_t> record);
// Whether byte 0 is the check byte of the rest; an empty record is not.
bool VerifyRecord(std::span<const std::uint8_t> record);

// Seals the record and writes it from the start of the file, which is
// created when missing and never shortened when longer: bytes past the
// record stay as they were. The data reach the disk before 0 is returned.
int WriteCheckedRecord(std::string_view drive_path, std::span<std::uint8_t> record);

// Reads the first record.size() bytes of the file into record and checks
// them. 9999 when the file is missing, shorter than the record or fails
// the check; *missing (when given) then tells a missing file apart. The
// record's content is unspecified after a failure.
int ReadCheckedRecord(std::string_view drive_path, std::span<std::uint8_t> record,
                      bool* missing = nullptr);

// Little-endian numbers inside a record; offset + 4 must lie within it.
void PutU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value);
std::uint32_t GetU32(std::span<const std::uint8_t> record, std::size_t offset);
void PutI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value);
std::int32_t GetI32(std::span<const std::uint8_t> record, std::size_t offset);
// IEEE single precision, stored as its 32 bits.
void PutF32(std::span<std::uint8_t> record, std::size_t offset, float value);
float GetF32(std::span<const std::uint8_t> record, std::size_t offset);

// A zero-terminated text in a fixed area of a record: at most size - 1
// characters are written, the rest of the area is zero. Read gives the text
// up to its terminator; a text that fills the area without one reads as
// the whole area.
void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t size,
             std::string_view text);
std::string_view GetText(std::span<const std::uint8_t> record, std::size_t offset,
                         std::size_t size);

}  // namespace calvex
