// One pixel layer (or a styled group through its silhouette, or a styled clip base with
// its run) composited with its style: gates, snapshots, effects and content in their
// fixed order.
#pragma once

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

#include "compositor/detail/content_pass_impl.h"
#include "compositor/detail/vector_shape_pass_impl.h"
#include "compositor/layer_compositing.h"
#include "compositor/shape_effect_outline.h"
#include "model/pixel_format.h"
#include "styles/effect_passes.h"
#include "styles/interior_overlays.h"
#include "styles/satin.h"

namespace kestro::render_detail {

// Some drop shadow, or failing that some outer glow, would draw: enabled with opacity
// above 0.
inline bool style_has_outer_effects(const LayerStyle& style) {
  if (!style.enabled) return false;
  for (const LayerDropShadow& r : style.drop_shadows) {
    if (r.enabled && r.opacity > 0.0f) return true;
  }
  for (const LayerOuterGlow& r : style.outer_glows) {
    if (r.enabled && r.opacity > 0.0f) return true;
  }
  return false;
}

template <typename Target>
void composite_pixel_layer(Target& target, const Layer& layer, Rect clip,
                           const LayerOverrideList* overrides, bool strict_format,
                           StyleMaskProvider* mask_provider,
                           const CompositeSnapshot* underlying_snapshot,
                           const PatternStore* patterns, bool restriction_applied,
                           const ClipRunContent* clip_run) {
  if (!layer_visible_for_render(layer, overrides)) return;
  if (!(layer.opacity() > 0.0f)) return;
  const bool group = layer.kind() == LayerKind::group;
  if (layer.kind() != LayerKind::pixel && !group) return;
  const std::uint8_t restriction = restriction_byte(layer);
  if (restriction == 7) return;
  if (restriction != 0 && !restriction_applied) {
    with_channel_restriction(target, restriction, [&](auto& t) {
      composite_pixel_layer(t, layer, clip, overrides, strict_format, mask_provider,
                            underlying_snapshot, patterns, true, clip_run);
    });
    return;
  }

  const float effective_fill = group ? 1.0f : layer.fill_opacity();
  const LayerBoundsOverride* entry = layer_override_for_render(layer, overrides);
  const PixelBuffer& source_pixels =
      entry != nullptr && entry->pixels != nullptr ? *entry->pixels : layer.pixels();
  if (source_pixels.empty()) return;
  if (source_pixels.format().depth != BitDepth::u8 || source_pixels.format().channels < 3) {
    if (strict_format) {
      throw std::invalid_argument(
          "The starter compositor currently supports RGB/RGBA 8-bit layers only");
    }
    return;
  }

  const Rect render_bounds = layer_bounds_for_render(layer, overrides);
  const std::optional<Rect> mask_rect = layer_mask_bounds_for_render(layer, overrides);
  const LayerStyle& style = layer.layer_style();
  const Rect work_rect = intersect_rect(clip, render_bounds);

  // The shape the effects take: a shape layer's own pixels with its outline laid under
  // where its fill fades, else the pixels drawn.
  std::optional<PixelBuffer> outline;
  if (style.enabled && !style.empty() && &source_pixels == &layer.pixels()) {
    outline = shape_effect_pixels(layer, source_pixels, render_bounds);
  }
  const PixelBuffer& shape_pixels = outline ? *outline : source_pixels;

  ContentPassInputs content;
  content.layer = &layer;
  content.pixels = clip_run != nullptr ? clip_run->pixels : &source_pixels;
  content.pixels_rect = clip_run != nullptr ? clip_run->rect : render_bounds;
  content.work_rect = work_rect;
  content.mask_rect = mask_rect;
  // A clip run's content already holds the base's pixels at its fill opacity.
  content.fill = clip_run != nullptr ? 1.0f : effective_fill;
  const bool fills_applied = clip_run != nullptr && clip_run->fills_applied;

  content.has_blend_if = layer_has_rendered_blend_if(layer);
  std::optional<CompositeSnapshot> own_underlying;
  content.underlying = underlying_snapshot;
  if (content.has_blend_if) {
    content.blend_if = layer.blend_if();
    content.has_underlying_ranges = blend_if_has_underlying_ranges(content.blend_if);
    if (content.has_underlying_ranges && underlying_snapshot == nullptr && !work_rect.empty()) {
      own_underlying.emplace(target, work_rect);
      content.underlying = &*own_underlying;
    }
  }

  // The content is blended against the backdrop as it was before this layer's own
  // shadows and glows.
  const bool outer_effects = style_has_outer_effects(style);
  const bool blends_plainly =
      layer.blend_mode() == BlendMode::normal || content.has_blend_if || effective_fill != 1.0f;
  std::optional<CompositeSnapshot> pre_effect_snapshot;
  if (outer_effects && !blends_plainly && !work_rect.empty()) {
    pre_effect_snapshot.emplace(target, work_rect);
  }

  if (style.enabled) {
    for (unsigned i = 0; i < style.drop_shadows.size(); ++i) {
      render_drop_shadow(target, layer, shape_pixels, clip, render_bounds, style.drop_shadows[i],
                         mask_rect, mask_provider, i);
    }
    for (unsigned i = 0; i < style.outer_glows.size(); ++i) {
      render_outer_glow(target, layer, shape_pixels, clip, render_bounds, style.outer_glows[i],
                        mask_rect, mask_provider, i);
    }
  }

  // Satins are prepared before the content, which folds them into its colours.
  std::vector<PreparedSatin> prepared_satins;
  if (style.enabled && !work_rect.empty() && !fills_applied) {
    prepared_satins.reserve(style.satins.size());
    for (unsigned i = 0; i < style.satins.size(); ++i) {
      const LayerSatin& satin = style.satins[i];
      if (satin.enabled && satin.opacity > 0.0f) {
        prepared_satins.push_back(prepare_satin(layer, shape_pixels, work_rect, render_bounds,
                                                satin, mask_rect, mask_provider, i));
      }
    }
  }

  // The strokes whose knock-out the interior effects and the content need, prepared early,
  // and their knock-out plane.
  std::vector<PreparedStroke> prepared_strokes;
  StrokeKnockoutPlane knockout_plane;
  if (style.enabled && !work_rect.empty()) {
    prepared_strokes = prepare_knockout_strokes(layer, shape_pixels, clip, render_bounds,
                                                mask_rect, mask_provider, patterns);
  }
  const bool knocks_out = std::any_of(prepared_strokes.begin(), prepared_strokes.end(),
                                      [](const PreparedStroke& s) { return s.knocks_out; });
  if (knocks_out) {
    build_stroke_knockout_plane(knockout_plane, work_rect, prepared_strokes, layer, mask_rect);
  }
  const StrokeKnockoutPlane* knockout = knocks_out ? &knockout_plane : nullptr;
  content.knockout = knockout;

  // A vector-shape layer's fill effects colour its fill alone: they are drawn on its fill
  // raster, and its stroke raster is drawn again above them (and above a clip run).
  const VectorShapeRasters vector_shape = vector_shape_rasters(
      layer, style, content.has_blend_if, clip_run, source_pixels, render_bounds, patterns);
  const PixelBuffer& overlay_pixels = vector_shape.fill ? *vector_shape.fill : shape_pixels;

  // With fill 1 and no Blend If the fill effects belong inside the content pass; they are
  // drawn on their own otherwise.
  // An outline laid under the pixels is drawn on by the fill effects on their own: folded
  // into the content, they would fade with it.
  const bool interior_fills = style.enabled && effective_fill == 1.0f && !content.has_blend_if &&
                              vector_shape.fill == nullptr && !fills_applied && !outline;
  std::vector<PreparedInteriorOverlay> prepared_overlays;
  if (interior_fills && !work_rect.empty()) {
    prepared_overlays =
        prepare_interior_overlays(layer, style, source_pixels, render_bounds, patterns);
  }
  content.overlays = &prepared_overlays;
  // Below fill 1 the satins are drawn by their own pass after the content (the content of
  // a clip run is drawn at fill 1, its base already faded).
  const std::vector<PreparedSatin> satins_drawn_apart;
  content.satins = effective_fill == 1.0f ? &prepared_satins : &satins_drawn_apart;
  content.fills_after_blend = !style.blend_interior_effects;
  const bool folds = !prepared_overlays.empty() || !prepared_satins.empty();
  content.pre_blend =
      !blends_plainly && ((folds && content.fills_after_blend) || outer_effects);
  content.pre_effect_snapshot = pre_effect_snapshot ? &*pre_effect_snapshot : nullptr;
  if (!work_rect.empty()) run_content_pass(target, content);

  if (!style.enabled) return;
  if ((content.has_blend_if || effective_fill != 1.0f) && !work_rect.empty() &&
      !prepared_satins.empty()) {
    run_satin_pass(target, shape_pixels, work_rect, render_bounds, layer, mask_rect, knockout,
                   prepared_satins);
  }
  if (!interior_fills && !fills_applied) {
    for (const LayerPatternOverlay& r : style.pattern_overlays) {
      render_pattern_overlay(target, layer, overlay_pixels, clip, render_bounds, r, mask_rect,
                             patterns, knockout);
    }
    for (const LayerGradientFill& r : style.gradient_fills) {
      render_gradient_fill(target, layer, overlay_pixels, clip, render_bounds, r, mask_rect,
                           knockout);
    }
    for (const LayerColorOverlay& r : style.color_overlays) {
      render_color_overlay(target, layer, overlay_pixels, clip, render_bounds, r, mask_rect,
                           knockout);
    }
  }
  if (vector_shape.stroke && !work_rect.empty()) {
    run_vector_shape_pass(target, vector_shape.stroke->pixels, work_rect,
                          vector_shape.stroke->rect, layer, mask_rect, knockout, effective_fill);
  }
  for (unsigned i = 0; i < style.inner_glows.size(); ++i) {
    render_inner_glow(target, layer, shape_pixels, clip, render_bounds, style.inner_glows[i],
                      mask_rect, mask_provider, i, knockout);
  }
  for (unsigned i = 0; i < style.inner_shadows.size(); ++i) {
    render_inner_shadow(target, layer, shape_pixels, clip, render_bounds, style.inner_shadows[i],
                        mask_rect, mask_provider, i, knockout);
  }
  for (unsigned i = 0; i < style.strokes.size(); ++i) {
    run_stroke_pass(prepared_strokes, i, target, layer, mask_rect, shape_pixels, clip,
                    render_bounds, style.strokes[i], mask_provider, patterns);
  }
  // Stroke embosses come after every other bevel, whatever the list order.
  for (int pass = 0; pass < 2; ++pass) {
    for (unsigned i = 0; i < style.bevels.size(); ++i) {
      if ((style.bevels[i].style == 4) != (pass == 1)) continue;
      render_bevel_emboss(target, layer, shape_pixels, clip, render_bounds, style.bevels[i],
                          mask_rect, mask_provider, i, patterns, &style.strokes);
    }
  }
}

}  // namespace kestro::render_detail
