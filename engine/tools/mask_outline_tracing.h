// Outline tracing of 8-bit masks: the closed borders between inside (non-zero) and outside
// (zero) pixels as polygons through pixel corners.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// A pixel corner; (x, y) is the top-left corner of pixel (x, y), so values are whole numbers.
struct FitPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const FitPoint&, const FitPoint&) = default;
};

// One closed outline: the corners where it turns, in walking order (the closing edge back to
// the first point is implied), starting at its top-most, then left-most corner, and the box
// of those corners.
struct MaskLoop {
  std::vector<FitPoint> points;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// Traces every border of a width x height mask that carries a one-pixel border of zeros on
// all sides: pixel (x, y) is mask[(y + 1) * stride + x + 1], stride >= width + 2, and the
// buffer holds height + 2 rows. Inside lies on the right of the walking direction (y down),
// so outer borders run clockwise and hole borders counter-clockwise; pixels touching only
// at a corner are not joined. Loops come in the order in which a top-to-bottom,
// left-to-right scan of horizontal edges meets them. Empty for a null mask or a size below 1.
std::vector<MaskLoop> trace_mask_outlines(const std::uint8_t* mask, int width, int height,
                                          std::size_t stride);

}  // namespace kestro
