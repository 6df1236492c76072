#pragma once
// The bay check: which bays the configuration fits have no block present,
// after discovery and whenever a bay may have been lost.

namespace calvex {

// Whether missing bays are reported, and in which words.
enum class BayReport {
  kQuiet,        // only the answer
  kUnavailable,  // "Bay #%d is now unavailable!" for each missing bay
  kNotFound,     // "Did not find Bay #%d", the start-up's words
};

// Whether a configured bay has no present block, each missing bay reported
// as asked. A bay whose port could not be opened was named with its port
// already and is not reported again.
bool CheckBays(BayReport report);

}  // namespace calvex
