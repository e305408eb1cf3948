// Rectangle containment, intersection and union.
#include "model/rect.h"

#include <algorithm>
#include <limits>

namespace kestro {
namespace {

// Edges are worked out in 64 bits: rectangles near the ends of the 32-bit range would
// otherwise overflow, which is undefined behaviour rather than a wrong answer.
struct Span64 {
  // Exclusive edges: after normalised, right is at or past x and bottom at or past y, so a
  // difference of edges is a size.
  std::int64_t x, y, right, bottom;
};

// Widening comes before negation because the negative of the lowest 32-bit width has no 32-bit
// value. A rectangle at x 10 with width -4 becomes the span 6 to 10.
Span64 normalised(Rect r) {
  std::int64_t x = r.x;
  std::int64_t y = r.y;
  std::int64_t w = r.width;
  std::int64_t h = r.height;
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  return {x, y, x + w, y + h};
}

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(
      v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// Sizes are measured from the saturated left and top, so when a left edge lies 10 below the 32-bit
// minimum, the width loses those 10 and the right edge stays in place.
Rect to_rect(std::int64_t x, std::int64_t y, std::int64_t right, std::int64_t bottom) {
  const std::int32_t left = saturate(x);
  const std::int32_t top = saturate(y);
  return {left, top, saturate(right - left), saturate(bottom - top)};
}

bool is_empty(const Span64& s) { return s.right - s.x < 1 || s.bottom - s.y < 1; }

}  // namespace

// Sizes are not normalised here, so a zero or negative width or height contains no point.
bool Rect::contains(int px, int py) const {
  return px >= x && py >= y && std::int64_t{px} < std::int64_t{x} + width &&
         std::int64_t{py} < std::int64_t{y} + height;
}

Rect intersect_rect(Rect a, Rect b) {
  const Span64 p = normalised(a);
  const Span64 q = normalised(b);
  const std::int64_t left = std::max(p.x, q.x);
  const std::int64_t top = std::max(p.y, q.y);
  // Taking the maximum with left turns a gap into size 0: spans 0 to 10 and 20 to 30 give left 20
  // and right 20, not a width of -10.
  const std::int64_t right = std::max(left, std::min(p.right, q.right));
  const std::int64_t bottom = std::max(top, std::min(p.bottom, q.bottom));
  return to_rect(left, top, right, bottom);
}

Rect unite_rect(Rect a, Rect b) {
  const Span64 p = normalised(a);
  const Span64 q = normalised(b);
  // Empty operands are dropped before the minimum and maximum, or an empty rectangle far away
  // would stretch the box to its position.
  if (is_empty(p)) return to_rect(q.x, q.y, q.right, q.bottom);
  if (is_empty(q)) return to_rect(p.x, p.y, p.right, p.bottom);
  return to_rect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.right, q.right),
                 std::max(p.bottom, q.bottom));
}

}  // namespace kestro
