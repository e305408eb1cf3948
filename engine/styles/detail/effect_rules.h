// Rules shared by the effect renderers: the offset from an angle and a distance, the
// exterior knock-out factor, the mask-hides-effects test and the guards that keep effect
// settings from files within what can be drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "model/layer.h"
#include "model/rect.h"

namespace kestro::render_detail {

struct EffectOffset {
  int dx = 0;
  int dy = 0;
};

// t = (180 - angle) x pi / 180; (cos t x distance, sin t x distance) rounded to whole pixels,
// exact halves away from zero, as Photoshop places its shadows and satins: angle 120 and
// distance 5 give (3, 4), the exact 2.5 rounded up. The effect is drawn moved by (+dx, +dy):
// angle 120 right and down, 90 straight down, 0 to the left.
EffectOffset effect_offset(float angle, float distance);

// The factor that removes an outer effect under the layer: with H the layer alpha at the
// pixel and fo = fill x opacity, d = 1 - clamp_unit(fo x H); 0 when d <= 0, else
// min((1 - clamp_unit(H)) / d, 1).
float exterior_knockout_factor(float fill_times_opacity, float layer_alpha);

// The fo of exterior_knockout_factor for `layer`: its fill opacity (1 for a group) times its
// opacity.
float knockout_fill_times_opacity(const Layer& layer);

// The style's layer-mask-as-global-mask flag with an enabled raster mask, or a vector mask
// that hides effects: the effect is then cut by the layer's masks where it lands.
bool layer_masks_hide_effects(const Layer& layer);

// The layer's mask alpha at (x, y), with the raster mask placed at mask_placement when given.
float layer_mask_alpha_for_effect(const Layer& layer, int x, int y,
                                  const std::optional<Rect>& mask_placement);

// Where a pattern effect (overlay, stroke pattern, bevel texture) starts its tile: its phase,
// plus the layer's effects reference point when the pattern is linked with the layer.
std::pair<double, double> pattern_effect_origin(const Layer& layer, double phase_x, double phase_y,
                                                bool link_with_layer);

// r moved by (dx, dy), its edges held within the 32-bit range.
Rect moved_rect(Rect r, int dx, int dy);

// Effect settings come from files and commands unchecked. Sizes beyond kMaxEffectSize and
// distances beyond kMaxEffectDistance (the largest Photoshop offers) are held there, so that
// masks stay bounded; a size, distance or percentage that is not a number counts as 0, an
// opacity that is not a number draws nothing.
inline constexpr float kMaxEffectSize = 250.0f;
inline constexpr float kMaxEffectDistance = 30000.0f;
float effect_size(float size);
float effect_distance(float distance);
float effect_percent(float percent);
float effect_opacity(float opacity);

}  // namespace kestro::render_detail
