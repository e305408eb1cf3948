// Layer lists and clipping runs: the walk over one list, bottom to top.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "color/clamp.h"
#include "color/linear_light.h"
#include "compositor/layer_compositing.h"
#include "model/effect_padding.h"
#include "model/render_bounds.h"

namespace kestro::render_detail {

// A clipped layer clips to the run base below it. A clipped group is drawn as one member:
// its children composited on their own and the result clipped, as Photoshop clips a group.
inline bool is_clip_run_member(const Layer& layer) { return layer.clipped(); }

// The base's render bounds: what the run may paint.
inline Rect clip_run_bounds(const Layer& base, const LayerOverrideList* overrides) {
  if (base.kind() == LayerKind::group) return layer_render_bounds_for_render(base, overrides);
  const LayerBoundsOverride* entry = layer_override_for_render(base, overrides);
  return layer_bounds_with_effects(base,
                                   entry != nullptr ? entry->bounds : layer_pixel_bounds(base));
}

// A group base is drawn from its silhouette, which a one-entry override list supplies in
// place of the caller's list. Built in place: the entry points at the silhouette.
class ClipRunBaseSilhouette {
 public:
  ClipRunBaseSilhouette(const Layer& base, Rect bounds, Rect run_area,
                        const LayerOverrideList* overrides, bool strict_format,
                        StyleMaskProvider* mask_provider, const PatternStore* patterns,
                        bool linear_light) {
    const Rect area = silhouette_area_for_clip(base, bounds, run_area);
    pixels_ = group_silhouette_for_render(base, area, overrides, strict_format, mask_provider,
                                          patterns, linear_light);
    LayerBoundsOverride entry;
    entry.layer_id = base.id();
    entry.bounds = area;
    entry.pixels = &pixels_;
    entry.mask_bounds = layer_mask_bounds_for_render(base, overrides);
    list_.push_back(entry);
  }
  ClipRunBaseSilhouette(const ClipRunBaseSilhouette&) = delete;
  ClipRunBaseSilhouette& operator=(const ClipRunBaseSilhouette&) = delete;

  const LayerOverrideList* list() const { return &list_; }

 private:
  PixelBuffer pixels_;
  LayerOverrideList list_;
};

template <typename Target>
void composite_plain_clip_run(Target& target, const std::vector<Layer>& layers,
                              std::size_t base_index, std::size_t end, Rect bounds, Rect run_area,
                              const LayerOverrideList* overrides, bool strict_format,
                              StyleMaskProvider* mask_provider, const PatternStore* patterns) {
  const Layer& base = layers[base_index];
  // Taken before anything of the run is drawn: the base's underlying ranges see the
  // target as it was below the run.
  std::optional<CompositeSnapshot> snapshot;
  if (layer_has_rendered_underlying_blend_if(base)) snapshot.emplace(target, run_area);
  const CompositeSnapshot* underlying = snapshot ? &*snapshot : nullptr;

  IsolatedClipGroupTarget run(run_area, true, target.blends_in_linear_light());
  if (base.kind() == LayerKind::group) {
    const ClipRunBaseSilhouette silhouette(base, bounds, run_area, overrides, strict_format,
                                           mask_provider, patterns, run.linear_light);
    composite_pixel_layer(run, base, run_area, silhouette.list(), strict_format, mask_provider,
                          underlying, patterns, true, nullptr);
  } else {
    composite_layer(run, base, run_area, overrides, strict_format, mask_provider, underlying,
                    patterns, true);
  }
  // A shape base's stroke lies above its members, as Photoshop shows it; it is drawn again
  // over what the members changed of the base's colours.
  const LayerBoundsOverride* entry = layer_override_for_render(base, overrides);
  const bool strokes_above = base.kind() == LayerKind::pixel && base.vector_shape() &&
                             (entry == nullptr || entry->pixels == nullptr) &&
                             !layer_has_rendered_blend_if(base) &&
                             base.blend_mode() != BlendMode::dissolve;
  std::vector<std::uint8_t> base_rgb;
  if (strokes_above) base_rgb = run.rgb;
  run.clip_mode = true;
  for (std::size_t i = base_index + 1; i < end; ++i) {
    composite_layer(run, layers[i], run_area, overrides, strict_format, mask_provider, nullptr,
                    patterns, false);
  }
  if (strokes_above) {
    composite_clip_base_stroke(run, base, base.pixels(), layer_bounds_for_render(base, overrides),
                               run_area, patterns, base_rgb);
  }
  // The base's opacity, mask and Blend If are already in the run's alpha.
  with_channel_restriction(target, restriction_byte(base),
                           [&](auto& t) { run.merge_into(t, base.blend_mode()); });
}

template <typename Target>
void composite_styled_clip_run(Target& target, const std::vector<Layer>& layers,
                               std::size_t base_index, std::size_t end, Rect bounds, Rect run_area,
                               const LayerOverrideList* overrides, bool strict_format,
                               StyleMaskProvider* mask_provider, const PatternStore* patterns) {
  const Layer& base = layers[base_index];
  std::optional<ClipRunBaseSilhouette> silhouette;
  if (base.kind() == LayerKind::group) {
    silhouette.emplace(base, bounds, run_area, overrides, strict_format, mask_provider, patterns,
                       target.blends_in_linear_light());
  }
  const LayerOverrideList* base_overrides = silhouette ? silhouette->list() : overrides;

  IsolatedClipGroupTarget run(run_area, true, target.blends_in_linear_light());
  const LayerBoundsOverride* entry = layer_override_for_render(base, base_overrides);
  const PixelBuffer& pixels =
      entry != nullptr && entry->pixels != nullptr ? *entry->pixels : base.pixels();
  const Rect pixels_rect = entry != nullptr ? entry->bounds : layer_pixel_bounds(base);
  const std::optional<Rect> mask_rect =
      entry != nullptr ? entry->mask_bounds : std::optional<Rect>();
  const LayerStyle& style = base.layer_style();
  const bool fills_applied = style.blend_interior_effects && !style.blend_clipped_layers;
  composite_clip_base_content(run, base, pixels, pixels_rect, run_area, fills_applied, mask_rect,
                              mask_provider, patterns);
  run.clip_mode = true;
  for (std::size_t i = base_index + 1; i < end; ++i) {
    composite_layer(run, layers[i], run_area, overrides, strict_format, mask_provider, nullptr,
                    patterns, false);
  }
  const PixelBuffer content = run.to_pixel_buffer();
  const ClipRunContent clip_run{&content, run_area, fills_applied};
  composite_pixel_layer(target, base, run_area, base_overrides, strict_format, mask_provider,
                        nullptr, patterns, false, &clip_run);
}

// The colour of a pass-through group's own content where it covers `g` of a pixel, from
// the pixel with the group drawn over the backdrop (`over`) and without it (`under`):
// in premultiplied form over = g x content + (1 - g) x under, in linear light when the
// colours blend so.
inline RgbColor pass_through_content_color(const CompositeSample& over,
                                           const CompositeSample& under, float g,
                                           bool linear_light) {
  const float keep = (1.0f - g) * under.alpha;
  const auto channel = [&](std::uint8_t o, std::uint8_t u) {
    if (linear_light) {
      const LinearLightCurve& curve = linear_light_curve();
      return static_cast<std::uint8_t>(
          curve.encode((over.alpha * curve.linear[o] - keep * curve.linear[u]) / g));
    }
    return clamp_byte((over.alpha * static_cast<float>(o) - keep * static_cast<float>(u)) / g);
  };
  return {channel(over.r, under.r), channel(over.g, under.g), channel(over.b, under.b)};
}

// A pass-through group keeps blending its children with what lies below it when it is the
// base of a run (Photoshop's composites show it), and its members then work on what the
// group's content looks like there, as over any base: the run starts from that colour
// under the coverage of the group's content (its children's silhouette under its masks,
// opacity and Blend If), the members are drawn clipped to it, and where the group covers,
// the run replaces what the group drew. Elsewhere (the group's outer effects) the group
// stays as drawn.
template <typename Target, typename Fn>
void composite_pass_through_clip_run(Target& target, const std::vector<Layer>& layers,
                                     std::size_t base_index, std::size_t end, Rect bounds,
                                     Rect run_area, const LayerOverrideList* overrides,
                                     bool strict_format, StyleMaskProvider* mask_provider,
                                     Fn&& single_step, const PatternStore* patterns) {
  const Layer& base = layers[base_index];
  const CompositeSnapshot backdrop(target, run_area);

  // The group over the backdrop alone, without the masks or restrictions around it.
  const bool linear_light = target.blends_in_linear_light();
  IsolatedClipGroupTarget over(run_area, false, linear_light);
  std::size_t p = 0;
  for (int y = run_area.y; y < run_area.y + run_area.height; ++y) {
    for (int x = run_area.x; x < run_area.x + run_area.width; ++x, ++p) {
      const CompositeSample s = backdrop.sample_at(x, y);
      over.rgb[p * 3] = s.r;
      over.rgb[p * 3 + 1] = s.g;
      over.rgb[p * 3 + 2] = s.b;
      over.alpha[p] = s.alpha;
    }
  }
  composite_layer(over, base, run_area, overrides, strict_format, mask_provider, nullptr, patterns,
                  false);

  IsolatedClipGroupTarget run(run_area, true, linear_light);
  {
    const ClipRunBaseSilhouette silhouette(base, bounds, run_area, overrides, strict_format,
                                           mask_provider, patterns, linear_light);
    const CompositeSnapshot* underlying =
        layer_has_rendered_underlying_blend_if(base) ? &backdrop : nullptr;
    composite_pixel_layer(run, base, run_area, silhouette.list(), strict_format, mask_provider,
                          underlying, patterns, true, nullptr);
  }
  p = 0;
  for (int y = run_area.y; y < run_area.y + run_area.height; ++y) {
    for (int x = run_area.x; x < run_area.x + run_area.width; ++x, ++p) {
      const float g = run.base_coverage[p];
      if (!(g > 0.0f)) {
        run.alpha[p] = 0.0f;
        continue;
      }
      const RgbColor c = pass_through_content_color(over.sample_color(x, y),
                                                    backdrop.sample_at(x, y), g, linear_light);
      run.rgb[p * 3] = c.r;
      run.rgb[p * 3 + 1] = c.g;
      run.rgb[p * 3 + 2] = c.b;
      run.alpha[p] = g;
    }
  }
  run.clip_mode = true;
  for (std::size_t i = base_index + 1; i < end; ++i) {
    composite_layer(run, layers[i], run_area, overrides, strict_format, mask_provider, nullptr,
                    patterns, false);
  }

  single_step(target, base);
  p = 0;
  for (int y = run_area.y; y < run_area.y + run_area.height; ++y) {
    for (int x = run_area.x; x < run_area.x + run_area.width; ++x, ++p) {
      if (!(run.base_coverage[p] > 0.0f)) continue;
      const CompositeSample s = backdrop.sample_at(x, y);
      target.store_color(x, y, {s.r, s.g, s.b}, s.alpha);
    }
  }
  with_channel_restriction(target, restriction_byte(base),
                           [&](auto& t) { run.merge_into(t, base.blend_mode()); });
}

// The walk: every layer outside a clipping run goes to `single_step`; a run (a pixel or
// group base with the clipped layers directly above it) is drawn through an
// isolated target and merged once, except over a pass-through group (above).
template <typename Target, typename Fn>
void composite_sibling_layers(Target& target, const std::vector<Layer>& layers, Rect clip,
                              const LayerOverrideList* overrides, bool strict_format,
                              StyleMaskProvider* mask_provider, Fn&& single_step,
                              const PatternStore* patterns) {
  const std::size_t count = layers.size();
  std::size_t i = 0;
  while (i < count) {
    const Layer& layer = layers[i];
    if (is_clip_run_member(layer)) {
      single_step(target, layer);
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < count && is_clip_run_member(layers[end])) ++end;
    if (end == i + 1 || (layer.kind() != LayerKind::pixel && layer.kind() != LayerKind::group)) {
      single_step(target, layer);
      ++i;
      continue;
    }
    // A hidden or transparent base hides its whole run, and so does one outside the clip: its
    // members clip to nothing there. The base is still drawn as it is alone, since a
    // pass-through group's adjustment layers reach past its content's bounds.
    if (layer_visible_for_render(layer, overrides) && layer.opacity() > 0.0f) {
      const Rect bounds = clip_run_bounds(layer, overrides);
      const Rect run_area = intersect_rect(clip, bounds);
      if (run_area.empty()) {
        single_step(target, layer);
      } else {
        const LayerStyle& style = layer.layer_style();
        if (layer.kind() == LayerKind::group && layer.blend_mode() == BlendMode::passThrough) {
          composite_pass_through_clip_run(target, layers, i, end, bounds, run_area, overrides,
                                          strict_format, mask_provider, single_step, patterns);
        } else if (style.enabled && !style.empty() && !layer_has_rendered_blend_if(layer)) {
          composite_styled_clip_run(target, layers, i, end, bounds, run_area, overrides,
                                    strict_format, mask_provider, patterns);
        } else {
          composite_plain_clip_run(target, layers, i, end, bounds, run_area, overrides,
                                   strict_format, mask_provider, patterns);
        }
      }
    }
    i = end;
  }
}

template <typename Target>
void composite_layers(Target& target, const std::vector<Layer>& layers, Rect clip,
                      const LayerOverrideList* overrides, bool strict_format,
                      StyleMaskProvider* mask_provider, const PatternStore* patterns) {
  composite_sibling_layers(
      target, layers, clip, overrides, strict_format, mask_provider,
      [&](Target& t, const Layer& layer) {
        composite_layer(t, layer, clip, overrides, strict_format, mask_provider, nullptr, patterns,
                        false);
      },
      patterns);
}

}  // namespace kestro::render_detail
