#pragma once
// The gradient calculator: asks a gradient block which temperature each of
// its twelve columns reaches for a lower and an upper temperature, and shows
// the twelve answers on a picture of the block. The program calculates
// nothing itself; the engine does.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace calvex {

// The two block types that hold a gradient, by their type code.
inline constexpr int kGradientBlock96 = 27;
inline constexpr int kGradientBlock96T = 40;

struct GradientTemperatures {
  int lower = 0;
  int upper = 0;
};

// "Gradient Calculator" over owner. The fields show the temperatures given
// (the gradient step's preview) or else the last ones calculated; "Exit"
// puts back the block that was selected when it opened.
void RunGradientCalculator(platform::ui::WindowHandle owner,
                           std::optional<GradientTemperatures> preset = std::nullopt);

// The name of a gradient block type ("Block 96", "Block 96T"), or empty for
// any other type.
std::string GradientBlockName(int type);

// The twelve column temperatures of a "GRADCALC?" reply: the first item is
// skipped, each of the next twelve is 100 x temperature + 2000 and shows
// with one decimal; a missing or unreadable item shows empty.
std::array<std::string, 12> GradientColumnTexts(std::string_view reply);

// The last temperatures calculated, 0 and 0 when the program starts.
GradientTemperatures LastGradientTemperatures();
void ResetGradientCalculator();

}  // namespace calvex
