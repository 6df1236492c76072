#pragma once

#include <cstdint>
#include <memory>

#include "utilities/InternalError.h"

// A byte ring of fixed capacity: received bytes go in at the write index
// and whole messages are taken out at the read index. It does not lock: its
// owner serialises every call. A refused operation records its cause in the
// fifo's error record and leaves the contents as they were.
class CircularFifo {
 public:
  // Codes recorded in Error().
  static constexpr std::uint32_t kAllocationFailed = 1;
  // Fewer bytes held than asked for, or no buffer given.
  static constexpr std::uint32_t kTooFewBytes = 2;
  static constexpr std::uint32_t kNoRoom = 4;

  // Records code 0, or kAllocationFailed (the fifo then holds nothing and
  // has no room).
  explicit CircularFifo(std::uint32_t capacity);
  CircularFifo(const CircularFifo&) = delete;
  CircularFifo& operator=(const CircularFifo&) = delete;

  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Used() const;
  std::uint32_t FreeSpace() const;

  // Each returns 1 on success and 0 when refused. Zero bytes always
  // succeed and change nothing.
  int Write(const std::uint8_t* bytes, std::uint32_t n);
  int Read(std::uint8_t* out, std::uint32_t n);
  int Peek(std::uint8_t* out, std::uint32_t n);
  int Skip(std::uint32_t n);

  // The distance from the oldest held byte to the first occurrence of the
  // m-byte pattern among the held bytes, or -1 when it does not occur. An
  // empty pattern never occurs. Holding fewer than m bytes (or a missing
  // pattern) also gives -1, with kTooFewBytes recorded.
  std::int64_t Find(const std::uint8_t* pattern, std::uint32_t m);

  // Discards the contents.
  void Reset();

  InternalError& Error() { return error_; }
  const InternalError& Error() const { return error_; }

 private:
  // The held byte offset bytes after the oldest one.
  std::uint8_t HeldByte(std::uint32_t offset) const;
  void CopyOut(std::uint8_t* out, std::uint32_t n) const;
  void AdvanceRead(std::uint32_t n);

  std::uint32_t read_index_ = 0;
  std::uint32_t write_index_ = 0;
  std::uint32_t capacity_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  InternalError error_;
  // Equal indices are ambiguous: they mean empty except right after a
  // write that filled the ring. This says which.
  bool full_ = false;
};
