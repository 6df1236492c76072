#include "utilities/StructuralUtils/FifoFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/clock/Clock.h"

namespace {

constexpr const char* kLockSuffix = "LOCK";
constexpr long kReadPositionOffset = 0;
constexpr long kWritePositionOffset = 4;

void PutLittleEndian32(std::uint32_t value, std::uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

std::uint32_t GetLittleEndian32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | in[i];
  }
  return value;
}

}  // namespace

FifoFile::FifoFile(UseLock use_lock) : use_lock_(use_lock == UseLock::kYes ? 1u : 0u) {}

FifoFile::~FifoFile() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  if (lock_held_) {
    RemoveLock();
  }
}

bool FifoFile::PathUsable(const char* path) {
  return path != nullptr && path[0] != '\0' &&
         ::strnlen(path, kMaxPathLength + 1) <= kMaxPathLength;
}

FifoFile::LockAttempt FifoFile::CreateLockFile(const std::string& queue_path) {
  const std::string lock_path = queue_path + kLockSuffix;
  const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    ::close(fd);
    return LockAttempt::kTaken;
  }
  return errno == EEXIST ? LockAttempt::kHeldElsewhere : LockAttempt::kFailed;
}

bool FifoFile::AcquireLock() {
  for (std::uint32_t attempt = 0; attempt < kLockAttempts; ++attempt) {
    switch (CreateLockFile(path_)) {
      case LockAttempt::kTaken:
        lock_held_ = true;
        return true;
      case LockAttempt::kFailed:
        // A lock file that cannot be made at all (no such directory, no
        // permission) will not appear by waiting for it.
        CALVEX_SET_ERROR(error_, kFileOperationFailed);
        return false;
      case LockAttempt::kHeldElsewhere:
        platform::CurrentClock().SleepMs(kLockRetryMs);
        break;
    }
  }
  CALVEX_SET_ERROR(error_, kLockNotObtained);
  return false;
}

bool FifoFile::RemoveLock() {
  if (!lock_held_) {
    // Someone else's lock file is never removed.
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  const std::string lock_path = path_ + kLockSuffix;
  if (::unlink(lock_path.c_str()) != 0) {
    if (errno == ENOENT) {
      lock_held_ = false;
    }
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  lock_held_ = false;
  return true;
}

int FifoFile::Open(const char* path) {
  if (!PathUsable(path)) {
    CALVEX_SET_ERROR(error_, kNoPath);
    return 0;
  }
  if (stream_ != nullptr) {
    CALVEX_SET_ERROR(error_, kOpenedTwice);
    return 0;
  }
  path_ = path;
  if (use_lock_ != 0 && !AcquireLock()) {
    return 0;
  }
  std::uint64_t file_size_bytes = 0;
  if (!OpenStream(file_size_bytes)) {
    if (lock_held_) {
      const InternalError cause = error_;
      RemoveLock();
      error_ = cause;
    }
    return 0;
  }
  // A failed compaction leaves the queue as it was, so the open stands.
  Compact(file_size_bytes);
  CALVEX_SET_ERROR(error_, kDone);
  return 1;
}

bool FifoFile::OpenStream(std::uint64_t& file_size_bytes) {
  int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  const bool created = fd >= 0;
  if (!created && errno == EEXIST) {
    fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  }
  if (fd < 0) {
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  if (created) {
    if (!CreateQueueFile(fd)) {
      return false;
    }
    file_size_bytes = kHeaderBytes;
    return true;
  }

  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  // Reading the header of a pipe or a device could block for ever.
  if (!S_ISREG(status.st_mode)) {
    ::close(fd);
    CALVEX_SET_ERROR(error_, kNotAQueueFile);
    return false;
  }
  stream_ = ::fdopen(fd, "r+b");
  if (stream_ == nullptr) {
    ::close(fd);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  file_size_bytes = static_cast<std::uint64_t>(status.st_size);
  if (!ReadHeader(file_size_bytes)) {
    Forget();
    return false;
  }
  return true;
}

bool FifoFile::CreateQueueFile(int fd) {
  stream_ = ::fdopen(fd, "w+b");
  if (stream_ == nullptr) {
    ::close(fd);
  } else {
    read_position_ = kHeaderBytes;
    write_position_ = kHeaderBytes;
    if (WriteHeader()) {
      return true;
    }
    Forget();
  }
  // An empty file left behind would be refused as no queue by every later
  // open, so the half-made file goes again.
  ::unlink(path_.c_str());
  CALVEX_SET_ERROR(error_, kFileOperationFailed);
  return false;
}

bool FifoFile::ReadHeader(std::uint64_t file_size_bytes) {
  // Positions outside the file would make every later read and write
  // land in the wrong place, so such a file is not used at all.
  if (file_size_bytes < kHeaderBytes) {
    CALVEX_SET_ERROR(error_, kNotAQueueFile);
    return false;
  }
  std::array<std::uint8_t, kHeaderBytes> header{};
  if (std::fseek(stream_, 0, SEEK_SET) != 0 ||
      std::fread(header.data(), 1, header.size(), stream_) != header.size()) {
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  const std::uint32_t read_position = GetLittleEndian32(header.data());
  const std::uint32_t write_position = GetLittleEndian32(header.data() + 4);
  if (read_position < kHeaderBytes || write_position < read_position ||
      write_position > file_size_bytes) {
    CALVEX_SET_ERROR(error_, kNotAQueueFile);
    return false;
  }
  read_position_ = read_position;
  write_position_ = write_position;
  return true;
}

bool FifoFile::WriteHeaderField(long offset, std::uint32_t value) {
  std::array<std::uint8_t, 4> field{};
  PutLittleEndian32(value, field.data());
  return std::fseek(stream_, offset, SEEK_SET) == 0 &&
         std::fwrite(field.data(), 1, field.size(), stream_) == field.size() &&
         std::fflush(stream_) == 0;
}

bool FifoFile::WriteHeader() {
  std::array<std::uint8_t, kHeaderBytes> header{};
  PutLittleEndian32(read_position_, header.data());
  PutLittleEndian32(write_position_, header.data() + 4);
  return std::fseek(stream_, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), stream_) == header.size() &&
         std::fflush(stream_) == 0;
}

bool FifoFile::ReadAt(std::uint32_t position, std::uint8_t* buffer, std::uint32_t n) {
  if (::fseeko(stream_, static_cast<off_t>(position), SEEK_SET) != 0 ||
      std::fread(buffer, 1, n, stream_) != n) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return false;
  }
  return true;
}

void FifoFile::Forget() {
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  read_position_ = 0;
  write_position_ = 0;
}

int FifoFile::Close() {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return 0;
  }
  bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!closed) {
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
  }
  // The lock goes even when the file did not close cleanly; otherwise it
  // would block the queue for every process from now on.
  if (use_lock_ != 0 && !RemoveLock()) {
    closed = false;
  }
  read_position_ = 0;
  write_position_ = 0;
  if (!closed) {
    return 0;
  }
  CALVEX_SET_ERROR(error_, kDone);
  return 1;
}

InternalError& FifoFile::Error() {
  return error_;
}

int FifoFile::Push(const std::uint8_t* bytes, std::uint32_t n) {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return 0;
  }
  if (n == 0) {
    return 1;
  }
  if (bytes == nullptr) {
    CALVEX_SET_ERROR(error_, kNoPath);
    return 0;
  }
  // The header holds 32-bit positions; a queue that would grow past them
  // refuses the bytes instead of wrapping its write position.
  if (n > std::numeric_limits<std::uint32_t>::max() - write_position_) {
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return 0;
  }
  const std::uint32_t new_write_position = write_position_ + n;
  // Until the header names the new position, the bytes are not part of
  // the queue, so a failure on the way leaves the queue as it was.
  if (::fseeko(stream_, static_cast<off_t>(write_position_), SEEK_SET) != 0 ||
      std::fwrite(bytes, 1, n, stream_) != n ||
      !WriteHeaderField(kWritePositionOffset, new_write_position)) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return 0;
  }
  write_position_ = new_write_position;
  return 1;
}

int FifoFile::Pop(std::uint8_t* buffer, std::uint32_t& n) {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return 0;
  }
  if (buffer == nullptr && n > 0) {
    CALVEX_SET_ERROR(error_, kNoPath);
    return 0;
  }
  // Bytes past the write position are not part of the queue, whatever the
  // file holds there.
  const std::uint32_t wanted = std::min(n, write_position_ - read_position_);
  std::size_t taken = 0;
  if (wanted > 0) {
    if (::fseeko(stream_, static_cast<off_t>(read_position_), SEEK_SET) != 0) {
      CALVEX_SET_ERROR(error_, kFileOperationFailed);
      return 0;
    }
    taken = std::fread(buffer, 1, wanted, stream_);
  }
  if (taken == 0) {
    if (std::ferror(stream_) != 0) {
      std::clearerr(stream_);
      CALVEX_SET_ERROR(error_, kFileOperationFailed);
    } else {
      std::clearerr(stream_);
      CALVEX_SET_ERROR(error_, kNothingToTake);
    }
    return 0;
  }
  const auto new_read_position = static_cast<std::uint32_t>(read_position_ + taken);
  if (!WriteHeaderField(kReadPositionOffset, new_read_position)) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return 0;
  }
  read_position_ = new_read_position;
  n = static_cast<std::uint32_t>(taken);
  CALVEX_SET_ERROR(error_, kDone);
  return 1;
}

int FifoFile::PeekFront(std::uint8_t* buffer, std::uint32_t n) {
  return PeekHeld(buffer, n, Held::kOldest);
}

int FifoFile::PeekBack(std::uint8_t* buffer, std::uint32_t n) {
  return PeekHeld(buffer, n, Held::kNewest);
}

int FifoFile::PeekHeld(std::uint8_t* buffer, std::uint32_t n, Held which) {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return 0;
  }
  if (n == 0) {
    return 1;
  }
  if (buffer == nullptr) {
    CALVEX_SET_ERROR(error_, kNoPath);
    return 0;
  }
  // Only held bytes are offered: none already taken, none past the write position.
  if (n > write_position_ - read_position_) {
    CALVEX_SET_ERROR(error_, kNothingToTake);
    return 0;
  }
  const std::uint32_t start = which == Held::kOldest ? read_position_ : write_position_ - n;
  return ReadAt(start, buffer, n) ? 1 : 0;
}

int FifoFile::IsEmpty() const {
  return stream_ != nullptr && read_position_ == write_position_ ? 1 : 0;
}

std::FILE* FifoFile::Stream() {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return nullptr;
  }
  if (std::fseek(stream_, 0, SEEK_SET) != 0) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return nullptr;
  }
  return stream_;
}

int FifoFile::TakeLock(const char* path) {
  if (!PathUsable(path)) {
    return 0;
  }
  return CreateLockFile(path) == LockAttempt::kTaken ? 1 : 0;
}

int FifoFile::ReleaseLock() {
  if (stream_ == nullptr) {
    CALVEX_SET_ERROR(error_, kNotOpen);
    return 0;
  }
  return RemoveLock() ? 1 : 0;
}

int FifoFile::Compact(std::uint64_t file_size_bytes) {
  if (IsEmpty() == 0 || file_size_bytes < kCompactionBytes) {
    return 0;
  }
  // The new stream is made (and the file truncated) before the old one is
  // closed, so that a file that cannot be truncated leaves the queue open
  // and usable. Nothing may stay buffered in the old stream, or closing it
  // would write into the truncated file.
  if (std::fflush(stream_) != 0) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return 0;
  }
  std::FILE* const fresh = std::fopen(path_.c_str(), "w+be");
  if (fresh == nullptr) {
    CALVEX_SET_ERROR(error_, kTruncationFailed);
    return 0;
  }
  std::fclose(stream_);
  stream_ = fresh;
  read_position_ = kHeaderBytes;
  write_position_ = kHeaderBytes;
  if (!WriteHeader()) {
    std::clearerr(stream_);
    CALVEX_SET_ERROR(error_, kFileOperationFailed);
    return 0;
  }
  return 1;
}
