#pragma once
// "Select Calculated Mode Parameters" (CALC_MODE_PARAM): the sample vessel
// and the reaction volume, or for a block that weighs its sample the
// sample mass, of a calculated-mode run. Opened by the run dialog for the
// master block, whose settings the other blocks of the run copy.

#include <cstdint>

#include "platform/ui/Types.h"

namespace calvex {

// The volume unit, with the micro sign (0xB5) of the program's 8-bit
// character set, as every text of the program carries such signs.
inline constexpr const char* kMicrolitreUnit = "\xB5l";

// The sample mass a mass block accepts with the kind "Mass", in grams;
// with the other kinds only one value is allowed.
inline constexpr int kMassMinGrams = 5;
inline constexpr int kMassMaxGrams = 13;
inline constexpr int kMassPlatesValue = 5;
inline constexpr int kMassTubesValue = 9;

// Block types that offer no plates.
constexpr bool HidesPlates(int alpha_id) {
  return alpha_id == 17 || alpha_id == 117;
}

// Runs the dialog for the block. On OK the block's VesselIndex takes the
// chosen kind and its ReactionVolume the value (microlitres, or hundredths
// of a gram for the kind "Mass"), and the result is 1; Cancel gives 0 and
// changes nothing.
int CalcModeParamDialog(platform::ui::WindowHandle owner, int block);

}  // namespace calvex
