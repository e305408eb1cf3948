// The single-layer step: visibility and opacity gates, then adjustment layers, pixel
// layers and the three roads of groups (pass-through, silhouette, isolated).
#pragma once

#include <optional>

#include "compositor/layer_compositing.h"
#include "model/effect_padding.h"
#include "model/render_bounds.h"

namespace kestro::render_detail {

// A group whose own style renders is drawn as a pixel layer whose pixels are its
// children composited in isolation.
template <typename Target>
void composite_group_silhouette(Target& target, const Layer& group, Rect clip,
                                const LayerOverrideList* overrides, bool strict_format,
                                StyleMaskProvider* mask_provider,
                                const CompositeSnapshot* underlying_snapshot,
                                const PatternStore* patterns) {
  // Gathered from the children rather than the group, because the silhouette holds only their
  // pixels; the group's effects are drawn around it later. A group without children stops at the
  // empty check.
  Rect bounds;
  for (const Layer& child : group.children()) {
    bounds = unite_rect(bounds, layer_render_bounds_for_render(child, overrides));
  }
  if (bounds.empty()) return;
  // Only the part that can reach the clip is rendered; the rest could not change a pixel.
  const Rect area = silhouette_area_for_clip(group, bounds, clip);
  if (area.empty()) return;
  const PixelBuffer silhouette = group_silhouette_for_render(
      group, area, overrides, strict_format, mask_provider, patterns,
      target.blends_in_linear_light());
  LayerBoundsOverride entry;
  // The entry stands in for the group's pixels and is matched by layer id. It points at the local
  // `silhouette`, which must therefore outlive the composite_pixel_layer call.
  entry.layer_id = group.id();
  entry.bounds = area;
  entry.pixels = &silhouette;
  // The one-entry list replaces the caller's list in the call below, so the group's mask bounds
  // have to be carried over from `overrides` here.
  entry.mask_bounds = layer_mask_bounds_for_render(group, overrides);
  const LayerOverrideList list{entry};
  // The `false` says that no channel restriction has been put around the target: unlike the other
  // two group roads, this one does not wrap it.
  composite_pixel_layer(target, group, clip, &list, strict_format, mask_provider,
                        underlying_snapshot, patterns, false, nullptr);
}

// Any other group: its children in an isolated target, merged with the group's opacity,
// mask, Blend If and blend mode.
template <typename Target>
void composite_isolated_group(Target& target, const Layer& group, Rect clip,
                              const LayerOverrideList* overrides, bool strict_format,
                              StyleMaskProvider* mask_provider, const PatternStore* patterns) {
  const Rect area = intersect_rect(clip, layer_render_bounds_for_render(group, overrides));
  if (area.empty()) return;
  const LayerBlendIf blend_if =
      layer_has_rendered_blend_if(group) ? group.blend_if() : LayerBlendIf{};
  std::optional<CompositeSnapshot> snapshot;
  // Copied before the merge writes to the target, and only when the underlying ranges will read
  // it.
  if (blend_if_has_underlying_ranges(blend_if)) snapshot.emplace(target, area);
  IsolatedClipGroupTarget isolated(area, false, target.blends_in_linear_light());
  // The children are drawn without the group's opacity or mask, which the merge applies once to
  // the result. Two opaque children that overlap in a group at 50% give a weight of 0.5 there, not
  // the 0.75 that fading each one would give.
  composite_layers(isolated, group.children(), area, overrides, strict_format, mask_provider,
                   patterns);
  const std::optional<Rect> mask_rect = layer_mask_bounds_for_render(group, overrides);
  // Only the merge goes through the restriction; the children have already been composited without
  // the group's.
  with_channel_restriction(target, restriction_byte(group), [&](auto& t) {
    isolated.merge_layer_into(t, group, blend_if, snapshot ? &*snapshot : nullptr, mask_rect);
  });
}

// Sends one layer down exactly one road, or none if it is hidden or has no opacity.
// `underlying_snapshot` reaches only pixel layers and styled groups; an isolated group takes its
// own when it needs one.
template <typename Target>
void composite_layer(Target& target, const Layer& layer, Rect clip,
                     const LayerOverrideList* overrides, bool strict_format,
                     StyleMaskProvider* mask_provider, const CompositeSnapshot* underlying_snapshot,
                     const PatternStore* patterns, bool restriction_applied) {
  if (!layer_visible_for_render(layer, overrides)) return;
  if (!(layer.opacity() > 0.0f)) return;
  if (layer.kind() == LayerKind::adjustment) {
    composite_adjustment_layer(target, layer, clip, overrides, restriction_applied);
    return;
  }
  if (layer.kind() != LayerKind::group) {
    composite_pixel_layer(target, layer, clip, overrides, strict_format, mask_provider,
                          underlying_snapshot, patterns, restriction_applied, nullptr);
    return;
  }
  // Tested after the adjustment and pixel branches have returned, so this early exit concerns
  // groups only.
  if (restriction_byte(layer) == 7) return;
  const bool styled = group_style_renders(layer);
  // Blend If needs the group's content as a single result, so a pass-through group with a rendered
  // Blend If takes one of the two roads below. A plain pass-through group keeps its road even when
  // styled, and is told so through `styled`.
  if (!layer_has_rendered_blend_if(layer) && layer.blend_mode() == BlendMode::passThrough) {
    with_channel_restriction(target, restriction_byte(layer), [&](auto& t) {
      composite_pass_through_group(t, layer, clip, overrides, strict_format, mask_provider,
                                   patterns, styled);
    });
  } else if (styled) {
    composite_group_silhouette(target, layer, clip, overrides, strict_format, mask_provider,
                               underlying_snapshot, patterns);
  } else {
    composite_isolated_group(target, layer, clip, overrides, strict_format, mask_provider,
                             patterns);
  }
}

}  // namespace kestro::render_detail
