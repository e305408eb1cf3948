// The fill effects drawn as passes of their own: colour, gradient and pattern overlays over
// the layer's shape, and the pattern sampler set up from a pattern overlay.
#pragma once

#include <optional>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_paint.h"
#include "styles/stroke_knockout_plane.h"
#include "vector/pattern_tile_sampler.h"

namespace kestro::render_detail {

// The sampler of a pattern overlay over `tile`: its phase (plus the layer's effects reference
// point when linked with the layer), scale and angle.
PatternTileSampler pattern_overlay_sampler(const Layer& layer, const LayerPatternOverlay& record,
                                           const PixelBuffer& tile);

// What the overlay renderers hand to the target: every pixel of clip within bounds where the
// layer is present (the pattern only where its alpha comes out above 0); nothing for a
// disabled record, one without opacity, or a pattern whose tile the store does not hold.
std::optional<EffectPaint> plan_color_overlay(const Layer& layer, const PixelBuffer& pixels,
                                              Rect clip, Rect bounds,
                                              const LayerColorOverlay& record,
                                              std::optional<Rect> mask_placement,
                                              const StrokeKnockoutPlane* knockout);
std::optional<EffectPaint> plan_gradient_fill(const Layer& layer, const PixelBuffer& pixels,
                                              Rect clip, Rect bounds,
                                              const LayerGradientFill& record,
                                              std::optional<Rect> mask_placement,
                                              const StrokeKnockoutPlane* knockout);
std::optional<EffectPaint> plan_pattern_overlay(const Layer& layer, const PixelBuffer& pixels,
                                                Rect clip, Rect bounds,
                                                const LayerPatternOverlay& record,
                                                std::optional<Rect> mask_placement,
                                                const PatternStore* patterns,
                                                const StrokeKnockoutPlane* knockout);

// A gradient position that is not a number (from settings that are not numbers) reads 0.
float finite_gradient_position(float t);

}  // namespace kestro::render_detail
