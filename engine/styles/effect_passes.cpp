// Early stroke preparation, the stroke knock-out plane and the plan of the satin pass.
#include "styles/effect_passes.h"

#include <algorithm>
#include <span>
#include <cstddef>

#include "color/clamp.h"
#include "model/pixel_format.h"
#include "styles/detail/effect_rules.h"
#include "styles/detail/mask_plane.h"

namespace kestro::render_detail {

namespace {

// A stroke that covers what it paints over completely where its coverage is full.
bool stroke_paints_opaquely(const LayerStroke& stroke, const Layer& layer) {
  if (stroke.blend_mode != BlendMode::normal || !(stroke.opacity >= 1.0f) ||
      !(layer.opacity() >= 1.0f)) {
    return false;
  }
  if (stroke.pattern_fill && !stroke.gradient_fill) return false;
  if (!stroke.gradient_fill) return true;
  // A gradient without alpha stops counts as opaque, since none_of is true for an empty list.
  return std::none_of(stroke.gradient.alpha_stops.begin(), stroke.gradient.alpha_stops.end(),
                      [](const GradientAlphaStop& stop) { return stop.opacity < 1.0f; });
}

}  // namespace

std::vector<PreparedStroke> prepare_knockout_strokes(const Layer& layer, const PixelBuffer& pixels,
                                                     Rect clip, Rect render_bounds,
                                                     std::optional<Rect> mask_rect,
                                                     StyleMaskProvider* provider,
                                                     const PatternStore* patterns) {
  std::vector<PreparedStroke> prepared;
  const std::vector<LayerStroke>& strokes = layer.layer_style().strokes;
  // The index also counts the overprint records skipped below, because run_stroke_pass looks a
  // stroke up by its position in the full list.
  for (unsigned i = 0; i < strokes.size(); ++i) {
    const LayerStroke& stroke = strokes[i];
    if (stroke.overprint) continue;
    if (std::optional<PreparedStroke> p = prepare_stroke_render(
            layer, pixels, clip, render_bounds, stroke, mask_rect, provider, i, patterns)) {
      // An unmarked stroke needs no factor: with an empty interior n equals e, and where it is
      // drawn at alpha e the formula in build_stroke_knockout_plane gives (1 - e) / (1 - e), which
      // is 1.
      p->knocks_out = !stroke_paints_opaquely(stroke, layer) || !p->mask->interior.empty();
      prepared.push_back(std::move(*p));
    }
  }
  return prepared;
}

void build_stroke_knockout_plane(StrokeKnockoutPlane& plane, Rect work_rect,
                                 const std::vector<PreparedStroke>& strokes, const Layer& layer,
                                 std::optional<Rect> mask_rect) {
  plane.rect = work_rect;
  // 1 is neutral for the multiplications below. A negative width or height becomes 0 before the
  // cast, which would otherwise wrap to a huge size.
  plane.factors.assign(
      static_cast<std::size_t>(std::max(work_rect.width, 0)) *
          static_cast<std::size_t>(std::max(work_rect.height, 0)),
      1.0f);
  for (const PreparedStroke& stroke : strokes) {
    if (!stroke.knocks_out) continue;
    const Rect m = intersect_rect(work_rect, stroke.mask_rect);
    const bool normal = stroke.stroke->blend_mode == BlendMode::normal;
    const std::vector<float>& interior = stroke.mask->interior;
    for (int y = m.y; y < m.y + m.height; ++y) {
      float* row = plane.factors.data() +
                   static_cast<std::size_t>(y - work_rect.y) * static_cast<std::size_t>(work_rect.width);
      for (int x = m.x; x < m.x + m.width; ++x) {
        float e = plane_value(stroke.mask->mask, stroke.mask_rect, x, y);
        // Where the shape's pixels are opaque the inner coverage is the whole coverage.
        float n = interior.empty() ? e : plane_value(interior, stroke.mask_rect, x, y);
        // The layer mask must scale e and n before the draw alpha is taken from e, so that the
        // factor matches the coverage left visible.
        if (stroke.effects_hidden && e > 0.0f) {
          const float hidden = layer_mask_alpha_for_effect(layer, x, y, mask_rect);
          e = e * hidden;
          n = n * hidden;
        }
        if (!(e > 0.0f)) continue;
        float c = 0.0f;
        if (normal) {
          // rest is the weight that survives under the drawn stroke. With n = 0.5 and a draw alpha
          // of 0.8 it is 0.2, so share is 0.5 / 0.2 = 2.5, and content painted at 2.5 times its
          // alpha keeps 2.5 x 0.2 = 0.5 of it.
          const float rest = 1.0f - prepared_stroke_draw_alpha(stroke, layer, x, y, e);
          const float share = (1.0f - n) / rest;
          // rest is tested first because it can be 0 under a full stroke, where the quotient means
          // nothing. A share above 1 passes unclamped, or partly transparent pixels under an
          // outside stroke would end up too weak.
          c = rest <= 1e-6f ? 0.0f : share > 1.0f ? share : clamp_unit(share);
        } else {
          c = clamp_unit(1.0f - e);
        }
        row[x - work_rect.x] = c * row[x - work_rect.x];
      }
    }
  }
}

// Works in two sweeps: the first stores the factor that all satins share at a pixel, the second
// multiplies in each satin's own mask and opacity. The layer mask and the knock-out are thus
// sampled once per pixel, however many satins there are.
std::vector<EffectPaint> plan_satin_pass(const PixelBuffer& pixels, Rect work_rect,
                                         Rect render_bounds, const Layer& layer,
                                         std::optional<Rect> mask_rect,
                                         const StrokeKnockoutPlane* knockout,
                                         const std::vector<PreparedSatin>& satins) {
  std::vector<EffectPaint> paints;
  if (work_rect.empty() || satins.empty()) return paints;
  const std::size_t count =
      static_cast<std::size_t>(work_rect.width) * static_cast<std::size_t>(work_rect.height);
  // The satins' common factor h at every pixel (kSkipPixel where it is not above 0).
  std::vector<float> weight(count, kSkipPixel);
  const int channels = pixels.format().channels;
  const std::size_t pixel_bytes = pixels.empty() ? 0 : bytes_per_pixel(pixels.format());
  // The part of the document the buffer covers. Its size comes from the buffer, not from
  // render_bounds, so a smaller buffer is not read past its edge.
  const Rect held{render_bounds.x, render_bounds.y, pixels.width(), pixels.height()};
  const bool stored = pixels.byte_size() != 0;
  std::size_t i = 0;
  for (int y = work_rect.y; y < work_rect.y + work_rect.height; ++y) {
    const bool row_held = stored && y >= held.y && y < held.y + held.height;
    // The row stays null for a line outside the buffer and for formats with fewer than 4 channels;
    // the latter count as opaque inside held.
    const std::uint8_t* row = row_held && channels >= 4 ? pixels.row(y - held.y).data() : nullptr;
    for (int x = work_rect.x; x < work_rect.x + work_rect.width; ++x, ++i) {
      if (!held.contains(x, y)) continue;
      float a = 1.0f;
      if (channels >= 4) {
        if (row == nullptr) continue;
        a = static_cast<float>(row[static_cast<std::size_t>(x - held.x) * pixel_bytes + 3]) / 255.0f;
      }
      const float m = layer_mask_alpha_for_effect(layer, x, y, mask_rect);
      float h = layer.opacity() * (a * m);
      if (knockout != nullptr) h = h * knockout_factor_at(knockout, x, y);
      if (h > 0.0f) weight[i] = h;
    }
  }
  for (const PreparedSatin& satin : satins) {
    EffectPaint paint = record_paint(*satin.settings, work_rect, kSatinField);
    paint.alpha.assign(count, kSkipPixel);
    const float opacity = clamp_unit(satin.settings->opacity);
    i = 0;
    for (int y = work_rect.y; y < work_rect.y + work_rect.height; ++y) {
      for (int x = work_rect.x; x < work_rect.x + work_rect.width; ++x, ++i) {
        // This test relies on kSkipPixel not being above 0. A satin without a mask skips every
        // pixel but still yields a paint, which keeps one paint per satin.
        if (!(weight[i] > 0.0f) || !satin.mask) continue;
        const float alpha =
            (plane_value(satin.mask->mask, satin.mask_rect, x, y) * weight[i]) * opacity;
        if (alpha > 0.0f) paint.alpha[i] = alpha;
      }
    }
    paints.push_back(std::move(paint));
  }
  return paints;
}

}  // namespace kestro::render_detail
