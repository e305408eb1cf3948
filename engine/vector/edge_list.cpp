// The edge list of one rasterisation: every edge clipped to the raster box on the way in,
// and a budget on how many edges it may hold.
#include <algorithm>
#include <array>

#include "vector/detail/raster_edges.h"

namespace kestro::render_detail {

namespace {

// round(n / d) for d > 0, halves away from zero. The numerator is a product of two
// differences of clamped coordinates, so it is formed in 128 bits.
std::int64_t rounded_quotient(__int128 n, __int128 d) {
  const __int128 magnitude = (n < 0 ? -n : n) + d / 2;
  const __int128 q = magnitude / d;
  return static_cast<std::int64_t>(n < 0 ? -q : q);
}

// The x where the segment a->b meets the horizontal line y, measured from a.
std::int64_t x_at(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb,
                  std::int64_t y) {
  return xa + rounded_quotient(static_cast<__int128>(y - ya) * (xb - xa), yb - ya);
}

// The y where the segment a->b meets the vertical line x, measured from a.
std::int64_t y_at(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb,
                  std::int64_t x) {
  const std::int64_t dx = xb - xa;
  const __int128 n = static_cast<__int128>(x - xa) * (yb - ya);
  // The quotient is rounded as if the division were by a positive denominator.
  return ya + (dx > 0 ? rounded_quotient(n, dx) : rounded_quotient(-n, -dx));
}

}  // namespace

EdgeList::EdgeList(std::int64_t width, std::int64_t height, std::size_t budget, bool keep_right)
    : right_(width * 256), bottom_(height * 256), budget_(budget), keep_right_(keep_right) {}

void EdgeList::clear() {
  edges_.clear();
  overflowed_ = false;
}

bool EdgeList::push(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  if (y0 == y1) return true;
  if (edges_.size() >= budget_) {
    overflowed_ = true;
    return false;
  }
  edges_.push_back({x0, y0, x1, y1});
  return true;
}

bool EdgeList::add(FixedPoint a, FixedPoint b) {
  if (overflowed_) return false;
  std::int64_t x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
  if (y0 == y1) return true;
  if (std::max(y0, y1) <= 0 || std::min(y0, y1) >= bottom_) return true;
  // Rows: cut at the top and bottom of the box, each crossing measured from the original
  // end points.
  if (std::min(y0, y1) < 0 || std::max(y0, y1) > bottom_) {
    const bool down = y0 < y1;
    const std::int64_t xt = down ? x0 : x1, yt = down ? y0 : y1;
    const std::int64_t xb = down ? x1 : x0, yb = down ? y1 : y0;
    std::int64_t nxt = xt, nyt = yt, nxb = xb, nyb = yb;
    if (yt < 0) {
      nxt = x_at(xt, yt, xb, yb, 0);
      nyt = 0;
    }
    if (yb > bottom_) {
      nxb = x_at(xt, yt, xb, yb, bottom_);
      nyb = bottom_;
    }
    if (down) {
      x0 = nxt, y0 = nyt, x1 = nxb, y1 = nyb;
    } else {
      x0 = nxb, y0 = nyb, x1 = nxt, y1 = nyt;
    }
    if (y0 == y1) return true;
  }
  // Columns: what lies left of the box counts on its left side; what lies right of it
  // counts nowhere.
  const auto place = [this](std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb,
                            int side) {
    if (side < 0) return push(0, ya, 0, yb);
    if (side > 0) return keep_right_ ? push(right_, ya, right_, yb) : true;
    return push(xa, ya, xb, yb);
  };
  const auto side_of = [this](std::int64_t x) { return x < 0 ? -1 : (x > right_ ? 1 : 0); };
  const int s0 = side_of(x0);
  const int s1 = side_of(x1);
  if (s0 == s1) return place(x0, y0, x1, y1, s0);
  // Split where the edge crosses x = 0 and x = right, in the edge's direction; x moves
  // monotonically, so the pieces run from side s0 through the inside to side s1.
  std::array<std::int64_t, 2> cuts{};
  std::size_t count = 0;
  const std::int64_t lo = std::min(x0, x1), hi = std::max(x0, x1);
  if (lo < 0 && hi >= 0) cuts[count++] = 0;
  if (lo <= right_ && hi > right_) cuts[count++] = right_;
  if (count == 2 && x0 > x1) std::swap(cuts[0], cuts[1]);
  const std::array<int, 3> sides{s0, count == 2 ? 0 : s1, s1};
  std::int64_t px = x0, py = y0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t cy = y_at(x0, y0, x1, y1, cuts[i]);
    if (!place(px, py, cuts[i], cy, sides[i])) return false;
    px = cuts[i];
    py = cy;
  }
  return place(px, py, x1, y1, s1);
}

}  // namespace kestro::render_detail
