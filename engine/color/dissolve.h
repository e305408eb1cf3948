// The dissolve decision: a fixed per-pixel noise that turns coverage into all or nothing.
#pragma once

#include <cstdint>

#include "model/export.h"

namespace kestro KESTRO_API {

// What a dissolve decision is made for; each kind of content gets its own noise.
enum class DissolveField : std::int32_t {
  layer_content = 0,
  drop_shadow = 1,
  inner_shadow = 2,
  outer_glow = 3,
  inner_glow = 4,
  color_overlay = 5,
  gradient_fill = 6,
  pattern_overlay = 7,
  composited_layer = 8,  // a whole layer or group composited by the layer-tree walk
  stroke = 9,
  bevel_emboss = 10,
};

// 0 or 1 for the document pixel (x, y): 1 with a probability equal to the coverage
// (clamped to 0..1), always the same answer for the same pixel, coverage and field.
float dissolve_coverage(int x, int y, float coverage, DissolveField field);

}  // namespace kestro
