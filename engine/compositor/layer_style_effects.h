// The layer-style effect renderers as the compositor calls them. Layer styles are drawn by
// the layer-style rendering code; until it exists in this library these calls draw
// nothing.
#pragma once

#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace render_detail {

// An optional cache of effect masks handed down the compositor; nothing supplies one, so
// every pointer of this type is null.
class StyleMaskProvider;
// Per-pixel stroke knock-out factors for interior effects; null when no stroke takes part.
struct StrokeKnockoutPlane;

// Every renderer draws one effect record of `layer` within `clip`, taking the layer's
// shape from the alpha of `pixels` placed at `bounds`, and its raster mask placed at
// `mask_rect` when given. Callers pass every record of a list in list order with its
// position in the list; the renderer applies the record's own gates.
template <typename Target>
void render_drop_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                        Rect bounds, const LayerDropShadow& record, std::optional<Rect> mask_rect,
                        StyleMaskProvider* provider, unsigned index);
template <typename Target>
void render_outer_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerOuterGlow& record, std::optional<Rect> mask_rect,
                       StyleMaskProvider* provider, unsigned index);
template <typename Target>
void render_pattern_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels,
                            Rect clip, Rect bounds, const LayerPatternOverlay& record,
                            std::optional<Rect> mask_rect, const PatternStore* patterns,
                            const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_gradient_fill(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerGradientFill& record,
                          std::optional<Rect> mask_rect, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_color_overlay(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                          Rect bounds, const LayerColorOverlay& record,
                          std::optional<Rect> mask_rect, const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_inner_glow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                       Rect bounds, const LayerInnerGlow& record, std::optional<Rect> mask_rect,
                       StyleMaskProvider* provider, unsigned index,
                       const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_inner_shadow(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerInnerShadow& record, std::optional<Rect> mask_rect,
                         StyleMaskProvider* provider, unsigned index,
                         const StrokeKnockoutPlane* knockout);
template <typename Target>
void render_bevel_emboss(Target& target, const Layer& layer, const PixelBuffer& pixels, Rect clip,
                         Rect bounds, const LayerBevelEmboss& record, std::optional<Rect> mask_rect,
                         StyleMaskProvider* provider, unsigned index, const PatternStore* patterns,
                         const std::vector<LayerStroke>* strokes);

}  // namespace render_detail
}  // namespace KESTRO_API
