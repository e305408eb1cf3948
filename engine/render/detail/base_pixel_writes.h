// Per-pixel adjustments shared by the two base render targets.
#pragma once

#include <cstdint>

#include "color/adjustment_color.h"
#include "color/clamp.h"
#include "model/rgb_color.h"

namespace kestro::render_detail {

// Mixes the three colour bytes at `d` toward their image under the table by `a` (> 0).
inline void mix_toward_table(std::uint8_t* d, const AdjustmentLut& lut, float a) {
  const float keep = 1.0f - a;
  for (int c = 0; c < 3; ++c) {
    const std::uint8_t v = d[c];
    d[c] = clamp_byte(static_cast<float>(lut.table[c][v]) * a + static_cast<float>(v) * keep);
  }
}

// Mixes the three colour bytes at `d` toward their adjusted colour by `a` (> 0).
inline void mix_toward_adjusted(std::uint8_t* d, const AdjustmentSettings& settings, float a) {
  const RgbColor e = apply_adjustment_to_color({d[0], d[1], d[2]}, settings);
  const std::uint8_t adjusted[3] = {e.r, e.g, e.b};
  const float keep = 1.0f - a;
  for (int c = 0; c < 3; ++c) {
    d[c] = clamp_byte(static_cast<float>(adjusted[c]) * a + static_cast<float>(d[c]) * keep);
  }
}

}  // namespace kestro::render_detail
