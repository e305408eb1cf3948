// Stroke preparation (margin, reach, mask and gradient geometry), the per-pixel stroke
// alpha and colour, and the pixels a prepared stroke paints.
#include "styles/stroke.h"

#include <algorithm>
#include <array>

#include "color/clamp.h"
#include "color/gradient.h"
#include "model/render_bounds.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/mask_plane.h"
#include "styles/effect_gradient_box.h"
#include "styles/overlays.h"
#include "styles/stroke_mask.h"

namespace kestro::render_detail {

namespace {

// Turns a stroke record into per-pixel alpha and colour. prepare_stroke_render settles the
// geometry, obtains the band mask through style_mask_for_render and, for a pattern, builds its
// tile sampler. plan_prepared_stroke then walks the work rect, cuts the coverage by the layer's
// masks where needed and asks stroke_sample for each covered pixel. prepared_stroke_draw_alpha
// goes through the same sampler, so both agree on the alpha for equal coverage. A prepared stroke
// only points at its record and pattern tile, so both must stay alive until painting is done.
constexpr std::int32_t kShapeBurst = 5;

bool is_inside(const LayerStroke& stroke) {
  return static_cast<LayerStrokePosition>(stroke.position) == LayerStrokePosition::inside;
}

// The three positions a shape-burst stroke reads the gradient at around burst value s, one
// band pixel apart, reversed when the gradient is.
std::array<float, 3> burst_taps(const LayerStroke& stroke, float s) {
  const bool center = static_cast<LayerStrokePosition>(stroke.position) ==
                      LayerStrokePosition::center;
  const float size = effect_size(stroke.size);
  // The divisor matches the band length by which stroke_mask.cpp normalises the burst distance:
  // size + 1 for a one-sided band, size + 2 for a centred one with a fading pixel at both ends.
  // Size 8 therefore steps by 1/9, or 1/10 when centred. Changing one without the other would make
  // the taps more or less than a pixel apart.
  const float step = 1.0f / std::max(size + (center ? 2.0f : 1.0f), 1.0f);
  std::array<float, 3> taps{s - step, s, s + step};
  // Reversal comes before the clamp, so a tap that falls off either end still lands on the end
  // stop of the reversed gradient.
  for (float& t : taps) t = clamp_unit(stroke.gradient.reverse ? 1.0f - t : t);
  return taps;
}

// The alpha already holds coverage and opacities. For gradient strokes the colour keeps its
// default unless the caller asked for it.
struct StrokeSample {
  float alpha = 0.0f;
  RgbColor color;
};

StrokeSample stroke_sample_unchecked(const PreparedStroke& prepared, const Layer& layer, int x,
                                     int y, float coverage, bool want_color) {
  const LayerStroke& stroke = *prepared.stroke;
  const float a = layer.opacity() * (coverage * effect_opacity(stroke.opacity));
  // Checked first, but it cannot hide a gradient: preparation builds the sampler only when
  // gradient_fill is off.
  if (prepared.pattern) {
    const PatternSample sample = prepared.pattern->sample(x, y);
    return {a * sample.alpha, sample.color};
  }
  if (!stroke.gradient_fill) {
    return {a, stroke.color};
  }
  const LayerStyleGradient& gradient = stroke.gradient;
  if (!prepared.shape_burst) {
    const float t =
        finite_gradient_position(effect_gradient_position(gradient, prepared.paint_bounds, x, y));
    StrokeSample out{a * gradient_stop_opacity(gradient, t, true), {}};
    if (want_color) out.color = gradient_color_dithered(gradient, t, x, y, true);
    return out;
  }
  const std::array<float, 3> t =
      burst_taps(stroke, plane_value(prepared.mask->distance, prepared.mask_rect, x, y));
  const float o0 = gradient_stop_opacity(gradient, t[0], true);
  const float o1 = gradient_stop_opacity(gradient, t[1], true);
  const float o2 = gradient_stop_opacity(gradient, t[2], true);
  // The taps are weighted 1-2-1, which smooths stops that change within a pixel of the band.
  StrokeSample out{a * ((o1 + o1 + o0 + o2) * 0.25f), {}};
  if (want_color) {
    const RgbColor c0 = gradient_color(gradient, t[0], true);
    const RgbColor c1 = gradient_color(gradient, t[1], true);
    const RgbColor c2 = gradient_color(gradient, t[2], true);
    const auto filtered = [](std::uint8_t p0, std::uint8_t p1, std::uint8_t p2) {
      // Adding 2 before dividing by 4 rounds to nearest: 10, 21 and 31 sum to 83 and give 21,
      // where plain division would give 20.
      return static_cast<std::uint8_t>((p0 + 2 * p1 + p2 + 2) / 4);
    };
    // The taps are read undithered and the dither is applied once to the filtered colour;
    // dithering each tap would let the filter average the noise away.
    out.color = apply_gradient_dither(
        gradient,
        {filtered(c0.r, c1.r, c2.r), filtered(c0.g, c1.g, c2.g), filtered(c0.b, c1.b, c2.b)}, x,
        y);
  }
  return out;
}

// A gradient whose stops are not numbers may give an opacity that is not one; the stroke
// then paints nothing there, so that no such alpha reaches a target or the knock-out.
StrokeSample stroke_sample(const PreparedStroke& prepared, const Layer& layer, int x, int y,
                           float coverage, bool want_color) {
  StrokeSample sample = stroke_sample_unchecked(prepared, layer, x, y, coverage, want_color);
  // Only a NaN differs from itself, so this comparison is the test for it.
  if (!(sample.alpha == sample.alpha)) sample.alpha = 0.0f;
  return sample;
}

}  // namespace

std::optional<PreparedStroke> prepare_stroke_render(const Layer& layer, const PixelBuffer& pixels,
                                                    Rect clip, Rect bounds,
                                                    const LayerStroke& stroke,
                                                    std::optional<Rect> mask_placement,
                                                    StyleMaskProvider* provider, unsigned index,
                                                    const PatternStore* patterns) {
  // Written as a negated comparison so that a NaN size is turned away as well.
  if (!stroke.enabled || !(stroke.size > 0.0f)) {
    return std::nullopt;
  }
  // When a record has both fills switched on, the gradient wins and the pattern is not even looked
  // up.
  const bool pattern_fill = stroke.pattern_fill && !stroke.gradient_fill;
  const PatternResource* pattern =
      pattern_fill && patterns != nullptr ? patterns->find(stroke.pattern.pattern_id) : nullptr;
  if (pattern_fill && (pattern == nullptr || pattern->tile.empty())) {
    return std::nullopt;
  }
  const float size = effect_size(stroke.size);
  // The band fades out over the pixel beyond its extent, which the added 1 makes room for: a
  // ceil_radius of 3 gives a margin of 4, and the smallest margin is 2.
  const int margin = std::max(ceil_radius(size), 1) + 1;
  const Rect grown = outset_rect(bounds, margin);
  const bool inside = is_inside(stroke);
  // An inside stroke paints within the layer bounds only, yet its mask is still requested over the
  // grown rect. The clear ring around the bounds is what gives a layer that is opaque right up to
  // its border an edge to measure from.
  const Rect work = intersect_rect(clip, inside ? bounds : grown);
  if (work.empty()) {
    return std::nullopt;
  }
  const Rect clipped = clipped_mask_bounds(grown, work, margin);
  // With the gate on, the masks' values multiply the shape alpha, so the stroke follows the masked
  // outline. With it off, the outline comes from the pixels alone.
  const bool gate = !layer.layer_style().layer_mask_hides_effects;
  const bool burst = stroke.gradient_fill && stroke.gradient.style == kShapeBurst;
  const auto position = static_cast<LayerStrokePosition>(stroke.position);

  auto [entry, mask_rect] = style_mask_for_render(
      provider, layer, StyleMaskKind::stroke, index, grown, grown, clipped, bounds,
      mask_placement, [&](Rect m) {
        // The routes are decided over the whole grown rect, not over m. A partial mask then
        // measures distances the same way as the full one, and neighbouring parts meet without a
        // seam.
        const StrokeMaskRoutes routes =
            stroke_mask_routes(pixels, layer, bounds, grown, mask_placement, gate);
        StyleMaskEntry made;
        // The distance plane is filled for shape bursts only; stroke_sample_unchecked reads it
        // under the same flag.
        made.mask = stroke_alpha_mask_in_part(pixels, layer, bounds, m, size, position,
                                              mask_placement, gate,
                                              burst ? &made.distance : nullptr, routes,
                                              &made.interior);
        return made;
      });

  PreparedStroke prepared;
  prepared.stroke = &stroke;
  prepared.index = index;
  prepared.mask = std::move(entry);
  prepared.mask_rect = mask_rect;
  prepared.work_rect = work;
  prepared.effects_hidden = layer_masks_hide_effects(layer);
  prepared.shape_burst = burst;
  if (pattern != nullptr) {
    const LayerStrokePattern& p = stroke.pattern;
    const auto [origin_x, origin_y] =
        pattern_effect_origin(layer, p.phase_x, p.phase_y, p.link_with_layer);
    prepared.pattern =
        make_pattern_tile_sampler(pattern->tile, p.scale, p.angle, origin_x, origin_y);
  }
  prepared.paint_bounds = stroke_gradient_box(layer, pixels, bounds, stroke,
                                               inside ? bounds : grown, inside ? 0 : margin);
  return prepared;
}

// Asks for no colour, which spares gradient strokes the colour lookups and dithering.
float prepared_stroke_draw_alpha(const PreparedStroke& stroke, const Layer& layer, int x, int y,
                                 float coverage) {
  return stroke_sample(stroke, layer, x, y, coverage, false).alpha;
}

std::optional<EffectPaint> plan_prepared_stroke(const Layer& layer, const PreparedStroke& stroke,
                                                std::optional<Rect> mask_placement) {
  const LayerStroke& record = *stroke.stroke;
  const Rect work = stroke.work_rect;
  // Preparation ignores the opacity, so a fully transparent stroke is dropped here; the negated
  // test drops a NaN opacity too.
  if (!(effect_opacity(record.opacity) > 0.0f) || work.empty()) {
    return std::nullopt;
  }
  EffectPaint paint = record_paint(record, work, DissolveField::stroke);
  const std::size_t count =
      static_cast<std::size_t>(work.width) * static_cast<std::size_t>(work.height);
  // Pixels the loop passes over keep this marker, which sets them apart from pixels painted with
  // an alpha of 0.
  paint.alpha.assign(count, kSkipPixel);
  const bool colored = record.gradient_fill || stroke.pattern.has_value();
  // A plain stroke has one colour for all its pixels, so its per-pixel colour plane stays empty.
  if (colored) paint.colors.resize(count);
  const std::vector<float>& coverage = stroke.mask->mask;
  std::size_t i = 0;
  for (int y = work.y; y < work.y + work.height; ++y) {
    for (int x = work.x; x < work.x + work.width; ++x, ++i) {
      float c = plane_value(coverage, stroke.mask_rect, x, y);
      // The cut precedes the coverage test below, so a pixel masked down to 0 is skipped like one
      // outside the band.
      if (stroke.effects_hidden && c > 0.0f) {
        c = c * layer_mask_alpha_for_effect(layer, x, y, mask_placement);
      }
      // The index advances in the loop header, so skipping a pixel keeps it in step with x and y.
      if (!(c > 0.0f)) continue;
      const StrokeSample sample = stroke_sample(stroke, layer, x, y, c, colored);
      paint.alpha[i] = sample.alpha;
      if (colored) paint.colors[i] = sample.color;
    }
  }
  return paint;
}

}  // namespace kestro::render_detail
