// Bevel heights: the coverage (layer alpha or stroke union), the technique's ramp, soften,
// the contour remap and the texture relief.
#include "styles/bevel_height_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "color/clamp.h"
#include "color/gradient.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "styles/contour_lut.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/mask_plane.h"
#include "styles/effect_gradient_box.h"
#include "styles/mask_blur.h"
#include "styles/stroke_distance_field.h"
#include "styles/stroke_mask.h"
#include "vector/pattern_tile_sampler.h"

namespace kestro::render_detail {

namespace {

constexpr std::int32_t kStrokeEmboss = 4;
// The gradient style whose position comes from a plane filled along with the stroke mask, rather
// than from a gradient box.
constexpr std::int32_t kShapeBurst = 5;

// A NaN size fails the comparison, so such a stroke counts as not drawing.
bool stroke_draws(const LayerStroke& stroke) {
  return stroke.enabled && effect_opacity(stroke.opacity) > 0.0f && stroke.size > 0.0f;
}

// The union of the layer's drawing strokes over m: each stroke's coverage times its opacity
// (and gradient stop opacity), cut by the layer's masks where they hide effects.
std::vector<float> stroke_union_coverage(const BevelMaskSource& source, Rect m) {
  const Layer& layer = *source.layer;
  const PixelBuffer& pixels = *source.pixels;
  const std::size_t count = static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height);
  std::vector<float> coverage(count, 0.0f);
  // Without strokes the union is all zero, which is still a full plane of m's size.
  if (source.strokes == nullptr) return coverage;
  const std::vector<LayerStroke>& strokes = *source.strokes;
  const bool hidden = layer_masks_hide_effects(layer);
  const bool gate = !layer.layer_style().layer_mask_hides_effects;
  std::optional<StrokeMaskRoutes> routes;
  for (const LayerStroke& stroke : strokes) {
    if (!stroke_draws(stroke)) continue;
    // The routes do not depend on the stroke, so they are worked out once, at the first stroke
    // that draws, and not at all if none does.
    if (!routes) {
      routes = stroke_mask_routes(pixels, layer, source.bounds, source.full_mask_rect,
                                  source.mask_placement, gate);
    }
    const float size = effect_size(stroke.size);
    const auto position = static_cast<LayerStrokePosition>(stroke.position);
    // Only a shape burst asks the stroke mask for its second plane; for other fills burst_plane
    // stays empty and must not be indexed.
    const bool burst = stroke.gradient_fill && stroke.gradient.style == kShapeBurst;
    std::vector<float> burst_plane;
    const std::vector<float> band =
        stroke_alpha_mask_in_part(pixels, layer, source.bounds, m, size, position,
                                  source.mask_placement, gate, burst ? &burst_plane : nullptr,
                                  *routes);
    const bool inside = position == LayerStrokePosition::inside;
    const int ceiling = ceil_radius(size);
    // An inside stroke needs no room beyond the bounds. Otherwise the margin is one pixel over the
    // rounded-up size, and at least 2: a ceiling of 5 gives 6, a ceiling of 1 gives 2.
    const int outset = inside ? 0 : (ceiling < 2 ? 2 : ceiling + 1);
    const Rect reach = inside ? source.bounds : outset_rect(source.bounds, outset);
    const GradientBox gradient_box =
        stroke_gradient_box(layer, pixels, source.bounds, stroke, reach, outset);
    const float opacity = clamp_unit(effect_opacity(stroke.opacity));
    const LayerStyleGradient& gradient = stroke.gradient;
    // How far the burst position moves over one pixel. An outside stroke of size 4 gives 1 / 5 =
    // 0.2, a centred one 1 / 6.
    const float band_pixel =
        1.0f / std::max(size + (position == LayerStrokePosition::center ? 2.0f : 1.0f), 1.0f);
    // The clamp comes after the reversal and also catches the samples one pixel before and after,
    // which can fall outside 0..1 at the band's edges.
    const auto burst_opacity = [&](float t) {
      return gradient_stop_opacity(gradient, clamp_unit(gradient.reverse ? 1.0f - t : t), true);
    };
    std::size_t i = 0;
    for (int row = 0; row < m.height; ++row) {
      for (int column = 0; column < m.width; ++column, ++i) {
        const int x = m.x + column;
        const int y = m.y + row;
        float e = band[i] * opacity;
        if (e > 0.0f && stroke.gradient_fill) {
          // The stop opacity is averaged over three positions with weights 1, 2, 1 to soften steps
          // in the gradient. Opacities 0, 1 and 1 at the previous, own and next position give (2 +
          // 0 + 1) / 4 = 0.75.
          if (burst) {
            const float d = burst_plane[i];
            e = e * ((2.0f * burst_opacity(d) + burst_opacity(d - band_pixel)) +
                     burst_opacity(d + band_pixel)) *
                0.25f;
          } else {
            const float t = effect_gradient_position(gradient, gradient_box, x, y);
            // A NaN position fails t == t and reads the gradient at 0.
            e = e * gradient_stop_opacity(gradient, t == t ? t : 0.0f, true);
          }
        }
        if (e > 0.0f && hidden) {
          e = e * layer_mask_alpha_for_effect(layer, x, y, source.mask_placement);
        }
        // Strokes join as overlapping coverages: 0.5 over 0.5 gives 0.75, not 1. The result does
        // not depend on the order of the strokes, and e = 0 leaves the pixel as it was.
        coverage[i] = (1.0f - e) * coverage[i] + e;
      }
    }
  }
  return coverage;
}

// The mean of each value and its neighbours along rows, then along columns; a line's ends
// average two values, a line of one keeps its value.
void smooth_three_taps(std::vector<float>& plane, int w, int h) {
  // Results go to a second plane because each value is read again, unsmoothed, by its neighbours.
  std::vector<float> next(plane.size());
  // One routine serves both directions: line_step leads from one line's start to the next, step
  // from one value to the next within a line. Rows use (width, 1), columns (1, width).
  const auto pass = [&](std::size_t lines, std::size_t length, std::size_t line_step,
                        std::size_t step) {
    for (std::size_t line = 0; line < lines; ++line) {
      const std::size_t base = line * line_step;
      for (std::size_t k = 0; k < length; ++k) {
        float sum = plane[base + k * step];
        float n = 1.0f;
        if (k > 0) {
          sum += plane[base + (k - 1) * step];
          n += 1.0f;
        }
        if (k + 1 < length) {
          sum += plane[base + (k + 1) * step];
          n += 1.0f;
        }
        next[base + k * step] = length == 1 ? plane[base] : sum / n;
      }
    }
    // The second pass must read the first one's output, and after it the result lies in plane
    // again.
    plane.swap(next);
  };
  const auto width = static_cast<std::size_t>(w);
  const auto height = static_cast<std::size_t>(h);
  pass(height, width, width, 1);
  pass(width, height, 1, width);
}

// Adds the texture's relief to the heights: tile luminance around 0.5 (bright pressing
// down unless inverted), smoothed, times the depth, weighted by the coverage (inner bevel,
// stroke emboss) or by how near the height is to the ramp's middle (the other styles).
void apply_texture(const BevelMaskSource& source, Rect m, const std::vector<float>& coverage,
                   std::vector<float>& heights) {
  const LayerBevelTexture& texture = source.bevel->texture;
  // Each early return leaves the heights untouched, so a missing pattern means a bevel without
  // texture.
  if (!texture.enabled || source.patterns == nullptr) return;
  const PatternResource* pattern = source.patterns->find(texture.pattern_id);
  if (pattern == nullptr || pattern->tile.empty()) return;
  const auto [origin_x, origin_y] = pattern_effect_origin(*source.layer, texture.phase_x,
                                                          texture.phase_y, texture.link_with_layer);
  const PatternTileSampler sampler =
      make_pattern_tile_sampler(pattern->tile, texture.scale, 0.0, origin_x, origin_y);
  std::vector<float> relief(heights.size());
  std::size_t i = 0;
  for (int row = 0; row < m.height; ++row) {
    for (int column = 0; column < m.width; ++column, ++i) {
      // Sampling by absolute position rather than by offset within m keeps the pattern in place
      // whichever part of the mask is asked for.
      const RgbColor c = sampler.sample(m.x + column, m.y + row).color;
      // The weights add up to 1000, so white gives 255000 and a luminance of 1. Without inversion
      // white then has relief -0.5 and black 0.5.
      const int weighted = 299 * c.r + 590 * c.g + 111 * c.b;
      const float luminance = static_cast<float>(weighted) / 255000.0f;
      relief[i] = texture.invert ? luminance - 0.5f : 0.5f - luminance;
    }
  }
  smooth_three_taps(relief, m.width, m.height);
  // A NaN depth becomes 0 and adds no relief, instead of spreading NaN through the heights.
  const float depth = texture.depth == texture.depth ? texture.depth : 0.0f;
  const std::int32_t style = source.bevel->style;
  for (std::size_t p = 0; p < heights.size(); ++p) {
    // For the other styles the weight peaks halfway up the ramp and vanishes at both ends: a
    // height of 0.5 gives 1, 0.25 gives 0.5, and 0 or 1 gives 0. Flat ground and plateau so stay
    // untextured.
    const float weight = style == 0 || style == kStrokeEmboss
                             ? coverage[p]
                             : 1.0f - std::fabs(2.0f * clamp_unit(heights[p]) - 1.0f);
    heights[p] = heights[p] + relief[p] * depth * clamp_unit(weight);
  }
}

}  // namespace

std::vector<float> bevel_technique_height_mask(const std::vector<float>& coverage, int width,
                                               int height, const LayerBevelEmboss& bevel) {
  // A plane that does not match width and height yields all zeros of the same length, before any
  // of the filters index it.
  std::vector<float> heights(coverage.size(), 0.0f);
  if (!plane_fits(coverage, width, height)) return heights;
  const float size = effect_size(bevel.size);
  // The floor keeps the divisions by ramp below finite for a size of 0.
  const float ramp = size > 0.01f ? size : 0.01f;
  if (bevel.technique == 0) {
    heights = coverage;
    blur_satin_tent_mask_in_place(heights, width, height, ramp);
  } else {
    // Two fields are needed because the ramp runs both ways from the edge: to_background grows
    // going into the shape, to_shape going away from it.
    const std::vector<float> to_shape = stroke_distance_field(coverage, width, height, true);
    const std::vector<float> to_background = stroke_distance_field(coverage, width, height, false);
    for (std::size_t i = 0; i < heights.size(); ++i) {
      const float a = clamp_unit(coverage[i]);
      // Coverage mixes the inner and outer ramp, so antialiased edge pixels get some of each. With
      // ramp 6 and distance 3, a fully covered pixel gets 0.5 + 0.25 = 0.75 and an uncovered one
      // 0.5 - 0.25 = 0.25.
      heights[i] = (clamp_unit(to_background[i] / ramp) * 0.5f + 0.5f) * a +
                   (1.0f - a) * (clamp_unit(to_shape[i] / ramp) * -0.5f + 0.5f);
    }
    if (bevel.technique == 2) blur_mask_in_place(heights, width, height, 1, 1);
  }
  const float soften = effect_size(bevel.soften);
  if (soften > 0.0f) blur_layer_style_mask_in_place(heights, width, height, soften);
  // Callers may rely on 0..1 here, whatever the blurs return.
  for (float& h : heights) h = clamp_unit(h);
  return heights;
}

// Order matters: coverage, ramp, contour, then texture. The field named distance holds the
// coverage, which the texture step and the shading both read later.
StyleMaskEntry bevel_height_mask(const BevelMaskSource& source, Rect m) {
  const LayerBevelEmboss& bevel = *source.bevel;
  StyleMaskEntry entry;
  entry.distance = bevel.style == kStrokeEmboss
                       ? stroke_union_coverage(source, m)
                       : layer_alpha_mask(*source.pixels, *source.layer, source.bounds, m, 0, 0,
                                          source.mask_placement);
  LayerBevelEmboss ramp = bevel;
  // These two styles use half the size. With a chisel, size 10 climbs over 5 pixels outside and 5
  // inside the edge. A copy is changed because the record belongs to the caller, and
  // plan_bevel_emboss halves the size in its slope gain to match.
  if (bevel.style == 2 || bevel.style == 3) ramp.size = bevel.size * 0.5f;
  entry.mask = bevel_technique_height_mask(entry.distance, m.width, m.height, ramp);

  const LayerBevelContour& contour = bevel.contour;
  // A linear contour changes nothing here; plan_bevel_emboss turns its range into a gain on the
  // slope instead.
  if (contour.enabled && !style_contour_is_linear(contour.contour)) {
    const std::array<unsigned char, 256> table = build_style_contour_lut(contour.contour);
    // The range is held to 0.01..1, and NaN becomes 0.01. A range of 0.5 stretches the lower half
    // of the heights over the whole curve: 0.25 looks up 0.5, and all from 0.5 up look up 1.
    const float range = contour.range > 0.01f ? std::min(contour.range, 1.0f) : 0.01f;
    for (float& h : entry.mask) {
      h = sample_style_contour_lut(table, clamp_unit(h / range), contour.anti_alias);
    }
  }
  // Added after the contour, so the relief is not bent by the curve. The sum is not clamped again.
  apply_texture(source, m, entry.distance, entry.mask);
  return entry;
}

}  // namespace kestro::render_detail
