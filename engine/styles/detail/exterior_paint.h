// The painting frame shared by the effects drawn around the layer (drop shadow, outer glow):
// the record's paint over the work rect with one alpha per pixel from the effect's mask.
#pragma once

#include <cstddef>
#include <vector>

#include "model/rect.h"
#include "styles/effect_paint.h"

namespace kestro::render_detail {

// The record's paint over `work` whose alpha at each pixel is alpha(m, x, y, i): m the value
// of `mask` (row-major over mask_rect, which holds work) at (x, y), i the pixel's index in
// work. Each effect keeps its own order of factors in `alpha`: the product is rounded step by
// step, so a different order gives different bytes.
template <typename Record, typename Alpha>
EffectPaint exterior_paint(const Record& record, DissolveField field, Rect work,
                           const std::vector<float>& mask, Rect mask_rect, const Alpha& alpha) {
  EffectPaint paint = record_paint(record, work, field);
  paint.alpha.resize(static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height));
  std::size_t i = 0;
  for (int y = work.y; y < work.y + work.height; ++y) {
    const std::size_t mask_row =
        static_cast<std::size_t>(y - mask_rect.y) * static_cast<std::size_t>(mask_rect.width);
    for (int x = work.x; x < work.x + work.width; ++x, ++i) {
      paint.alpha[i] = alpha(mask[mask_row + static_cast<std::size_t>(x - mask_rect.x)], x, y, i);
    }
  }
  return paint;
}

}  // namespace kestro::render_detail
