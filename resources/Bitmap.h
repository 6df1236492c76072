#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/ResourceSet.h"

namespace resources {

// A picture as pixels: width x height, row by row from the top, four bytes
// a pixel (red, green, blue, alpha; alpha not premultiplied).
struct Bitmap {
  std::string name;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgba;

  // The pixel at (x, y); transparent black outside the picture.
  Rgba At(std::int32_t x, std::int32_t y) const;
};

// Draws a picture's shapes in order onto a transparent start. Edges are
// smoothed by sampling each pixel at 4 x 4 points.
Bitmap Rasterize(const BitmapSource& source);

}  // namespace resources
