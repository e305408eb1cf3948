// Bodies of the layer-style effect renderers: each plans its pixels without the target, then
// paints them; only the painting loop is instantiated per target type. Bevel and emboss is
// defined with its shading (bevel_shading.h). Included by the compositor's instantiation
// units.
#pragma once

#include "styles/bevel_shading.h"
#include "styles/drop_shadow.h"
#include "styles/effect_paint.h"
#include "styles/inner_glow.h"
#include "styles/inner_shadow.h"
#include "styles/layer_style_effects.h"
#include "styles/outer_glow.h"
#include "styles/overlays.h"

namespace kestro::render_detail {

// The plan is a function argument, so it is complete before paint_planned starts to run. Planning
// is not handed the target, so an exception there leaves it unpainted. No knockout plane is passed
// for this effect.
template <typename Target>
void render_drop_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                        Rect bounds, const LayerDropShadow& record,
                        std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                        unsigned index) {
  paint_planned(target, plan_drop_shadow(layer, pixels, clip, bounds, record, mask_placement,
                                         provider, index));
}

// Same two steps as the drop shadow: plan_outer_glow gets every argument except the target, and
// the resulting temporary plan lives until paint_planned returns. This effect also has no stroke
// knockout parameter.
template <typename Target>
void render_outer_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerOuterGlow& record,
                       std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                       unsigned index) {
  paint_planned(target, plan_outer_glow(layer, pixels, clip, bounds, record, mask_placement,
                                        provider, index));
}

// Unlike the two effects above, this one forwards a StrokeKnockoutPlane pointer. It goes to the
// planner and not to the painting step, so whatever it changes must already be part of the plan.
template <typename Target>
void render_inner_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerInnerShadow& record,
                         std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                         unsigned index, const StrokeKnockoutPlane* knockout) {
  paint_planned(target, plan_inner_shadow(layer, pixels, clip, bounds, record, mask_placement,
                                          provider, index, knockout));
}

// Takes the same inputs as the inner shadow, with its own record type. The provider and index are
// passed on unchanged, so the caller must give the index that belongs to this record.
template <typename Target>
void render_inner_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerInnerGlow& record,
                       std::optional<Rect> mask_placement, StyleMaskProvider* provider,
                       unsigned index, const StrokeKnockoutPlane* knockout) {
  paint_planned(target, plan_inner_glow(layer, pixels, clip, bounds, record, mask_placement,
                                        provider, index, knockout));
}

// The overlays take neither a StyleMaskProvider nor an index; their plan is built from the layer,
// its pixels, the rectangles, the record and the knockout alone.
template <typename Target>
void render_color_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerColorOverlay& record,
                          std::optional<Rect> mask_placement, const StrokeKnockoutPlane* knockout) {
  paint_planned(target,
                plan_color_overlay(layer, pixels, clip, bounds, record, mask_placement, knockout));
}

// Differs from the colour overlay only in its record and planner, so a change to the shared
// parameter list has to be made in both, and in their planners.
template <typename Target>
void render_gradient_fill(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerGradientFill& record,
                          std::optional<Rect> mask_placement, const StrokeKnockoutPlane* knockout) {
  paint_planned(target,
                plan_gradient_fill(layer, pixels, clip, bounds, record, mask_placement, knockout));
}

// The only renderer here that needs a PatternStore. The pointer is used by the planner alone, and
// painting receives just the finished plan.
template <typename Target>
void render_pattern_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels,
                            Rect clip, Rect bounds, const LayerPatternOverlay& record,
                            std::optional<Rect> mask_placement, const PatternStore* patterns,
                            const StrokeKnockoutPlane* knockout) {
  paint_planned(target, plan_pattern_overlay(layer, pixels, clip, bounds, record, mask_placement,
                                             patterns, knockout));
}

}  // namespace kestro::render_detail
