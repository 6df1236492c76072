#pragma once

#include <cstdint>

// Byte routines of the message formats: copying, finding markers, and
// turning header numbers into network byte order and back.
class MemUtil {
 public:
  // Copies n bytes one by one, first to last (so an overlapping copy to a
  // higher address repeats the leading bytes). Returns n, or 0 without
  // copying when either address is missing.
  static std::uint32_t Copy(void* destination, const void* source, std::uint32_t n);

  // The first position i, scanning from 0, at which the m pattern bytes
  // stand with i + m <= n; none when there is no such position. An empty
  // or missing pattern, or a missing buffer, is never found.
  static const std::uint8_t* Search(const std::uint8_t* buffer, std::uint32_t n,
                                    const std::uint8_t* pattern, std::uint32_t m);
  static std::uint8_t* Search(std::uint8_t* buffer, std::uint32_t n, const std::uint8_t* pattern,
                              std::uint32_t m);

  // Reverses the byte order of a 2-, 4- or 8-byte value in place and
  // returns 1; other sizes change nothing and return 0. Applied twice it
  // restores the value.
  static int ReverseByteOrder(void* value, std::uint32_t size);
};
