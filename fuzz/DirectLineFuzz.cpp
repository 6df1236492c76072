// Feeds the bytes of a direct serial line, as they may come down the wire,
// to the line collector of the direct serial layer and holds what it keeps
// against a plain reading of the same bytes. Any disagreement aborts.
//
// Input: the first byte chooses the buffer size (0 to 255), the second is
// not used, the next two give the length asked for (-32768 to 32767), and
// the rest are the line's bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/link/DirectSerial.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const std::size_t buffer_size = data[0];
  const int length = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[2] << 8 | data[3]));
  data += 4;
  size -= 4;
  // Guard bytes after the buffer catch a write past it.
  std::vector<char> buffer(buffer_size + 8, '\x7f');
  calvex::LineCollector line(buffer.data(), buffer_size, length);
  const std::size_t limit = std::min(buffer_size == 0 ? std::size_t{0} : buffer_size - 1,
                                     length > 1 ? static_cast<std::size_t>(length - 1) : 0u);
  std::size_t kept = 0;
  int semicolons = 0;
  calvex::LineCollector::Step step = calvex::LineCollector::Step::kMore;
  std::size_t used = 0;
  for (; used < size && step == calvex::LineCollector::Step::kMore; ++used) {
    step = line.Add(data[used]);
    if (data[used] == '\n') {
      if (step != calvex::LineCollector::Step::kEnded) {
        std::abort();
      }
    } else if (kept < limit) {
      semicolons += data[used] == ';' ? 1 : 0;
      ++kept;
    }
  }
  const bool full = kept >= limit && step != calvex::LineCollector::Step::kEnded && used > 0;
  if (line.Count() != kept || line.Semicolons() != semicolons ||
      (full && step != calvex::LineCollector::Step::kFull)) {
    std::abort();
  }
  if (buffer_size > 0 && (buffer[kept] != '\0' || std::memcmp(buffer.data(), data, kept) != 0)) {
    std::abort();
  }
  for (std::size_t i = buffer_size; i < buffer.size(); ++i) {
    if (buffer[i] != '\x7f') {
      std::abort();
    }
  }
  return 0;
}
