#pragma once

#include <cstdint>
#include <cstring>

// Finding the framing bytes of a message (delimiters and packet markers) in
// received bytes.
namespace byte_search {

inline constexpr std::uint32_t kNotFound = 0xFFFFFFFFu;

// The offset of the first occurrence of the m-byte pattern that lies wholly
// inside bytes[from, to), or kNotFound. An empty pattern never occurs.
inline std::uint32_t Find(const std::uint8_t* bytes, std::uint32_t from, std::uint32_t to,
                          const std::uint8_t* pattern, std::uint32_t m) {
  if (m == 0 || from > to || to - from < m) {
    return kNotFound;
  }
  const std::uint32_t last_start = to - m;
  std::uint32_t at = from;
  while (at <= last_start) {
    const void* hit = std::memchr(bytes + at, pattern[0], last_start - at + 1);
    if (hit == nullptr) {
      return kNotFound;
    }
    at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - bytes);
    if (std::memcmp(bytes + at, pattern, m) == 0) {
      return at;
    }
    ++at;
  }
  return kNotFound;
}

}  // namespace byte_search
