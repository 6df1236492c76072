/*
 * Keeps bytes in a fixed ring addressed by a read index and a write index, each running from 0 up
 * to the capacity, with full_ telling a full ring from an empty one when the two meet. Write
 * copies in at the write index, Peek copies out without moving the read index, Skip moves it, and
 * Read does both. Each copy splits in two where it crosses the buffer end. Refused calls record a
 * code and move no index.
 */
#include "utilities/StructuralUtils/CircularFifo.h"

#include <cstring>
#include <new>

CircularFifo::CircularFifo(std::uint32_t capacity) {
  try {
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  } catch (const std::bad_alloc&) {
    CALVEX_SET_ERROR(error_, kAllocationFailed);
    // capacity_ stays 0 here, so any non-empty Write is refused with kNoRoom and Used stays 0.
    return;
  }
  capacity_ = capacity;
  CALVEX_SET_ERROR(error_, 0);
}

std::uint32_t CircularFifo::Used() const {
  if (full_) {
    return capacity_;
  }
  if (write_index_ >= read_index_) {
    return write_index_ - read_index_;
  }
  // The held bytes wrap: with capacity 10, read index 6 and write index 2 this gives 10 - 4 = 6.
  return capacity_ - (read_index_ - write_index_);
}

std::uint32_t CircularFifo::FreeSpace() const {
  return capacity_ - Used();
}

int CircularFifo::Write(const std::uint8_t* bytes, std::uint32_t n) {
  if (n == 0) {
    return 1;
  }
  if (bytes == nullptr) {
    CALVEX_SET_ERROR(error_, kTooFewBytes);
    return 0;
  }
  const std::uint32_t used = Used();
  if (capacity_ - used < n) {
    CALVEX_SET_ERROR(error_, kNoRoom);
    return 0;
  }
  // A write that ends exactly at the end of the buffer leaves the index at
  // capacity; only a write that does not fit behind it goes on at offset 0.
  if (n <= capacity_ - write_index_) {
    std::memcpy(buffer_.get() + write_index_, bytes, n);
    write_index_ += n;
  } else {
    const std::uint32_t first = capacity_ - write_index_;
    std::memcpy(buffer_.get() + write_index_, bytes, first);
    std::memcpy(buffer_.get(), bytes + first, n - first);
    // Example: capacity 8, write index 6, n 5: 2 bytes go to offsets 6 and 7 and 3 to offsets 0 to
    // 2, leaving the index at 3.
    write_index_ = n - first;
  }
  // Reached only after a successful copy; a zero-length write returns earlier and leaves the flag
  // as it was.
  full_ = used + n == capacity_;
  return 1;
}

void CircularFifo::CopyOut(std::uint8_t* out, std::uint32_t n) const {
  if (n <= capacity_ - read_index_) {
    std::memcpy(out, buffer_.get() + read_index_, n);
  } else {
    const std::uint32_t first = capacity_ - read_index_;
    std::memcpy(out, buffer_.get() + read_index_, first);
    std::memcpy(out + first, buffer_.get(), n - first);
  }
}

void CircularFifo::AdvanceRead(std::uint32_t n) {
  if (n <= capacity_ - read_index_) {
    read_index_ += n;
  } else {
    // Example: capacity 8, read index 5, n 5: 3 bytes lie before the end, so the index becomes 2.
    // Taking any bytes leaves room, so the ring is no longer full.
    read_index_ = n - (capacity_ - read_index_);
  }
  full_ = false;
}

int CircularFifo::Read(std::uint8_t* out, std::uint32_t n) {
  if (Peek(out, n) == 0) {
    return 0;
  }
  if (n > 0) {
    AdvanceRead(n);
  }
  return 1;
}

int CircularFifo::Peek(std::uint8_t* out, std::uint32_t n) {
  if (n == 0) {
    return 1;
  }
  if (out == nullptr || Used() < n) {
    CALVEX_SET_ERROR(error_, kTooFewBytes);
    return 0;
  }
  CopyOut(out, n);
  return 1;
}

int CircularFifo::Skip(std::uint32_t n) {
  if (n == 0) {
    return 1;
  }
  if (Used() < n) {
    CALVEX_SET_ERROR(error_, kTooFewBytes);
    return 0;
  }
  AdvanceRead(n);
  return 1;
}

std::uint8_t CircularFifo::HeldByte(std::uint32_t offset) const {
  // Both numbers are below 2^32, so their sum cannot overflow 64 bits.
  std::uint64_t position = std::uint64_t{read_index_} + offset;
  // offset is below Used, so position is below twice the capacity and one subtraction brings it
  // into range.
  if (position >= capacity_) {
    position -= capacity_;
  }
  return buffer_[position];
}

std::int64_t CircularFifo::Find(const std::uint8_t* pattern, std::uint32_t m) {
  if (m == 0) {
    return -1;
  }
  const std::uint32_t used = Used();
  if (pattern == nullptr || used < m) {
    CALVEX_SET_ERROR(error_, kTooFewBytes);
    return -1;
  }
  // Offsets are taken modulo the capacity, so that an occurrence may run
  // across the end of the buffer.
  for (std::uint32_t start = 0; start <= used - m; ++start) {
    std::uint32_t matched = 0;
    while (matched < m && HeldByte(start + matched) == pattern[matched]) {
      ++matched;
    }
    if (matched == m) {
      return start;
    }
  }
  return -1;
}

void CircularFifo::Reset() {
  read_index_ = 0;
  write_index_ = 0;
  full_ = false;
}
