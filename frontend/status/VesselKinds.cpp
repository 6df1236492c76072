/*
 * Gives the caption a vessel kind's choice shows for a block, from the block's vessel type mask,
 * by scanning one table of mask bits.
 */
#include "frontend/status/VesselKinds.h"

namespace calvex {

namespace {

struct VesselCaption {
  std::uint32_t bit;
  int kind;
  const char* caption;
};

// In the order in which a later match wins.
constexpr VesselCaption kVesselCaptions[] = {
    {1, kVesselPlates, "Polycarbonate Plates"},
    {4, kVesselPlates, "Thin-Wall Tubes"},
    {16, kVesselPlates, "Single Slide"},
    {128, kVesselPlates, "384-A"},
    {2, kVesselTubes, "Polypropylene Plates and Tubes"},
    {8, kVesselTubes, "Thick-Wall Tubes"},
    {32, kVesselTubes, "Double Slide"},
    {kVesselMassBit, kVesselMass, "Mass"},
};

}  // namespace

// Every entry is checked, so the last match wins: kind 0 with mask 5 (bits 1 and 4) gives
// "Thin-Wall Tubes".
const char* VesselChoiceCaption(int kind, std::uint32_t vessel_types) {
  const char* caption = "";
  for (const VesselCaption& entry : kVesselCaptions) {
    if (entry.kind == kind && (vessel_types & entry.bit) != 0) {
      caption = entry.caption;
    }
  }
  return caption;
}

}  // namespace calvex
