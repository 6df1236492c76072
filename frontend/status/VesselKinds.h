#pragma once
// The sample vessel kinds offered in calculated control mode, and the
// caption each choice carries for a block, from the block's VesselTypes
// mask.

#include <cstdint>

namespace calvex {

// Vessel kinds (a block's VesselIndex).
inline constexpr int kVesselPlates = 0;
inline constexpr int kVesselTubes = 1;
inline constexpr int kVesselMass = 2;
inline constexpr int kVesselKinds = 3;

// The VesselTypes bit that offers "Mass".
inline constexpr std::uint32_t kVesselMassBit = 64;

// The caption of a choice for a block's vessel mask: of the mask bits that
// belong to the choice, the last in the table's order decides ("" when
// none is set: the choice is hidden; also for a kind outside 0 to 2).
const char* VesselChoiceCaption(int kind, std::uint32_t vessel_types);

}  // namespace calvex
