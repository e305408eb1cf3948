// The edge list of one rasterisation: edges that can add nothing to the raster box left out
// on the way in, and a budget on how many edges it may hold.
#include <algorithm>

#include "vector/detail/raster_edges.h"

namespace kestro::render_detail {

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
  if (a.y == b.y) return true;
  // Rows above or below the box take nothing from the edge, and its columns nothing from a
  // piece right of them.
  if (std::max(a.y, b.y) <= 0 || std::min(a.y, b.y) >= bottom_) return true;
  if (std::min(a.x, b.x) >= right_) return keep_right_ ? push(right_, a.y, right_, b.y) : true;
  // Wholly left of the box, the edge adds to each row the cover a vertical edge on its left
  // side adds.
  if (std::max(a.x, b.x) <= 0) return push(0, a.y, 0, b.y);
  return push(a.x, a.y, b.x, b.y);
}

}  // namespace kestro::render_detail
