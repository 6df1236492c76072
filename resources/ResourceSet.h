#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"

namespace resources {

// A colour with opacity, 0 to 255 each; alpha 255 is opaque.
struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
  friend bool operator==(Rgba, Rgba) = default;
};

// One drawing step of a picture, in the picture's pixels. Which numbers a
// step uses depends on its shape (see resources/README.md).
enum class ShapeKind : std::uint8_t { kFill, kRect, kEllipse, kRing, kLine, kPolygon };

struct Shape {
  ShapeKind kind = ShapeKind::kFill;
  Rgba colour;
  std::vector<std::int32_t> numbers;
  friend bool operator==(const Shape&, const Shape&) = default;
};

// A picture as written in a resource file: its size and the shapes that are
// drawn, in order, on a transparent start. Bitmap.h turns it into pixels.
struct BitmapSource {
  std::string name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<Shape> shapes;
  friend bool operator==(const BitmapSource&, const BitmapSource&) = default;
};

// A symbolic id and its number.
struct Definition {
  std::string name;
  std::int32_t value = 0;
  int line = 0;
};

// Everything read from one or more resource files, in the order written.
struct ResourceSet {
  std::vector<Definition> definitions;
  std::vector<platform::ui::DialogTemplate> dialogs;
  std::vector<platform::ui::Menu> menus;
  std::vector<BitmapSource> bitmaps;
};

}  // namespace resources
