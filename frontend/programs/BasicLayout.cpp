#include "frontend/programs/BasicLayout.h"

#include <algorithm>

namespace calvex {
namespace ui = platform::ui;

namespace {

// The fields written on the drawing.
constexpr std::int32_t kFieldHeight = 14;
constexpr std::int32_t kTempFieldLeft = 20;
// Wide enough for "105.0" in the fields' font.
constexpr std::int32_t kTempFieldWidth = 38;
constexpr std::int32_t kMinutesLeft = 24;
// As wide as the seconds: two digits of the fields' font in a framed field
// need 20 pixels to be read whole.
constexpr std::int32_t kMinutesWidth = 20;
constexpr std::int32_t kColonWidth = 6;
constexpr std::int32_t kSecondsWidth = 20;
constexpr std::int32_t kTimeBelowLine = 2;
// A gradient's upper segment stays at least this far above its lower one.
constexpr std::int32_t kUpperSegmentGap = 16;
// The without-end marker, 3 pixels below the segment, ending 12 before the
// next column.
constexpr std::int32_t kMarkerWidth = 14;
constexpr std::int32_t kMarkerHeight = 6;
constexpr std::int32_t kMarkerBelowLine = 3;
constexpr std::int32_t kMarkerFromNextColumn = 12;
// The loop arrow: 288 for 0 degrees, 2 pixels a degree up, never below 290.
constexpr std::int32_t kLoopZeroY = 288;
constexpr std::int32_t kLoopLowestY = 290;
constexpr int kLoopHottest = 105;
constexpr std::int32_t kLoopFromOffset = 8;
constexpr std::int32_t kLoopToOffset = 21;
constexpr std::int32_t kPassCountOffset = 37;
constexpr std::int32_t kPassCountWidth = 34;
constexpr std::int32_t kPassCountAbove = 18;
constexpr std::int32_t kPassLabelGap = 38;
constexpr std::int32_t kPassLabelWidth = 10;
// The first column is hit from 19 to 75; every later one over 67 pixels.
constexpr std::int32_t kFirstColumnHitRight = 75;
constexpr std::int32_t kColumnHitWidth = 67;

ui::Rect Field(std::int32_t left, std::int32_t top, std::int32_t width) {
  return ui::Rect{left, top, left + width, top + kFieldHeight};
}

}  // namespace

std::int32_t BasicLineY(float temperature) {
  const std::int32_t y = kBasicLowestLine - 2 * static_cast<std::int32_t>(temperature);
  return std::clamp(y, kBasicHighestLine, kBasicLowestLine);
}

BasicStepLayout BasicStepAt(const BasicProgram& program, int i) {
  const BasicTempStep& step = program.steps.at(static_cast<std::size_t>(i));
  const std::int32_t column = kBasicStepPitch * i;
  BasicStepLayout layout;
  layout.left = kBasicFirstGuide + column;
  layout.right = layout.left + kBasicSegmentLength;
  layout.line_y = BasicLineY(step.temperature);
  layout.temperature = Field(kTempFieldLeft + column, layout.line_y - kFieldHeight, kTempFieldWidth);
  if (step.kind == kBasicGradient) {
    layout.upper_left = kTempFieldLeft + column;
    layout.upper_y = std::min(kBasicLowestLine - 2 * static_cast<std::int32_t>(step.upper),
                              layout.line_y - kUpperSegmentGap);
    layout.upper = Field(kTempFieldLeft + column, layout.upper_y - kFieldHeight, kTempFieldWidth);
  }
  const std::int32_t time_top = layout.line_y + kTimeBelowLine;
  layout.minutes = Field(kMinutesLeft + column, time_top, kMinutesWidth);
  layout.colon = Field(layout.minutes.right, time_top, kColonWidth);
  layout.seconds = Field(layout.colon.right, time_top, kSecondsWidth);
  const std::int32_t marker_left = kBasicStepPitch * (i + 1) - kMarkerFromNextColumn;
  const std::int32_t marker_top = layout.line_y + kMarkerBelowLine;
  layout.without_end = ui::Rect{marker_left, marker_top, marker_left + kMarkerWidth,
                                marker_top + kMarkerHeight};
  return layout;
}

BasicLoopLayout BasicLoopAt(const BasicProgram& program, int end, int target) {
  int lowest = kLoopHottest;
  for (int i = 0; i < program.step_count && i < kBasicSteps; ++i) {
    lowest = std::min(lowest, static_cast<int>(program.steps[static_cast<std::size_t>(i)].temperature));
  }
  BasicLoopLayout loop;
  loop.y = std::min(kLoopZeroY - 2 * lowest, kLoopLowestY);
  loop.from_x = kBasicStepPitch * (end + 1) + kLoopFromOffset;
  loop.to_x = kBasicStepPitch * target + kLoopToOffset;
  const std::int32_t count_left = kBasicStepPitch * (target + (end - target) / 2) + kPassCountOffset;
  loop.pass_count = Field(count_left, loop.y - kPassCountAbove, kPassCountWidth);
  loop.pass_label = Field(count_left + kPassLabelGap, loop.y - kPassCountAbove, kPassLabelWidth);
  return loop;
}

int BasicStepColumnAt(std::int32_t x) {
  if (x >= kBasicFirstGuide && x <= kFirstColumnHitRight) {
    return 0;
  }
  for (int i = 1; i < kBasicSteps; ++i) {
    const std::int32_t left = kBasicFirstGuide + kBasicStepPitch * i;
    if (x >= left && x <= left + kColumnHitWidth) {
      return i;
    }
  }
  return -1;
}

bool BasicLoopHit(const BasicLoopLayout& loop, ui::Point p) {
  return p.y >= loop.y - kBasicLoopHitDistance && p.y <= loop.y + kBasicLoopHitDistance &&
         p.x >= loop.to_x && p.x <= loop.from_x;
}

}  // namespace calvex
