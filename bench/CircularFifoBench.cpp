// Times the byte ring of the network layer: each round writes one chunk,
// peeks it back and skips it, as the layer does with a received message.
// The baseline moves the same bytes with two memcpy calls per round (into a
// buffer of the same size and out again). Prints one JSON object.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "utilities/StructuralUtils/CircularFifo.h"

namespace {

constexpr std::uint32_t kCapacityBytes = 512;  // the network layer's ring
constexpr std::uint32_t kChunkBytes = 100;     // does not divide the capacity, so chunks wrap
constexpr std::uint32_t kRounds = 1000000;
constexpr int kRepeats = 5;

// Keeps the compiler from dropping copies whose results are never read.
void Touch(const void* p) {
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

using Clock = std::chrono::steady_clock;

double NsPerRound(Clock::duration elapsed) {
  return static_cast<double>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) /
         kRounds;
}

// The best of several runs, which is the least disturbed by other work.
template <class Body>
double BestNsPerRound(Body body) {
  double best = 0;
  for (int repeat = 0; repeat < kRepeats; ++repeat) {
    const auto start = Clock::now();
    if (!body()) {
      return -1;
    }
    const double ns = NsPerRound(Clock::now() - start);
    best = repeat == 0 ? ns : std::min(best, ns);
  }
  return best;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> chunk(kChunkBytes);
  std::iota(chunk.begin(), chunk.end(), std::uint8_t{1});
  std::vector<std::uint8_t> out(kChunkBytes);

  CircularFifo fifo(kCapacityBytes);
  const double fifo_ns = BestNsPerRound([&] {
    for (std::uint32_t round = 0; round < kRounds; ++round) {
      if (fifo.Write(chunk.data(), kChunkBytes) == 0 || fifo.Peek(out.data(), kChunkBytes) == 0 ||
          fifo.Skip(kChunkBytes) == 0) {
        return false;
      }
      Touch(out.data());
    }
    return true;
  });

  // The length is read at run time, as the fifo's lengths are, so that the
  // baseline's copies are real memcpy calls and not unrolled moves.
  volatile std::uint32_t opaque_chunk_bytes = kChunkBytes;
  const std::uint32_t chunk_bytes = opaque_chunk_bytes;
  std::vector<std::uint8_t> ring(kCapacityBytes);
  const double memcpy_ns = BestNsPerRound([&] {
    std::uint32_t offset = 0;
    for (std::uint32_t round = 0; round < kRounds; ++round) {
      std::memcpy(ring.data() + offset, chunk.data(), chunk_bytes);
      Touch(ring.data());
      std::memcpy(out.data(), ring.data() + offset, chunk_bytes);
      Touch(out.data());
      offset = offset + 2 * chunk_bytes <= kCapacityBytes ? offset + chunk_bytes : 0;
    }
    return true;
  });

  if (fifo_ns < 0 || !std::equal(out.begin(), out.end(), chunk.begin())) {
    std::fprintf(stderr, "the fifo refused or changed the bytes\n");
    return 1;
  }
  std::printf(
      "{\"benchmark\": \"circular_fifo\", \"capacity_bytes\": %u, \"chunk_bytes\": %u, "
      "\"rounds\": %u, \"fifo_write_peek_skip_ns_per_chunk\": %.2f, "
      "\"memcpy_in_out_ns_per_chunk\": %.2f, \"ratio\": %.2f}\n",
      kCapacityBytes, kChunkBytes, kRounds, fifo_ns, memcpy_ns, fifo_ns / memcpy_ns);
  return 0;
}
