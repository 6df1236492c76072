#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "utilities/InternalError.h"

// A byte queue kept in an ordinary file, through which separate processes
// pass bytes to each other: writers append at the tail, a reader takes from
// the head. The file starts with an 8-byte header, the read position and
// the write position as 32-bit little-endian numbers, followed by the bytes.
// A lock file (the queue's path with "LOCK" appended) exists exactly while a
// process holds the queue, between its open and its close.
//
// Operations return 1 on success and 0 on failure, with the cause in Error().
class FifoFile {
 public:
  // Codes recorded in Error().
  static constexpr std::uint32_t kDone = 0;
  // No path, a path longer than kMaxPathLength, or no buffer given.
  static constexpr std::uint32_t kNoPath = 2;
  static constexpr std::uint32_t kOpenedTwice = 5;
  static constexpr std::uint32_t kFileOperationFailed = 6;
  static constexpr std::uint32_t kLockNotObtained = 7;
  static constexpr std::uint32_t kTruncationFailed = 8;
  static constexpr std::uint32_t kNotOpen = 9;
  static constexpr std::uint32_t kNothingToTake = 10;
  // The file is not a queue: shorter than its header, header positions
  // outside the file, or not a regular file.
  static constexpr std::uint32_t kNotAQueueFile = 11;

  static constexpr std::size_t kMaxPathLength = 256;
  static constexpr std::uint32_t kHeaderBytes = 8;
  static constexpr std::uint32_t kLockAttempts = 5000;
  static constexpr std::uint32_t kLockRetryMs = 1;
  // An empty queue file at least this long is cut back to its header.
  static constexpr std::uint64_t kCompactionBytes = 10240;

  enum class UseLock { kNo, kYes };

  explicit FifoFile(UseLock use_lock);
  FifoFile(const FifoFile&) = delete;
  FifoFile& operator=(const FifoFile&) = delete;

  // Closes the file if it is open and removes the lock file if this object
  // holds it (never one that another process holds).
  virtual ~FifoFile();

  // Opens the queue at path, creating it when no file exists there. With
  // the lock in use, waits up to 5000 attempts of 1 ms for the lock file.
  virtual int Open(const char* path);
  // Closes the file and, with the lock in use, removes the lock file.
  virtual int Close();
  virtual InternalError& Error();
  // Appends n bytes at the tail.
  virtual int Push(const std::uint8_t* bytes, std::uint32_t n);
  // Takes up to n bytes from the head and sets n to the count taken; one pop
  // may return the bytes of several pushes. kNothingToTake when none.
  virtual int Pop(std::uint8_t* buffer, std::uint32_t& n);
  // Reads the n oldest held bytes without taking them (kNothingToTake when
  // fewer are held).
  virtual int PeekFront(std::uint8_t* buffer, std::uint32_t n);
  // Reads the n newest held bytes without taking them (kNothingToTake when
  // fewer are held).
  virtual int PeekBack(std::uint8_t* buffer, std::uint32_t n);
  // Nonzero when the queue is open and holds no bytes.
  virtual int IsEmpty() const;
  // The open file, positioned at its start; none (kNotOpen) when closed.
  virtual std::FILE* Stream();
  // Creates the lock file of the queue at path exclusively and closes it
  // again. Returns 1 when it was created, 0 when it exists or cannot be made.
  virtual int TakeLock(const char* path);
  // Removes the lock file that this object holds; kFileOperationFailed when
  // it cannot be removed or is not held, kNotOpen when the queue is closed.
  virtual int ReleaseLock();
  // When the queue is empty and the file is at least kCompactionBytes long,
  // cuts the file back to a fresh header and returns 1; otherwise 0. A file
  // that cannot be truncated (kTruncationFailed) stays open as it was.
  virtual int Compact(std::uint64_t file_size_bytes);

 private:
  enum class LockAttempt { kTaken, kHeldElsewhere, kFailed };

  static bool PathUsable(const char* path);
  static LockAttempt CreateLockFile(const std::string& queue_path);
  bool AcquireLock();
  bool RemoveLock();
  // Opens or creates the file at path_ and reads its header; on success
  // sets file_size_bytes.
  bool OpenStream(std::uint64_t& file_size_bytes);
  bool CreateQueueFile(int fd);
  bool ReadHeader(std::uint64_t file_size_bytes);
  bool WriteHeaderField(long offset, std::uint32_t value);
  bool WriteHeader();
  enum class Held { kOldest, kNewest };
  int PeekHeld(std::uint8_t* buffer, std::uint32_t n, Held which);
  bool ReadAt(std::uint32_t position, std::uint8_t* buffer, std::uint32_t n);
  void Forget();

  std::string path_;
  std::FILE* stream_ = nullptr;
  std::uint32_t read_position_ = 0;
  std::uint32_t write_position_ = 0;
  const std::uint32_t use_lock_;
  InternalError error_;
  // Whether the lock file now on disk is ours to remove.
  bool lock_held_ = false;
};
