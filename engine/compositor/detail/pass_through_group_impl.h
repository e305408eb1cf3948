// Pass-through groups: children drawn straight into the parent's target under the
// group's mask and faded by its fill opacity, the group's own effects around their
// silhouette, and the group's opacity applied afterwards as a fade toward the backdrop.
#pragma once

#include <optional>

#include "compositor/layer_compositing.h"
#include "model/render_bounds.h"
#include "render/mask_coverage_plane.h"
#include "render/scratch_planes.h"
#include "styles/effect_paint.h"
#include "styles/satin.h"
#include "styles/stroke.h"

namespace kestro::render_detail {

// Draws the children under the group's mask entry: pushed onto the group-mask wrapper the
// target already is, or on a new wrapper over the target.
template <typename Target>
void composite_masked_children(Target& target, const Layer& group, Rect clip,
                               const LayerOverrideList* overrides, bool strict_format,
                               StyleMaskProvider* mask_provider, const PatternStore* patterns,
                               std::optional<Rect> mask_rect, Rect written) {
  GroupMaskEntry entry{&group, mask_rect, written,
                       build_mask_coverage_plane(group, written, mask_rect)};
  if constexpr (is_group_masked_target<Target>::value) {
    target.masks.push_back(std::move(entry));
    composite_layers(target, group.children(), clip, overrides, strict_format, mask_provider,
                     patterns);
    give_back_plane(std::move(target.masks.back().plane));
    target.masks.pop_back();
  } else {
    GroupMaskedTarget<Target> masked(target, std::move(entry));
    composite_layers(masked, group.children(), clip, overrides, strict_format, mask_provider,
                     patterns);
    give_back_plane(std::move(masked.masks.front().plane));
  }
}

template <typename Target>
void composite_pass_through_group(Target& target, const Layer& group, Rect clip,
                                  const LayerOverrideList* overrides, bool strict_format,
                                  StyleMaskProvider* mask_provider, const PatternStore* patterns,
                                  bool style_renders) {
  // Only pixels the group can change are kept and faded; the fade leaves every other
  // pixel as it is anyway.
  const std::optional<Rect> changed = pass_through_change_area(group, overrides);
  const Rect changed_rect = changed ? intersect_rect(clip, *changed) : clip;
  std::optional<CompositeSnapshot> snapshot;
  if (group.opacity() < 1.0f) snapshot.emplace(target, changed_rect);

  const LayerStyle& style = group.layer_style();
  const std::optional<Rect> mask_rect = layer_mask_bounds_for_render(group, overrides);
  Rect children_bounds;
  std::optional<PixelBuffer> silhouette;
  Rect silhouette_rect;
  if (style_renders) {
    for (const Layer& child : group.children()) {
      children_bounds =
          unite_rect(children_bounds, layer_render_bounds_for_render(child, overrides));
    }
    if (!children_bounds.empty()) {
      silhouette_rect = silhouette_area_for_clip(group, children_bounds, clip);
      silhouette = group_silhouette_for_render(group, silhouette_rect, overrides, strict_format,
                                               mask_provider, patterns);
    }
  }
  const bool effects = silhouette.has_value() && style.enabled;

  if (effects) {
    for (unsigned i = 0; i < style.drop_shadows.size(); ++i) {
      render_drop_shadow(target, group, *silhouette, clip, silhouette_rect, style.drop_shadows[i],
                         mask_rect, mask_provider, i);
    }
    for (unsigned i = 0; i < style.outer_glows.size(); ++i) {
      render_outer_glow(target, group, *silhouette, clip, silhouette_rect, style.outer_glows[i],
                        mask_rect, mask_provider, i);
    }
  }

  // The group's fill opacity fades what its children draw (Photoshop's stored composites
  // show it), but not the group's own effects.
  std::optional<CompositeSnapshot> before_children;
  if (group.fill_opacity() < 1.0f) before_children.emplace(target, changed_rect);
  const bool masked =
      (group.mask() && !group.mask()->disabled) || layer_has_enabled_vector_mask(group);
  if (masked) {
    composite_masked_children(target, group, clip, overrides, strict_format, mask_provider,
                              patterns, mask_rect, changed_rect);
  } else {
    composite_layers(target, group.children(), clip, overrides, strict_format, mask_provider,
                     patterns);
  }
  if (before_children) {
    fade_toward_snapshot(target, *before_children, changed_rect, group.fill_opacity());
  }

  // The group's own effects go into the target itself, never through the group's mask
  // wrapper: the renderers apply the group's masks themselves.
  if (effects && !intersect_rect(clip, children_bounds).empty()) {
    for (const LayerPatternOverlay& r : style.pattern_overlays) {
      render_pattern_overlay(target, group, *silhouette, clip, silhouette_rect, r, mask_rect,
                             patterns, nullptr);
    }
    for (const LayerGradientFill& r : style.gradient_fills) {
      render_gradient_fill(target, group, *silhouette, clip, silhouette_rect, r, mask_rect,
                           nullptr);
    }
    for (const LayerColorOverlay& r : style.color_overlays) {
      render_color_overlay(target, group, *silhouette, clip, silhouette_rect, r, mask_rect,
                           nullptr);
    }
    const Rect interior = intersect_rect(clip, silhouette_rect);
    for (unsigned i = 0; i < style.satins.size(); ++i) {
      const LayerSatin& satin = style.satins[i];
      if (!satin.enabled || !(satin.opacity > 0.0f)) continue;
      if (auto paint = plan_group_satin(group, *silhouette, interior, silhouette_rect, satin,
                                        mask_rect, mask_provider, i)) {
        paint_effect(target, *paint);
      }
    }
    for (unsigned i = 0; i < style.inner_glows.size(); ++i) {
      render_inner_glow(target, group, *silhouette, clip, silhouette_rect, style.inner_glows[i],
                        mask_rect, mask_provider, i, nullptr);
    }
    for (unsigned i = 0; i < style.inner_shadows.size(); ++i) {
      render_inner_shadow(target, group, *silhouette, clip, silhouette_rect, style.inner_shadows[i],
                          mask_rect, mask_provider, i, nullptr);
    }
  }
  // Strokes and bevels reach beyond the children's bounds, so a clip that misses those
  // bounds may still show them; each one works out its own reach.
  if (effects) {
    for (unsigned i = 0; i < style.strokes.size(); ++i) {
      if (!(style.strokes[i].opacity > 0.0f)) continue;
      if (const std::optional<PreparedStroke> stroke =
              prepare_stroke_render(group, *silhouette, clip, silhouette_rect, style.strokes[i],
                                    mask_rect, mask_provider, i, patterns)) {
        render_prepared_stroke(target, group, *stroke, mask_rect);
      }
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned i = 0; i < style.bevels.size(); ++i) {
        if ((style.bevels[i].style == 4) != (pass == 1)) continue;
        render_bevel_emboss(target, group, *silhouette, clip, silhouette_rect, style.bevels[i],
                            mask_rect, mask_provider, i, patterns, &style.strokes);
      }
    }
  }

  if (snapshot) fade_toward_snapshot(target, *snapshot, changed_rect, group.opacity());
}

}  // namespace kestro::render_detail
