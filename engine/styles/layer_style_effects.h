// The layer-style effect renderers as the compositor calls them, one function template per
// effect over the render-target type.
#pragma once

#include <optional>
#include <vector>

#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "styles/effect_frame.h"
#include "styles/stroke_knockout_plane.h"

namespace kestro::render_detail {

// Each renderer draws one record of `layer`'s style within `clip`, taking the layer's shape
// from the alpha of `pixels` placed at `bounds` and its raster mask placed at mask_placement
// when given. Callers pass every record of a list, in list order, with its position in the
// list; the renderer applies the record's own gates. Every pixel goes through
// composite_effect_color. Allocation failures pass out; the target may then hold part of the
// effect.
template <typename Target>
void render_drop_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                        Rect bounds, const LayerDropShadow& record,
                        std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                        unsigned index);
template <typename Target>
void render_outer_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerOuterGlow& record,
                       std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                       unsigned index);
template <typename Target>
void render_inner_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerInnerShadow& record,
                         std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                         unsigned index, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_inner_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerInnerGlow& record,
                       std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                       unsigned index, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_color_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerColorOverlay& record,
                          std::optional<Rect> mask_placement, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_gradient_fill(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerGradientFill& record,
                          std::optional<Rect> mask_placement, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_pattern_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels,
                            Rect clip, Rect bounds, const LayerPatternOverlay& record,
                            std::optional<Rect> mask_placement, const PatternStore* patterns,
                            const StrokeKnockoutPlane* knockout);

template <typename Target>
void render_bevel_emboss(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerBevelEmboss& record,
                         std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                         unsigned index, const PatternStore* patterns,
                         const std::vector<LayerStroke>* strokes);

}  // namespace kestro::render_detail
