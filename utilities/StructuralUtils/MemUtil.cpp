/*
 * Byte helpers built from plain loops. Copy moves bytes first to last, Search scans every start
 * for the first full match of a pattern, and ReverseByteOrder swaps a 2-, 4- or 8-byte value in
 * place by exchanging ever larger groups. The non-const Search delegates to the const one and
 * rebuilds a mutable pointer from the offset.
 */
#include "utilities/StructuralUtils/MemUtil.h"

#include <utility>

std::uint32_t MemUtil::Copy(void* destination, const void* source, std::uint32_t n) {
  if (destination == nullptr || source == nullptr) {
    return 0;
  }
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  for (std::uint32_t i = 0; i < n; ++i) {
    to[i] = from[i];
  }
  return n;
}

const std::uint8_t* MemUtil::Search(const std::uint8_t* buffer, std::uint32_t n,
                                    const std::uint8_t* pattern, std::uint32_t m) {
  if (buffer == nullptr || pattern == nullptr || m == 0 || m > n) {
    return nullptr;
  }
  // m <= n was checked above, so n - m cannot wrap. With n = 6 and m = 2 the last start tried is
  // 4.
  for (std::uint32_t i = 0; i <= n - m; ++i) {
    std::uint32_t matched = 0;
    while (matched < m && buffer[i + matched] == pattern[matched]) {
      ++matched;
    }
    if (matched == m) {
      return buffer + i;
    }
  }
  return nullptr;
}

std::uint8_t* MemUtil::Search(std::uint8_t* buffer, std::uint32_t n, const std::uint8_t* pattern,
                              std::uint32_t m) {
  const std::uint8_t* const found = Search(static_cast<const std::uint8_t*>(buffer), n, pattern, m);
  // Rebuilds the pointer by adding the found offset to the mutable buffer, without casting away
  // const.
  return found == nullptr ? nullptr : buffer + (found - buffer);
}

int MemUtil::ReverseByteOrder(void* value, std::uint32_t size) {
  if (size != 2 && size != 4 && size != 8) {
    return 0;
  }
  auto* bytes = static_cast<std::uint8_t*>(value);
  // Neighbouring bytes, then neighbouring 2-byte pairs, then neighbouring
  // 4-byte groups, as far as the size allows.
  for (std::uint32_t group = 1; group < size; group *= 2) {
    // For size 4: group 1 swaps bytes 0 and 1 and bytes 2 and 3, turning 1 2 3 4 into 2 1 4 3;
    // group 2 swaps the pairs, giving 4 3 2 1.
    for (std::uint32_t start = 0; start < size; start += 2 * group) {
      for (std::uint32_t k = 0; k < group; ++k) {
        std::swap(bytes[start + k], bytes[start + group + k]);
      }
    }
  }
  return 1;
}
