// Bodies of the layer-style effect renderers. Layer styles are not drawn by this library
// yet, so every renderer returns without drawing.
#pragma once

#include "compositor/layer_style_effects.h"

namespace kestro::render_detail {

// Gives the effect calls of the compositor something to instantiate while leaving the target as it
// was. composite_pass_through_group calls the shadow and glow renderers before the children, the
// overlays and inner effects after them, and the bevels last. Satins and strokes do not pass
// through here: they are planned and painted by other functions. The trailing `unsigned` is the
// effect's index in its list of the layer style.
template <typename Target>
void render_drop_shadow(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                        const LayerDropShadow&, std::optional<Rect>, StyleMaskProvider*, unsigned) {
}
template <typename Target>
void render_outer_glow(Target&, const Layer&, const PixelBuffer&, Rect, Rect, const LayerOuterGlow&,
                       std::optional<Rect>, StyleMaskProvider*, unsigned) {}
// The overlay renderers take no mask provider and no index, unlike the glows and shadows; this one
// needs the pattern store as well.
template <typename Target>
void render_pattern_overlay(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                            const LayerPatternOverlay&, std::optional<Rect>, const PatternStore*,
                            const StrokeKnockoutPlane*) {}
template <typename Target>
void render_gradient_fill(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                          const LayerGradientFill&, std::optional<Rect>,
                          const StrokeKnockoutPlane*) {}
template <typename Target>
void render_color_overlay(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                          const LayerColorOverlay&, std::optional<Rect>,
                          const StrokeKnockoutPlane*) {}
template <typename Target>
void render_inner_glow(Target&, const Layer&, const PixelBuffer&, Rect, Rect, const LayerInnerGlow&,
                       std::optional<Rect>, StyleMaskProvider*, unsigned,
                       const StrokeKnockoutPlane*) {}
template <typename Target>
void render_inner_shadow(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                         const LayerInnerShadow&, std::optional<Rect>, StyleMaskProvider*, unsigned,
                         const StrokeKnockoutPlane*) {}
// The pass-through caller runs over the bevels twice, leaving those with style 4 for the second
// pass, and hands over the style's whole stroke list each time.
template <typename Target>
void render_bevel_emboss(Target&, const Layer&, const PixelBuffer&, Rect, Rect,
                         const LayerBevelEmboss&, std::optional<Rect>, StyleMaskProvider*, unsigned,
                         const PatternStore*, const std::vector<LayerStroke>*) {}

}  // namespace kestro::render_detail
