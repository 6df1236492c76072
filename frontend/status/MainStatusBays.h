#pragma once
// The bay dialogs of the main status window: "Bay Configuration"
// (BLOCK_CONFIG), which changes the fitted bays and rebuilds the block
// table, and "Bay Identification" (BAY_ID), which flashes an engine's LED.

#include <array>
#include <vector>

#include "frontend/state/BlockTable.h"

namespace calvex {

// The bays the configuration dialog shows.
inline constexpr int kBaysShown = 4;
inline constexpr int kFlashTimesMax = 30;

// One bay's box as the user left it.
struct BayBox {
  bool enabled = false;
  bool checked = false;
};

// Whether the boxes (index 1 to 8) change the configuration: an enabled box
// unchecked for a fitted bay, checked for a bay that is not fitted, or
// checked for a fitted bay that has no present block.
bool BayConfigurationChanged(const std::array<BayBox, kBlockTableSize>& boxes);

// The blocks that the identification boxes stand for, box 1 first: the
// present blocks that are not block B of an engine, in block order.
std::vector<int> IdentifiableBlocks();

}  // namespace calvex
