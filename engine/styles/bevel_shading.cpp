// Bevel and emboss shading: reach and mask rects, the light vector, slope gain, and the
// lighting of every pixel's surface normal with the optional gloss contour.
#include "styles/bevel_shading.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "color/clamp.h"
#include "model/render_bounds.h"
#include "styles/bevel_height_mask.h"
#include "styles/contour_lut.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/mask_plane.h"
#include "styles/mask_blur.h"
#include "styles/mask_resampling.h"

namespace kestro::render_detail {

namespace {

constexpr float kPi = 3.1415927f;

// The values are compared with the record's style number. Their order matters too:
// plan_bevel_emboss treats the span from kOuterBevel to kStrokeEmboss as the styles that reach
// beyond the bounds.
enum BevelStyle : std::int32_t {
  kInnerBevel = 0,
  kOuterBevel = 1,
  kEmboss = 2,
  kPillowEmboss = 3,
  kStrokeEmboss = 4,
};

struct Light {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;  // the lit value of a flat surface
};

// Angles run counterclockwise from the right while y grows downwards, so the result is x =
// cos(angle), y = -sin(angle), both times the cosine of the altitude. Angle 90 and altitude 30
// give about (0, -0.87, 0.5), light from above. Altitude is held to 0..90.
Light light_from(float angle, float altitude) {
  const float t = (180.0f - angle) * kPi / 180.0f;
  const float elevation = altitude < 0.0f ? 0.0f : std::min(90.0f, altitude) * kPi / 180.0f;
  const float cos_elevation = std::cos(elevation);
  return {-std::cos(t) * cos_elevation, -std::sin(t) * cos_elevation, std::sin(elevation)};
}

// What the lighting step of one pixel reads besides its sign and weight.
struct Surface {
  // The slope is left minus right and up minus down, scaled by the gain, so gx is positive where
  // the surface falls to the right.
  float gx = 0.0f;
  float gy = 0.0f;
  // Read only when a gloss contour is in force.
  bool flat = false;
  float coverage = 0.0f;
};

// Settings shared by every pixel of one plan. The gloss table is only pointed to and must outlive
// the lighting loop.
struct Shading {
  Light light;
  bool emboss = false;
  const std::array<unsigned char, 256>* gloss = nullptr;  // null: linear gloss contour
  bool gloss_anti_alias = false;
  float highlight_opacity = 0.0f;
  float shadow_opacity = 0.0f;
  float layer_opacity = 0.0f;
};

// The lit value of a level q against the flat level: positive toward the light, negative
// away from it, each side scaled to reach 1 at its extreme.
float lit_value(float q, float flat) {
  // With a flat level of 0.5, a level of 0.75 gives 0.5 and 0.25 gives -0.5. The floors of 0.01
  // prevent division by zero when the light stands overhead (flat level 1) or at the horizon (0).
  return q >= flat ? (q - flat) / std::max(1.0f - flat, 0.01f)
                   : -(flat - q) / std::max(flat, 0.01f);
}

// One lighting step: the tone and alpha of the pixel's surface lit with sign s and weight w.
void light_step(const Shading& shading, const Surface& surface, float s, float w, float& alpha,
                std::uint8_t& tone) {
  // Early returns write no alpha, so the caller must have set it to 0 beforehand.
  tone = BevelPaint::none;
  if (!(w > 0.0f)) return;
  const Light& l = shading.light;
  // A sign of -1 mirrors the slope, turning a raised edge into a sunken one.
  const float nx = surface.gx * s;
  const float ny = surface.gy * s;
  // The dot product of the light with the unnormalised normal (nx, ny, 1). On a flat surface it
  // equals l.z and the length is 1, so without a gloss contour flat pixels get neither highlight
  // nor shadow.
  const float raw = nx * l.x + ny * l.y + l.z;
  const float length = std::max(std::sqrt(nx * nx + ny * ny + 1.0f), 0.0001f);
  const float shade = raw / length;
  float v = lit_value(shade, l.z);
  // For emboss and pillow emboss the shadow is measured before the division by the normal's
  // length, so it follows the slope linearly until the clamp below.
  if (shading.emboss && raw < l.z) v = -(l.z - raw) / std::max(l.z, 0.01f);
  if (shading.gloss != nullptr) {
    // A gloss curve can move the flat level itself and so tint level ground. Weighting by coverage
    // keeps that tint off flat pixels outside the shape.
    if (surface.flat) {
      w = w * surface.coverage;
      if (!(w > 0.0f)) return;
    }
    const float q = sample_style_contour_lut(*shading.gloss, clamp_unit(shade),
                                             shading.gloss_anti_alias);
    v = lit_value(q, l.z);
    // The gloss counterpart of the emboss rule above: the unnormalised value goes through the
    // curve as well, and replaces the shadow only if it too lands below the flat level.
    if (shading.emboss && q < l.z) {
      const float q2 = sample_style_contour_lut(*shading.gloss, clamp_unit(raw),
                                                shading.gloss_anti_alias);
      if (q2 < l.z) v = -(l.z - q2) / std::max(l.z, 0.01f);
    }
  }
  // A value of exactly 0 leaves the tone at none. Highlight and shadow exclude each other within a
  // step.
  if (v > 0.0f) {
    alpha = clamp_unit(v) * w * shading.highlight_opacity * shading.layer_opacity;
    tone = BevelPaint::highlight;
  } else if (v < 0.0f) {
    alpha = clamp_unit(-v) * w * shading.shadow_opacity * shading.layer_opacity;
    tone = BevelPaint::shadow;
  }
}

// The same test as the one used for the stroke union in bevel_height_mask.cpp. The two must agree,
// or strokes would add coverage that the reach computed below leaves no room for.
bool stroke_draws(const LayerStroke& stroke) {
  return stroke.enabled && effect_opacity(stroke.opacity) > 0.0f && stroke.size > 0.0f;
}

}  // namespace

// Plans the effect without blending: it settles the area, gets the height mask, lights each pixel
// and returns tones and alphas with the colours and modes to paint them. An empty result means
// that there is nothing to paint.
std::optional<BevelPaint> plan_bevel_emboss(const Layer& layer, const PixelBuffer& pixels,
                                            Rect clip, Rect bounds,
                                            const LayerBevelEmboss& record,
                                            std::optional<Rect> mask_placement,
                                            StyleMaskProvider* provider, unsigned index,
                                            const PatternStore* patterns,
                                            const std::vector<LayerStroke>* strokes) {
  const float highlight_opacity = effect_opacity(record.highlight_opacity);
  const float shadow_opacity = effect_opacity(record.shadow_opacity);
  // Written as negated comparisons so that NaN sizes and opacities also end here.
  if (!record.enabled || !(record.size > 0.0f) ||
      !(highlight_opacity > 0.0f || shadow_opacity > 0.0f)) {
    return std::nullopt;
  }
  const std::int32_t style = record.style;
  int extra = 0;
  if (style == kStrokeEmboss) {
    if (strokes == nullptr) return std::nullopt;
    bool any = false;
    for (const LayerStroke& stroke : *strokes) {
      if (!stroke_draws(stroke)) continue;
      any = true;
      // The widest drawing stroke sets the added reach, with one pixel to spare.
      extra = std::max(extra, ceil_radius(effect_size(stroke.size)) + 1);
    }
    if (!any) return std::nullopt;
  }
  const float size = effect_size(record.size);
  const int reach = layer_style_falloff_radius(size + effect_size(record.soften)) + extra;
  const bool grows = style >= kOuterBevel && style <= kStrokeEmboss;
  // An inner bevel stays within the bounds; the other known styles spread by the blur's reach and
  // a margin of 2.
  const Rect effect_bounds = grows ? outset_rect(bounds, reach + 2) : bounds;
  const Rect work = intersect_rect(clip, effect_bounds);
  if (work.empty()) return std::nullopt;

  Shading shading;
  shading.light = light_from(record.angle, record.altitude);
  shading.emboss = style == kEmboss || style == kPillowEmboss;
  shading.gloss_anti_alias = record.gloss_anti_alias;
  shading.highlight_opacity = highlight_opacity;
  shading.shadow_opacity = shadow_opacity;
  shading.layer_opacity = layer.opacity();

  float contour_gain = 1.0f;
  // A linear contour of range 0.5 would double every height difference, so it is applied as a gain
  // of 2 here. Other contours are applied to the heights themselves.
  if (record.contour.enabled && style_contour_is_linear(record.contour.contour)) {
    const float range = record.contour.range;
    contour_gain = range < 0.01f ? 100.0f : 1.0f / std::min(1.0f, range);
  }
  const float depth = record.depth;
  // Depth counts up to 10 only, so this factor is at most 5.
  const float half_depth = std::min(10.0f, depth) * 0.5f;
  float slope_gain = 0.0f;
  // A wider ramp is less steep per pixel, and the gain makes up for it. In the last case, a chisel
  // of size 10 and depth 1 has a left-right difference of 0.1 and a gain of 5, size 20 has 0.05
  // and 10: both give 0.5. The emboss styles use the tent peak at half the size instead.
  if (shading.emboss) {
    slope_gain = (depth < 0.25f ? 0.125f : half_depth) *
                 static_cast<float>(satin_tent_peak(size * 0.5f));
  } else {
    slope_gain = (depth < 0.01f ? 0.005f : half_depth) * std::max(size, 1.0f);
  }
  const float sign = record.direction_up ? 1.0f : -1.0f;

  // One pixel wider than the largest effect area, because the slope reads the neighbours on each
  // side.
  const Rect full = outset_rect(bounds, reach + 3);
  const Rect clipped = clipped_mask_bounds(full, work, reach + 3);
  // Holds pointers to the arguments and is captured by reference in the callback below, so it must
  // stay alive until the mask has been obtained.
  BevelMaskSource source;
  source.layer = &layer;
  source.pixels = &pixels;
  source.bounds = bounds;
  source.mask_placement = mask_placement;
  source.bevel = &record;
  source.strokes = strokes;
  source.patterns = patterns;
  source.full_mask_rect = full;
  // The callback builds the heights for whatever rect it is handed. The returned m is the rect the
  // entry covers, so the loop must index the mask relative to m, not to work.
  const auto [entry, m] = style_mask_for_render(
      provider, layer, StyleMaskKind::bevel_emboss, index, full, effect_bounds, clipped, bounds,
      mask_placement, [&](Rect r) { return bevel_height_mask(source, r); });

  // Declared at function level because shading keeps a pointer to it through the whole loop. For a
  // linear gloss contour the pointer stays null and the lookup is skipped.
  std::array<unsigned char, 256> gloss{};
  if (!style_contour_is_linear(record.gloss_contour)) {
    gloss = build_style_contour_lut(record.gloss_contour);
    shading.gloss = &gloss;
  }
  const float k = contour_gain * slope_gain;
  const bool hidden = layer_masks_hide_effects(layer);

  BevelPaint paint;
  paint.area = work;
  // Pillow emboss stores two entries side by side for each pixel, so a 10 by 4 area has 80 entries
  // instead of 40.
  paint.steps = style == kPillowEmboss ? 2 : 1;
  paint.highlight_color = record.highlight_color;
  paint.highlight_mode = record.highlight_mode;
  paint.shadow_color = record.shadow_color;
  paint.shadow_mode = record.shadow_mode;
  const std::size_t count = static_cast<std::size_t>(work.width) *
                            static_cast<std::size_t>(work.height) *
                            static_cast<std::size_t>(paint.steps);
  // Pixels skipped by the loop rely on these defaults to paint nothing.
  paint.alpha.assign(count, 0.0f);
  paint.tones.assign(count, BevelPaint::none);

  const std::vector<float>& heights = entry->mask;
  const std::vector<float>& coverage = entry->distance;
  std::size_t out = 0;
  for (int y = work.y; y < work.y + work.height; ++y) {
    const int row = y - m.y;
    // The output index advances in the loop header, so each continue still keeps it in step with
    // x.
    for (int x = work.x; x < work.x + work.width; ++x, out += static_cast<std::size_t>(paint.steps)) {
      const int column = x - m.x;
      const float a = clamp_unit(
          coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(m.width) +
                   static_cast<std::size_t>(column)]);
      float weight = 0.0f;
      switch (style) {
        case kInnerBevel:
        case kStrokeEmboss:
          weight = a;
          break;
        case kOuterBevel:
          weight = 1.0f - a;
          break;
        case kEmboss:
        case kPillowEmboss:
          weight = 1.0f;
          break;
        default:
          // Continues the pixel loop: an unknown style leaves all entries empty.
          continue;
      }
      if (!(weight > 0.0f)) continue;
      // Neighbours outside the mask count as height 0.
      const float left = mask_sample_or_zero(heights, m.width, m.height, column - 1, row);
      const float right = mask_sample_or_zero(heights, m.width, m.height, column + 1, row);
      const float up = mask_sample_or_zero(heights, m.width, m.height, column, row - 1);
      const float down = mask_sample_or_zero(heights, m.width, m.height, column, row + 1);
      if (hidden) {
        // Layer masks scale the weight only after the slopes are read, so they fade the lighting
        // without creating an edge of their own.
        weight = weight * layer_mask_alpha_for_effect(layer, x, y, mask_placement);
        if (!(weight > 0.0f)) continue;
      }
      Surface surface;
      surface.gx = (left - right) * k;
      surface.gy = (up - down) * k;
      surface.flat = right == left && down == up;
      surface.coverage = a;
      // The part outside the shape is lit with the sign reversed, the part inside with the normal
      // sign, which sinks the surroundings towards the edge. A pixel of coverage 0.25 gets weights
      // 0.75 and 0.25, before any layer mask.
      if (style == kPillowEmboss) {
        light_step(shading, surface, -sign, (1.0f - a) * weight, paint.alpha[out],
                   paint.tones[out]);
        light_step(shading, surface, sign, a * weight, paint.alpha[out + 1],
                   paint.tones[out + 1]);
      } else {
        light_step(shading, surface, sign, weight, paint.alpha[out], paint.tones[out]);
      }
    }
  }
  return paint;
}

}  // namespace kestro::render_detail
