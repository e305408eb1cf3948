// The compositor's recursion over the layer tree, as function templates over the render
// target: layer lists and clipping runs, single layers, pixel layers, adjustment layers
// and pass-through groups. The bodies live in detail/*_impl.h and are instantiated for
// the twelve target types in two translation units.
#pragma once

#include <optional>
#include <vector>

#include "compositor/clip_run_base_content.h"
#include "compositor/group_silhouette.h"
#include "compositor/layer_bounds_override.h"
#include "compositor/pass_through_area.h"
#include "model/blend_if.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "render/composite_snapshot.h"
#include "render/render_target_types.h"
#include "styles/layer_style_effects.h"

namespace kestro KESTRO_API {
namespace render_detail {

// The rendered clipping run of a base with a layer style, handed to composite_pixel_layer
// as the base's content. Neither pointer is owned.
struct ClipRunContent {
  const PixelBuffer* pixels = nullptr;  // rgba8 over `rect`
  Rect rect;                            // the run area
  bool fills_applied = false;           // the base's fill effects are already in `pixels`
};

// Every function below draws into `target` only within `clip`. `overrides` may be null;
// `strict_format` true makes pixels that are not 8-bit with at least three channels raise
// std::invalid_argument "The starter compositor currently supports RGB/RGBA 8-bit layers
// only" (false skips such layers); `mask_provider` is handed to the effect renderers and
// may be null; `patterns` serves pattern effects and may be null.

// Composites a list bottom to top; runs of clipped layers go through an isolated target
// that records their base's coverage.
template <typename Target>
void composite_layers(Target& target, const std::vector<Layer>& layers, Rect clip,
                      const LayerOverrideList* overrides, bool strict_format,
                      StyleMaskProvider* mask_provider, const PatternStore* patterns);

// Draws one layer (a group with its subtree). `underlying_snapshot` is the backdrop for
// Blend If underlying ranges when drawing into an off-screen target; `restriction_applied`
// says the layer's channel restriction is already in force on `target`.
template <typename Target>
void composite_layer(Target& target, const Layer& layer, Rect clip,
                     const LayerOverrideList* overrides, bool strict_format,
                     StyleMaskProvider* mask_provider, const CompositeSnapshot* underlying_snapshot,
                     const PatternStore* patterns, bool restriction_applied);

// Draws a pixel layer, or a group through the silhouette its override entry supplies,
// with its masks, Blend If, fill opacity, channel restriction and style, in the fixed
// order of effects. With `clip_run` the run's image is composited as the content.
template <typename Target>
void composite_pixel_layer(Target& target, const Layer& layer, Rect clip,
                           const LayerOverrideList* overrides, bool strict_format,
                           StyleMaskProvider* mask_provider,
                           const CompositeSnapshot* underlying_snapshot,
                           const PatternStore* patterns, bool restriction_applied,
                           const ClipRunContent* clip_run);

// Adjusts what the target holds under an adjustment layer, weighted by its masks,
// opacity, fill opacity and Blend If.
template <typename Target>
void composite_adjustment_layer(Target& target, const Layer& layer, Rect clip,
                                const LayerOverrideList* overrides, bool restriction_applied);

// Draws a pass-through group's children straight into `target`, under the group's mask,
// then fades the result toward the backdrop by the group's opacity.
template <typename Target>
void composite_pass_through_group(Target& target, const Layer& group, Rect clip,
                                  const LayerOverrideList* overrides, bool strict_format,
                                  StyleMaskProvider* mask_provider, const PatternStore* patterns,
                                  bool style_renders);

}  // namespace render_detail
}  // namespace KESTRO_API

// The explicit instantiations of every compositing template for one target type T: with
// PREFIX `extern` the declarations every unit sees, with an empty PREFIX the definitions
// of the instantiation units.
#define KESTRO_LAYER_COMPOSITING_INSTANCES(PREFIX, T)                                            \
  PREFIX template void ::kestro::render_detail::composite_layers<T>(                             \
      T&, const std::vector<::kestro::Layer>&, ::kestro::Rect,                                   \
      const ::kestro::render_detail::LayerOverrideList*, bool,                                   \
      ::kestro::render_detail::StyleMaskProvider*, const ::kestro::PatternStore*);               \
  PREFIX template void ::kestro::render_detail::composite_layer<T>(                              \
      T&, const ::kestro::Layer&, ::kestro::Rect,                                                \
      const ::kestro::render_detail::LayerOverrideList*, bool,                                   \
      ::kestro::render_detail::StyleMaskProvider*,                                               \
      const ::kestro::render_detail::CompositeSnapshot*, const ::kestro::PatternStore*, bool);   \
  PREFIX template void ::kestro::render_detail::composite_pixel_layer<T>(                        \
      T&, const ::kestro::Layer&, ::kestro::Rect,                                                \
      const ::kestro::render_detail::LayerOverrideList*, bool,                                   \
      ::kestro::render_detail::StyleMaskProvider*,                                               \
      const ::kestro::render_detail::CompositeSnapshot*, const ::kestro::PatternStore*, bool,    \
      const ::kestro::render_detail::ClipRunContent*);                                           \
  PREFIX template void ::kestro::render_detail::composite_adjustment_layer<T>(                   \
      T&, const ::kestro::Layer&, ::kestro::Rect,                                                \
      const ::kestro::render_detail::LayerOverrideList*, bool);                                  \
  PREFIX template void ::kestro::render_detail::composite_pass_through_group<T>(                 \
      T&, const ::kestro::Layer&, ::kestro::Rect,                                                \
      const ::kestro::render_detail::LayerOverrideList*, bool,                                   \
      ::kestro::render_detail::StyleMaskProvider*, const ::kestro::PatternStore*, bool);         \
  PREFIX template ::kestro::render_detail::CompositeSnapshot::CompositeSnapshot(const T&,        \
                                                                                ::kestro::Rect); \
  PREFIX template void ::kestro::render_detail::fade_toward_snapshot<T>(                         \
      T&, const ::kestro::render_detail::CompositeSnapshot&, ::kestro::Rect, float);             \
  PREFIX template void ::kestro::render_detail::IsolatedClipGroupTarget::merge_into<T>(          \
      T&, ::kestro::BlendMode) const;                                                            \
  PREFIX template void ::kestro::render_detail::IsolatedClipGroupTarget::merge_layer_into<T>(    \
      T&, const ::kestro::Layer&, const ::kestro::LayerBlendIf&,                                 \
      const ::kestro::render_detail::CompositeSnapshot*, std::optional<::kestro::Rect>) const;

#define KESTRO_EXTERN_LAYER_COMPOSITING(T) KESTRO_LAYER_COMPOSITING_INSTANCES(extern, T)
#define KESTRO_INSTANTIATE_LAYER_COMPOSITING(T) KESTRO_LAYER_COMPOSITING_INSTANCES(, T)

KESTRO_FOR_EACH_RENDER_TARGET(KESTRO_EXTERN_LAYER_COMPOSITING)
