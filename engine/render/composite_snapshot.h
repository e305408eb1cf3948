// CompositeSnapshot: a private copy of a render target's colour and alpha over one
// rectangle, and the fade that mixes a target back toward such a copy.
#pragma once

#include <cstdint>
#include <vector>

#include "model/export.h"
#include "model/rect.h"
#include "render/render_target_rgb8.h"

namespace kestro KESTRO_API {
namespace render_detail {

// Owns its planes; keeps no reference to the target it was taken from. Pixels of `rect`
// outside the target are stored as black with alpha 0.
class CompositeSnapshot {
 public:
  // Samples `target` over `rect` (kept as given); a rect with a width or height below 1
  // holds nothing. Throws std::bad_alloc or std::length_error when allocation fails.
  template <typename Target>
  CompositeSnapshot(const Target& target, Rect rect);
  // The planes go back to the thread's scratch planes for the next band's walk.
  ~CompositeSnapshot();
  CompositeSnapshot(const CompositeSnapshot&) = default;
  CompositeSnapshot& operator=(const CompositeSnapshot&) = default;
  CompositeSnapshot(CompositeSnapshot&&) noexcept = default;
  CompositeSnapshot& operator=(CompositeSnapshot&&) noexcept = default;

  // The stored pixel; black with alpha 0 outside `rect`.
  CompositeSample sample_at(int x, int y) const {
    const std::int64_t i = index_of(x, y);
    if (i < 0) return {};
    const auto p = static_cast<std::size_t>(i);
    return {rgb_[p * 3], rgb_[p * 3 + 1], rgb_[p * 3 + 2], alpha_[p]};
  }

  Rect rect() const { return rect_; }

  // The stored colour bytes (3 per pixel) and alphas from (x, y) rightwards when `count`
  // pixels from there lie inside `rect`; null otherwise.
  const std::uint8_t* rgb_span(int x, int y, int count) const {
    const std::int64_t i = span_index(x, y, count);
    return i < 0 ? nullptr : rgb_.data() + i * 3;
  }
  const float* alpha_span(int x, int y, int count) const {
    const std::int64_t i = span_index(x, y, count);
    return i < 0 ? nullptr : alpha_.data() + i;
  }

 private:
  void allocate();
  std::int64_t index_of(int x, int y) const {
    const std::int64_t dx = std::int64_t{x} - rect_.x;
    const std::int64_t dy = std::int64_t{y} - rect_.y;
    if (dx < 0 || dy < 0 || dx >= rect_.width || dy >= rect_.height) return -1;
    return dy * rect_.width + dx;
  }

  std::int64_t span_index(int x, int y, int count) const {
    const std::int64_t i = index_of(x, y);
    if (i < 0 || count < 1 || std::int64_t{x} - rect_.x + count > rect_.width) return -1;
    return i;
  }

  Rect rect_;
  std::vector<std::uint8_t> rgb_;
  std::vector<float> alpha_;
};

// Mixes every pixel of `rect` that differs from the snapshot back toward it, keeping the
// share `opacity` (clamped to 0..1) of the current content in premultiplied form (in
// linear light where the target blends so). Reads and writes the base target beneath any
// wrappers, with no group mask and no channel restriction.
template <typename Target>
void fade_toward_snapshot(Target& target, const CompositeSnapshot& snapshot, Rect rect,
                          float opacity);

}  // namespace render_detail
}  // namespace KESTRO_API
