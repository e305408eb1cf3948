// CompositeSnapshot storage and reads; taking a snapshot is a template over the target.
#include "compositor/composite_snapshot.h"

namespace kestro::render_detail {

// Sizes a zeroed colour plane and alpha plane for the rectangle, a side below 1 counting as 0,
// which index_of and sample_at then address by target coordinates.
void CompositeSnapshot::allocate() {
  const std::size_t w = rect_.width >= 1 ? static_cast<std::size_t>(rect_.width) : 0;
  const std::size_t h = rect_.height >= 1 ? static_cast<std::size_t>(rect_.height) : 0;
  rgb_.assign(w * h * 3, 0);
  alpha_.assign(w * h, 0.0f);
}

// Widened to 64 bits before subtracting, so far-apart coordinates cannot overflow; an empty
// rectangle gives -1 everywhere.
std::int64_t CompositeSnapshot::index_of(int x, int y) const {
  const std::int64_t dx = std::int64_t{x} - rect_.x;
  const std::int64_t dy = std::int64_t{y} - rect_.y;
  if (dx < 0 || dy < 0 || dx >= rect_.width || dy >= rect_.height) return -1;
  return dy * rect_.width + dx;
}

CompositeSample CompositeSnapshot::sample_at(int x, int y) const {
  const std::int64_t i = index_of(x, y);
  // Outside the rectangle a default sample stands in, and neither plane is indexed.
  if (i < 0) return {};
  const auto p = static_cast<std::size_t>(i);
  return {rgb_[p * 3], rgb_[p * 3 + 1], rgb_[p * 3 + 2], alpha_[p]};
}

}  // namespace kestro::render_detail
