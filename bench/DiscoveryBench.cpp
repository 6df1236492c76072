// Measures a full engine discovery on one shared serial line (engine-sim on
// a pseudo-terminal, the communications window on its thread, as calvex
// runs it) against the floor that the protocol itself sets. Without wire
// time (4 and 8 engines) the floor is the sum of the pauses it asks for on
// the way (100 ms before every reply read, 15 ms after every unit or block
// selection), counted by the clock the discovery sleeps on, so that it is
// the floor of exactly the exchanges made; the goal is a ratio of at most
// 1.25. At 9600 baud (8 engines) each step's bytes take wire time while its
// pause runs, so a step's floor is the longer of the two; the goal is a
// ratio of at most 1.1. Prints one JSON object.
//   discovery_bench

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/FrontEndRig.h"
#include "frontend/link/LinkServices.h"
#include "platform/ui/WindowSystem.h"

namespace {

using bench::Steady;

constexpr unsigned kWireBaud = 9600;

struct Measurement {
  int engines = 0;
  int blocks_found = 0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t floor_ms = 0;
};

// The time bytes take on the wire at baud, 10 bits each.
double WireMs(std::uint64_t bytes, unsigned baud) {
  return baud == 0 ? 0.0 : static_cast<double>(bytes) * 10.0 * 1000.0 / baud;
}

bool Measure(int engines, unsigned baud, bench::PauseCountingClock& clock, Measurement& out) {
  bench::FrontEndRig rig;
  if (!rig.Start(engines, baud)) {
    return false;
  }
  // Each step of discovery costs at least its pause or its bytes' wire
  // time, whichever is longer: the front end sleeps while the question and
  // the answer cross.
  double floor_ms = 0.0;
  std::uint64_t paused_before = 0;
  std::uint64_t bytes_before = 0;
  calvex::TheLinkServices().ObserveDiscovery = [&](const calvex::DiscoveryStep&) {
    const std::uint64_t paused = clock.PausedMs();
    const std::uint64_t bytes = rig.BytesCarried();
    floor_ms += std::max(static_cast<double>(paused - paused_before),
                         WireMs(bytes - bytes_before, baud));
    paused_before = paused;
    bytes_before = bytes;
  };
  clock.CountThisThread();
  const Steady::time_point start = Steady::now();
  calvex::Discovery();
  const Steady::time_point end = Steady::now();
  calvex::TheLinkServices().ObserveDiscovery = nullptr;

  out.engines = engines;
  out.blocks_found = calvex::TheDiscoveryState().BlocksFound;
  out.elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count());
  // Pauses after the last step the observer saw.
  out.floor_ms = static_cast<std::uint64_t>(floor_ms) + (clock.PausedMs() - paused_before);
  return true;
}

}  // namespace

int main() {
  const bench::ScratchInstallation installation("calvex-discovery-bench");
  if (!installation.Valid()) {
    return 1;
  }

  bench::PauseCountingClock clock;
  platform::ScopedClock scoped_clock(clock);
  platform::ui::WindowSystem system;
  platform::ui::ScopedWindowSystem scoped_system(system);

  Measurement four;
  Measurement eight;
  Measurement paced;
  const bool ok = Measure(4, 0, clock, four) && Measure(8, 0, clock, eight) &&
                  Measure(8, kWireBaud, clock, paced);
  if (!ok) {
    return 1;
  }
  auto ratio = [](const Measurement& m) {
    return m.floor_ms == 0 ? 0.0
                           : static_cast<double>(m.elapsed_ms) / static_cast<double>(m.floor_ms);
  };
  const auto print = [&](const char* name, const Measurement& m, const char* end) {
    std::printf(" \"%s\": {\"blocks\": %d, \"elapsed_ms\": %llu, \"floor_ms\": %llu, "
                "\"ratio\": %.3f}%s\n",
                name, m.blocks_found, static_cast<unsigned long long>(m.elapsed_ms),
                static_cast<unsigned long long>(m.floor_ms), ratio(m), end);
  };
  std::printf("{\"bench\": \"discovery\", \"goal_ratio\": 1.25, \"goal_ratio_9600_baud\": 1.1,\n");
  print("four_engines", four, ",");
  print("eight_engines", eight, ",");
  print("eight_engines_9600_baud", paced, "}");
  return 0;
}
