/*
 * Seals, writes, reads and checks fixed-size records kept at the start of small files named by
 * drive paths. It also packs little-endian numbers and zero-terminated texts into those records.
 * WriteCheckedRecord seals the caller's buffer in place, then writes it with pwrite and fsync.
 * ReadCheckedRecord fills the buffer and accepts it only when every byte arrived and VerifyRecord
 * passes. The Put and Get helpers share Fits, so an area outside the record is skipped on write
 * and reads as 0 or empty text.
 */
#include "frontend/state/CheckedRecord.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/paths/DrivePaths.h"

namespace calvex {

namespace {

// Compares size with what is left after offset instead of adding the two, so a huge offset cannot
// wrap round. With 12 bytes, offset 9 and size 4, only 3 bytes are left, so the area does not fit.
bool Fits(std::size_t record_size, std::size_t offset, std::size_t size) {
  return offset <= record_size && size <= record_size - offset;
}

// Closes the descriptor when the scope ends, on every path.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and says whether the close succeeded.
  bool Close() {
    // fd_ is cleared before closing so the destructor does not close the descriptor a second time.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string HostPathOf(std::string_view drive_path) {
  if (drive_path.empty()) {
    return {};
  }
  return platform::paths::HostPath(drive_path);
}

}  // namespace

std::uint8_t CheckByte(std::span<const std::uint8_t> record) {
  std::uint8_t check = 0;
  // Starting at 1 leaves byte 0 out, so after sealing the exclusive OR of all bytes is 0. Bytes
  // 0x01, 0x02 and 0x04 after byte 0 give 0x07.
  for (std::size_t i = 1; i < record.size(); ++i) {
    check = static_cast<std::uint8_t>(check ^ record[i]);
  }
  return check;
}

void SealRecord(std::span<std::uint8_t> record) {
  if (!record.empty()) {
    record[0] = CheckByte(record);
  }
}

bool VerifyRecord(std::span<const std::uint8_t> record) {
  return !record.empty() && record[0] == CheckByte(record);
}

int WriteCheckedRecord(std::string_view drive_path, std::span<std::uint8_t> record) {
  const std::string host = HostPathOf(drive_path);
  if (host.empty() || record.empty()) {
    return kRecordFailed;
  }
  // Byte 0 of the caller's buffer is changed here, before the file is opened.
  SealRecord(record);
  // Without O_TRUNC, a longer file keeps the bytes past the record.
  FileDescriptor file(::open(host.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (file.get() < 0) {
    return kRecordFailed;
  }
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t n = ::pwrite(file.get(), record.data() + written, record.size() - written,
                               static_cast<off_t>(written));
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // A return of 0 counts as failure so the loop cannot spin without progress.
    if (n <= 0) {
      return kRecordFailed;
    }
    written += static_cast<std::size_t>(n);
  }
  // These records exist to outlive a power failure.
  if (::fsync(file.get()) != 0) {
    return kRecordFailed;
  }
  // Errors can also show up at close, so its result decides the answer.
  return file.Close() ? kRecordOk : kRecordFailed;
}

int ReadCheckedRecord(std::string_view drive_path, std::span<std::uint8_t> record, bool* missing) {
  if (missing != nullptr) {
    *missing = false;
  }
  const std::string host = HostPathOf(drive_path);
  if (host.empty() || record.empty()) {
    return kRecordFailed;
  }
  FileDescriptor file(::open(host.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    // errno is read straight after open fails, before another call can change it.
    if (missing != nullptr) {
      *missing = (errno == ENOENT || errno == ENOTDIR);
    }
    return kRecordFailed;
  }
  std::size_t got = 0;
  while (got < record.size()) {
    const ssize_t n = ::read(file.get(), record.data() + got, record.size() - got);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    // End of file leaves got short, which fails the size test below.
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got != record.size() || !VerifyRecord(record)) {
    return kRecordFailed;
  }
  return kRecordOk;
}

void PutU32(std::span<std::uint8_t> record, std::size_t offset, std::uint32_t value) {
  if (!Fits(record.size(), offset, 4)) {
    return;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
    record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t GetU32(std::span<const std::uint8_t> record, std::size_t offset) {
  if (!Fits(record.size(), offset, 4)) {
    return 0;
  }
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  }
  return value;
}

void PutI32(std::span<std::uint8_t> record, std::size_t offset, std::int32_t value) {
  // The conversion keeps the bits, so -2 is stored as FE FF FF FF.
  PutU32(record, offset, static_cast<std::uint32_t>(value));
}

std::int32_t GetI32(std::span<const std::uint8_t> record, std::size_t offset) {
  return static_cast<std::int32_t>(GetU32(record, offset));
}

void PutF32(std::span<std::uint8_t> record, std::size_t offset, float value) {
  PutU32(record, offset, std::bit_cast<std::uint32_t>(value));
}

float GetF32(std::span<const std::uint8_t> record, std::size_t offset) {
  return std::bit_cast<float>(GetU32(record, offset));
}

void PutText(std::span<std::uint8_t> record, std::size_t offset, std::size_t size,
             std::string_view text) {
  // Size 0 is refused because size - 1 would wrap round.
  if (size == 0 || !Fits(record.size(), offset, size)) {
    return;
  }
  // Zeroing the whole area first leaves a terminator after at most size - 1 copied characters.
  std::fill_n(record.begin() + static_cast<std::ptrdiff_t>(offset), size, std::uint8_t{0});
  const std::size_t count = std::min(text.size(), size - 1);
  if (count > 0) {
    std::memcpy(record.data() + offset, text.data(), count);
  }
}

std::string_view GetText(std::span<const std::uint8_t> record, std::size_t offset,
                         std::size_t size) {
  if (!Fits(record.size(), offset, size)) {
    return {};
  }
  const char* area = reinterpret_cast<const char*>(record.data() + offset);
  // memchr looks no further than size bytes. The view points into record and is valid only while
  // record is.
  const void* end = std::memchr(area, '\0', size);
  return {area,
          end == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(end) - area)};
}

}  // namespace calvex
