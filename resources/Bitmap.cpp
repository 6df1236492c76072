/*
 * Turns a BitmapSource, a size plus a list of coloured shapes, into a row-major bitmap of 4 bytes
 * per pixel (red, green, blue, alpha) that starts fully transparent. Shapes are drawn in list
 * order, each over what is already there. For each shape, BoundsOf gives a box that limits the
 * pixels visited; Inside is asked at a 4 by 4 grid of points in each pixel, and the share of hits
 * becomes the coverage with which Blend lays the colour over the pixel. At reads one pixel and
 * gives transparent black outside the bitmap.
 */
#include "resources/Bitmap.h"

#include <algorithm>
#include <cmath>

namespace resources {

namespace {

// 16 samples per pixel, so coverage comes in steps of 1/16.
constexpr int kSamples = 4;  // per side of a pixel

// A shape asks whether a point (in pixels, fractions allowed) is inside.
struct Bounds {
  // A box in pixel coordinates that limits the pixels a shape can touch; fractions are rounded
  // outwards by the caller.
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
};

// A zero or negative radius contains nothing, so a ring whose thickness reaches its radii has no
// hole.
bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) {
    return false;
  }
  const double dx = (x - cx) / rx;
  const double dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// Projects the point onto the segment, holding the projection between the two ends; a zero-length
// segment keeps t at 0 and measures to its one point. Example: point (5,3) and segment (0,0) to
// (10,0) give t 0.5 and distance 3.
double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2) {
  const double vx = x2 - x1;
  const double vy = y2 - y1;
  const double length2 = vx * vx + vy * vy;
  double t = 0;
  if (length2 > 0) {
    t = std::clamp(((x - x1) * vx + (y - y1) * vy) / length2, 0.0, 1.0);
  }
  const double px = x1 + t * vx - x;
  const double py = y1 + t * vy - y;
  return std::sqrt(px * px + py * py);
}

// Even-odd rule: a point is inside when a ray to the right crosses the
// outline an odd number of times.
bool InPolygon(double x, double y, const std::vector<std::int32_t>& numbers) {
  bool inside = false;
  const std::size_t points = numbers.size() / 2;
  // j starts at the last vertex, so the first edge runs from the last point back to the first and
  // closes the outline.
  for (std::size_t i = 0, j = points - 1; i < points; j = i++) {
    const double xi = numbers[2 * i];
    const double yi = numbers[2 * i + 1];
    const double xj = numbers[2 * j];
    const double yj = numbers[2 * j + 1];
    // The first test passes only for edges that span y, which excludes horizontal edges and keeps
    // yj - yi from being zero; the second asks whether the crossing lies right of x.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) {
      inside = !inside;
    }
  }
  return inside;
}

bool Inside(const Shape& shape, double x, double y) {
  const std::vector<std::int32_t>& n = shape.numbers;
  switch (shape.kind) {
    case ShapeKind::kFill:
      return true;
    case ShapeKind::kRect:
      // Numbers are x, y, width, height, and the box is half-open: x from n[0] up to but not
      // including n[0]+n[2].
      return x >= n[0] && x < n[0] + n[2] && y >= n[1] && y < n[1] + n[3];
    case ShapeKind::kEllipse:
      // Numbers are centre x and y, then the x and y radii.
      return InEllipse(x, y, n[0], n[1], n[2], n[3]);
    case ShapeKind::kRing:
      return InEllipse(x, y, n[0], n[1], n[2], n[3]) &&
             !InEllipse(x, y, n[0], n[1], n[2] - n[4], n[3] - n[4]);
    case ShapeKind::kLine:
      // The fifth number is the line width; points within half of it of the segment are inside.
      return DistanceToSegment(x, y, n[0], n[1], n[2], n[3]) <= n[4] / 2.0;
    case ShapeKind::kPolygon:
      return InPolygon(x, y, n);
  }
  return false;
}

Bounds BoundsOf(const Shape& shape, const BitmapSource& source) {
  const std::vector<std::int32_t>& n = shape.numbers;
  switch (shape.kind) {
    case ShapeKind::kFill:
      break;
    case ShapeKind::kRect:
      return {double(n[0]), double(n[1]), double(n[0]) + n[2], double(n[1]) + n[3]};
    case ShapeKind::kEllipse:
    case ShapeKind::kRing:
      return {double(n[0]) - n[2], double(n[1]) - n[3], double(n[0]) + n[2], double(n[1]) + n[3]};
    case ShapeKind::kLine: {
      // Half the width plus one pixel, so the rounded ends of a thick line are not cut off.
      const double half = std::abs(n[4]) / 2.0 + 1;
      return {std::min(n[0], n[2]) - half, std::min(n[1], n[3]) - half, std::max(n[0], n[2]) + half,
              std::max(n[1], n[3]) + half};
    }
    case ShapeKind::kPolygon: {
      // Starts from the first point so the box never has to start from an empty range.
      Bounds b{double(n[0]), double(n[1]), double(n[0]), double(n[1])};
      for (std::size_t i = 0; i + 1 < n.size(); i += 2) {
        b.left = std::min(b.left, double(n[i]));
        b.right = std::max(b.right, double(n[i]));
        b.top = std::min(b.top, double(n[i + 1]));
        b.bottom = std::max(b.bottom, double(n[i + 1]));
      }
      return b;
    }
  }
  // A fill has no box of its own and covers the whole bitmap.
  return {0, 0, double(source.width), double(source.height)};
}

// Lays a colour with the given coverage (0 to 1) over a pixel ("over").
void Blend(std::uint8_t* pixel, Rgba colour, double coverage) {
  // Example: an opaque colour at coverage 0.5 over a transparent pixel gives source_alpha 0.5 and
  // out_alpha 0.5, so the channels are the colour's own and the alpha byte is lround(127.5) = 128.
  const double source_alpha = colour.alpha / 255.0 * coverage;
  const double target_alpha = pixel[3] / 255.0;
  const double out_alpha = source_alpha + target_alpha * (1 - source_alpha);
  // Both sides are fully transparent, and the pixel is left as it is.
  if (out_alpha <= 0) {
    return;
  }
  const std::uint8_t source[3] = {colour.red, colour.green, colour.blue};
  for (int c = 0; c < 3; ++c) {
    const double value =
        (source[c] * source_alpha + pixel[c] * target_alpha * (1 - source_alpha)) / out_alpha;
    pixel[c] = static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
  }
  // The colour channels are stored non-premultiplied, divided by out_alpha above, so they keep
  // their values when alpha is small.
  pixel[3] = static_cast<std::uint8_t>(std::lround(out_alpha * 255.0));
}

}  // namespace

Rgba Bitmap::At(std::int32_t x, std::int32_t y) const {
  // Any point outside the bitmap reads as transparent black.
  if (x < 0 || y < 0 || x >= width || y >= height) {
    return Rgba{0, 0, 0, 0};
  }
  const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)) *
                         4;
  return Rgba{rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

Bitmap Rasterize(const BitmapSource& source) {
  Bitmap bitmap;
  bitmap.name = source.name;
  // A negative width or height becomes 0 and gives an empty bitmap.
  bitmap.width = std::max(source.width, 0);
  bitmap.height = std::max(source.height, 0);
  bitmap.rgba.assign(
      static_cast<std::size_t>(bitmap.width) * static_cast<std::size_t>(bitmap.height) * 4, 0);
  for (const Shape& shape : source.shapes) {
    const Bounds bounds = BoundsOf(shape, source);
    const int x0 = std::max(0, static_cast<int>(std::floor(bounds.left)));
    const int y0 = std::max(0, static_cast<int>(std::floor(bounds.top)));
    // The +1 takes in the pixel that the rounded edge falls in; the limit keeps the loop inside
    // the bitmap.
    const int x1 = std::min(bitmap.width, static_cast<int>(std::ceil(bounds.right)) + 1);
    const int y1 = std::min(bitmap.height, static_cast<int>(std::ceil(bounds.bottom)) + 1);
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int hits = 0;
        for (int sy = 0; sy < kSamples; ++sy) {
          for (int sx = 0; sx < kSamples; ++sx) {
            // Samples sit at the centres of a 4 by 4 grid: offsets 0.125, 0.375, 0.625 and 0.875.
            hits += Inside(shape, x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) ? 1 : 0;
          }
        }
        if (hits > 0) {
          const std::size_t at =
              (static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width) +
               static_cast<std::size_t>(x)) *
              4;
          // Example: 8 hits of 16 lay the colour at coverage 0.5; pixels with no hits are left
          // alone.
          Blend(&bitmap.rgba[at], shape.colour, hits / double(kSamples * kSamples));
        }
      }
    }
  }
  return bitmap;
}

}  // namespace resources
