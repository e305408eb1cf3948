// Colour, gradient and pattern overlays drawn as their own passes over the layer's shape.
#include "styles/overlays.h"

#include "color/gradient.h"
#include "model/layer_mask_sampling.h"
#include "styles/detail/effect_rules.h"
#include "styles/effect_frame.h"
#include "styles/effect_gradient_box.h"

namespace kestro::render_detail {

namespace {

// The common start of the overlays: nothing for a disabled record, an opacity (the record's,
// through effect_opacity) not above 0 or a clip that misses the layer; else the work rect in
// the record's blend mode with the layer's alpha over it.
template <typename Record>
std::optional<EffectPaint> overlay_frame(const Layer& layer, const PixelBuffer& pixels, Rect clip,
                                         Rect bounds, const Record& record, float opacity,
                                         std::optional<Rect> mask_placement, DissolveField field) {
  // Written as a negation so that an opacity that is not a number also ends here.
  if (!record.enabled || !(opacity > 0.0f)) {
    return std::nullopt;
  }
  const Rect work = intersect_rect(clip, bounds);
  if (work.empty()) {
    return std::nullopt;
  }
  EffectPaint paint;
  paint.area = work;
  paint.mode = record.blend_mode;
  paint.field = field;
  // At this stage alpha holds bare layer coverage, row by row from work's top-left corner. The
  // planners later multiply their opacities into the same plane, and the colour is theirs to set
  // as well.
  paint.alpha = layer_alpha_mask(pixels, layer, bounds, work, 0, 0, mask_placement);
  return paint;
}

// Calls shade(x, y, i) for every pixel of the paint's area where the layer is present and
// marks the others as not handed on.
template <typename Shade>
void for_covered_pixels(EffectPaint& paint, const Shade& shade) {
  // Index i advances in the inner loop's increment, so the continue below still keeps it in step
  // with x and y.
  std::size_t i = 0;
  for (int y = paint.area.y; y < paint.area.y + paint.area.height; ++y) {
    for (int x = paint.area.x; x < paint.area.x + paint.area.width; ++x, ++i) {
      // Coverage that is zero, negative or not a number gets the skip marker, and shade never runs
      // there. In planners with a colors plane, those entries keep the value resize gave them.
      if (!(paint.alpha[i] > 0.0f)) {
        paint.alpha[i] = kSkipPixel;
        continue;
      }
      // Here alpha[i] still holds the coverage; shade reads it and overwrites it with the final
      // alpha, which works because each pixel is visited once.
      shade(x, y, i);
    }
  }
}

}  // namespace

// Only a NaN compares unequal to itself, so infinities pass through unchanged.
float finite_gradient_position(float t) { return t == t ? t : 0.0f; }

PatternTileSampler pattern_overlay_sampler(const Layer& layer, const LayerPatternOverlay& record,
                                           const PixelBuffer& tile) {
  // The origin takes in the record's phase and its link setting, so the sampler can afterwards be
  // asked for plain pixel positions.
  const auto [origin_x, origin_y] =
      pattern_effect_origin(layer, record.phase_x, record.phase_y, record.link_with_layer);
  return make_pattern_tile_sampler(tile, record.scale, record.angle, origin_x, origin_y);
}

std::optional<EffectPaint> plan_color_overlay(const Layer& layer, const PixelBuffer& pixels,
                                              Rect clip, Rect bounds,
                                              const LayerColorOverlay& record,
                                              std::optional<Rect> mask_placement,
                                              const StrokeKnockoutPlane* knockout) {
  const float opacity = effect_opacity(record.opacity);
  std::optional<EffectPaint> paint = overlay_frame(layer, pixels, clip, bounds, record, opacity,
                                                   mask_placement, DissolveField::color_overlay);
  if (!paint) {
    return paint;
  }
  // One colour serves the whole area, so the per-pixel colors plane is left alone.
  paint->color = record.color;
  const float layer_opacity = layer.opacity();
  for_covered_pixels(*paint, [&](int x, int y, std::size_t i) {
    // Coverage 0.5 with opacity 0.8, layer opacity 0.5 and a knock-out factor of 1 becomes 0.2. A
    // product of 0 stays 0 here; only pixels without coverage carry kSkipPixel.
    paint->alpha[i] =
        paint->alpha[i] * opacity * layer_opacity * knockout_factor_at(knockout, x, y);
  });
  return paint;
}

std::optional<EffectPaint> plan_gradient_fill(const Layer& layer, const PixelBuffer& pixels,
                                              Rect clip, Rect bounds,
                                              const LayerGradientFill& record,
                                              std::optional<Rect> mask_placement,
                                              const StrokeKnockoutPlane* knockout) {
  const float opacity = effect_opacity(record.opacity);
  std::optional<EffectPaint> paint = overlay_frame(layer, pixels, clip, bounds, record, opacity,
                                                   mask_placement, DissolveField::gradient_fill);
  if (!paint) {
    return paint;
  }
  const LayerStyleGradient& gradient = record.gradient;
  // Computed once from the full bounds, not from the clipped work rect, so painting the layer
  // through different clips keeps the gradient in the same place.
  const GradientBox box = overlay_gradient_box(layer, pixels, bounds, gradient);
  // Must match alpha in size before the loop, since the lambda writes both planes at the same
  // index.
  paint->colors.resize(paint->alpha.size());
  const float layer_opacity = layer.opacity();
  for_covered_pixels(*paint, [&](int x, int y, std::size_t i) {
    // Cleaned before use because the same t drives both the stop opacity and the colour; a NaN
    // would otherwise reach both lookups.
    const float t = finite_gradient_position(effect_gradient_position(gradient, box, x, y));
    paint->alpha[i] = paint->alpha[i] * opacity * layer_opacity *
                      gradient_stop_opacity(gradient, t, true) *
                      knockout_factor_at(knockout, x, y);
    // The dither takes the pixel's own x and y rather than its index in work, so it does not
    // depend on where the clip begins.
    paint->colors[i] = gradient_color_dithered(gradient, t, x, y, true);
  });
  return paint;
}

std::optional<EffectPaint> plan_pattern_overlay(const Layer& layer, const PixelBuffer& pixels,
                                                Rect clip, Rect bounds,
                                                const LayerPatternOverlay& record,
                                                std::optional<Rect> mask_placement,
                                                const PatternStore* patterns,
                                                const StrokeKnockoutPlane* knockout) {
  // A null store counts as a missing pattern. This check and the one for an empty tile come before
  // overlay_frame, so no alpha mask is built for a pattern that cannot be drawn.
  const PatternResource* pattern =
      patterns == nullptr ? nullptr : patterns->find(record.pattern_id);
  if (pattern == nullptr || pattern->tile.empty()) {
    return std::nullopt;
  }
  const float opacity = effect_opacity(record.opacity);
  std::optional<EffectPaint> paint = overlay_frame(layer, pixels, clip, bounds, record, opacity,
                                                   mask_placement, DissolveField::pattern_overlay);
  if (!paint) {
    return paint;
  }
  // Set up once for the whole area; the loop only asks it for samples.
  const PatternTileSampler sampler = pattern_overlay_sampler(layer, record, pattern->tile);
  paint->colors.resize(paint->alpha.size());
  const float layer_opacity = layer.opacity();
  for_covered_pixels(*paint, [&](int x, int y, std::size_t i) {
    const PatternSample sample = sampler.sample(x, y);
    const float a = paint->alpha[i] * sample.alpha * opacity * layer_opacity *
                    knockout_factor_at(knockout, x, y);
    // The tile's own alpha can bring a covered pixel down to 0, as in a transparent gap of the
    // pattern. Such a pixel gets the skip marker here, because for_covered_pixels tested the
    // layer's coverage alone.
    paint->alpha[i] = a > 0.0f ? a : kSkipPixel;
    paint->colors[i] = sample.color;
  });
  return paint;
}

}  // namespace kestro::render_detail
