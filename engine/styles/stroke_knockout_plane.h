// StrokeKnockoutPlane: per-pixel factors that lower a layer's interior effects where its
// strokes lie.
#pragma once

#include <cstddef>
#include <vector>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// One factor 0..1 per pixel of rect, row-major. Built by the pixel-layer compositor over its
// work rect when strokes were prepared early; null when none was.
struct StrokeKnockoutPlane {
  Rect rect;
  std::vector<float> factors;
};

// The factor at document pixel (x, y): 1 outside the plane's rect or without a plane.
inline float knockout_factor_at(const StrokeKnockoutPlane* plane, int x, int y) {
  if (plane == nullptr || !plane->rect.contains(x, y)) {
    return 1.0f;
  }
  const std::size_t index =
      static_cast<std::size_t>(y - plane->rect.y) * static_cast<std::size_t>(plane->rect.width) +
      static_cast<std::size_t>(x - plane->rect.x);
  return index < plane->factors.size() ? plane->factors[index] : 1.0f;
}

}  // namespace render_detail
}  // namespace KESTRO_API
