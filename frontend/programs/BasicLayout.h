#pragma once
// Where the graphical editor draws a basic-mode program, in the client
// pixels of its dialog: the plot, one horizontal segment per step (a
// gradient has a second, upper one), the edit fields written on the
// drawing, the without-end marker and the loop arrow with its pass count.
// Everything here is arithmetic on the program's tables, so that the
// drawing and the fields always agree with each other.

#include <cstdint>
#include <optional>

#include "frontend/programs/BasicMode.h"
#include "platform/ui/Types.h"

namespace calvex {

// The plot: a white rectangle with a black border.
inline constexpr platform::ui::Rect kBasicPlot{8, 32, 490, 302};
// One step's column is this many pixels wide; its segment 66 of them.
inline constexpr std::int32_t kBasicStepPitch = 78;
inline constexpr std::int32_t kBasicSegmentLength = 66;
// The light grey guide lines stand at x = 19 and at these two offsets plus
// kBasicStepPitch * k, for k = 0 to 5.
inline constexpr std::int32_t kBasicFirstGuide = 19;
inline constexpr std::int32_t kBasicGuideA = 86;
inline constexpr std::int32_t kBasicGuideB = 97;
// A temperature segment is kept between these heights.
inline constexpr std::int32_t kBasicHighestLine = 48;
inline constexpr std::int32_t kBasicLowestLine = 250;
// A loop arrow is selected by a click this close above or below it.
inline constexpr std::int32_t kBasicLoopHitDistance = 10;

// The ids of the fields written on the drawing: the base plus the step.
inline constexpr std::int32_t kBasicTempFieldBase = 1700;
inline constexpr std::int32_t kBasicUpperFieldBase = 1100;
inline constexpr std::int32_t kBasicMinutesFieldBase = 1200;
inline constexpr std::int32_t kBasicColonBase = 1300;
inline constexpr std::int32_t kBasicSecondsFieldBase = 1400;
inline constexpr std::int32_t kBasicPassCountBase = 1500;
inline constexpr std::int32_t kBasicPassLabelBase = 1600;

// Where one step is drawn.
struct BasicStepLayout {
  std::int32_t left = 0;   // the segment runs from left to right
  std::int32_t right = 0;
  std::int32_t line_y = 0;        // the hold, or the gradient's lower segment
  std::int32_t upper_left = 0;    // the gradient's upper segment starts here
  std::int32_t upper_y = 0;       // 0 for a hold
  platform::ui::Rect temperature;  // the hold's or the lower temperature
  platform::ui::Rect upper;        // empty for a hold
  platform::ui::Rect minutes;
  platform::ui::Rect colon;
  platform::ui::Rect seconds;
  platform::ui::Rect without_end;  // the marker of a step without end
  friend bool operator==(const BasicStepLayout&, const BasicStepLayout&) = default;
};

// Where the loop that ends after step `end` and goes back to `target` is
// drawn.
struct BasicLoopLayout {
  std::int32_t y = 0;
  std::int32_t from_x = 0;  // at the loop's own step
  std::int32_t to_x = 0;    // at the target, with the arrowhead
  platform::ui::Rect pass_count;
  platform::ui::Rect pass_label;  // "X"
  friend bool operator==(const BasicLoopLayout&, const BasicLoopLayout&) = default;
};

// The height of a temperature's segment: 2 pixels a whole degree, 0 degrees
// at 250, kept within 48 to 250.
std::int32_t BasicLineY(float temperature);

// Step i of the program (a hold or a gradient).
BasicStepLayout BasicStepAt(const BasicProgram& program, int i);

// The program's loop, drawn to target from after step end (the arrow's
// height follows the lowest temperature of all steps).
BasicLoopLayout BasicLoopAt(const BasicProgram& program, int end, int target);

// The step column a click at x falls in (0 to 5), or -1 between columns
// and outside them; whether the step exists is the caller's question.
int BasicStepColumnAt(std::int32_t x);

// Whether a click at p selects the loop drawn as loop: within 10 pixels
// above or below its line, between its ends.
bool BasicLoopHit(const BasicLoopLayout& loop, platform::ui::Point p);

}  // namespace calvex
