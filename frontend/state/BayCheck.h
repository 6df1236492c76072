#pragma once
// The bay check: which bays the configuration fits have no block present,
// after discovery and whenever a bay may have been lost.

namespace calvex {

// Whether a configured bay has no present block; with show, each missing
// bay is reported: "Bay #%d is now unavailable!", or at start-up "Did not
// find Bay #%d". A bay whose port could not be opened was named with its
// port already and is not reported again.
bool CheckBays(bool show, bool at_startup = false);

}  // namespace calvex
