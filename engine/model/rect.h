// Rectangles in document pixels and their intersection and union.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;

  bool empty() const { return width < 1 || height < 1; }
  // Half open: x <= px < x + width and y <= py < y + height.
  bool contains(int px, int py) const;
  static Rect from_size(int width, int height) { return {0, 0, width, height}; }

  friend bool operator==(const Rect&, const Rect&) = default;
};

// Both functions first normalise negative sizes (a negative width extends left of x, a
// negative height up from y). Edges past the 32-bit range saturate instead of wrapping.
// The intersection keeps its left and top even when empty; each size is clamped to 0.
Rect intersect_rect(Rect a, Rect b);
// The bounding box; an empty operand yields the other one (normalised).
Rect unite_rect(Rect a, Rect b);

}  // namespace kestro
