#pragma once
// What the benchmarks time by: the best of repeats runs of passes calls of
// pass, in seconds a call. The best run is the one least disturbed by the
// other work on the machine.

#include <algorithm>
#include <chrono>

namespace bench {

template <class Pass>
double BestSeconds(int passes, int repeats, Pass pass) {
  double best = 0;
  for (int repeat = 0; repeat < repeats; ++repeat) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i) {
      pass();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / passes;
    best = repeat == 0 ? seconds : std::min(best, seconds);
  }
  return best;
}

}  // namespace bench
