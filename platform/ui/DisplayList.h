#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Types.h"

namespace platform::ui {

enum class PenStyle : std::uint8_t { kSolid, kDotted, kDashed, kNone };

struct Pen {
  Colour colour;
  std::int32_t width = 1;
  PenStyle style = PenStyle::kSolid;
  friend bool operator==(const Pen&, const Pen&) = default;
};

struct Font {
  std::string face = "Arial";
  std::int32_t size_pt = 10;
  std::int32_t weight = 400;  // 400 normal, 700 bold
  // Non-zero: the font's height in pixels, and size_pt is not used. The
  // program's own drawing makes fonts of a height in pixels, which a
  // point size on a screen of 96 dots an inch makes a third larger.
  std::int32_t size_px = 0;
  friend bool operator==(const Font&, const Font&) = default;
};

// Where a text's anchor point is: horizontally at its left, centre or right
// edge, vertically at its top or its baseline.
enum class HorizontalAlign : std::uint8_t { kLeft, kCentre, kRight };
enum class VerticalAlign : std::uint8_t { kTop, kBaseline, kBottom };

enum class DrawKind : std::uint8_t { kLine, kPolyline, kRectangle, kFill, kText, kBitmap };

// One drawing operation with everything needed to draw it alone: the pen,
// fill, font and colours in force when it was recorded.
struct DrawCommand {
  DrawKind kind = DrawKind::kLine;
  Pen pen;
  bool filled = false;  // rectangles: filled with fill as well as outlined
  Colour fill;
  std::vector<Point> points;  // lines: two; polylines: all
  Rect rect;                  // rectangles, fills, bitmaps
  std::string text;           // text; the bitmap's name
  Font font;
  Colour text_colour;
  bool opaque_background = false;  // text: drawn on background
  Colour background{255, 255, 255};
  HorizontalAlign horizontal = HorizontalAlign::kLeft;
  VerticalAlign vertical = VerticalAlign::kTop;
  friend bool operator==(const DrawCommand&, const DrawCommand&) = default;
};

// What a window shows, in window coordinates, in drawing order. Lists are
// shared with snapshots and never change once recorded.
using DisplayList = std::vector<DrawCommand>;
using SharedDisplayList = std::shared_ptr<const DisplayList>;

}  // namespace platform::ui
