// The row and pixel operations of the two base targets for documents that blend in linear
// light: the colours are bytes encoded with the sRGB curve, taken to linear light for every
// blend and mix and encoded again. Rows and single pixels run the same operations, so they
// give the same bytes.
#pragma once

#include <cstdint>

#include "color/adjustment_color.h"
#include "color/linear_blend.h"
#include "model/blend_mode.h"
#include "render/detail/row_compositing.h"

namespace kestro::render_detail {

// composite_row in linear light, for any mode: `count` pixels of `channels` bytes (3, 4, or
// more read as their first four) over the destination row `d` with alphas `alpha` (and the
// clip-base coverages `base`, null for RowAlphaRule::over), with per-pixel source alpha
// alpha / 255 x coverage x opacity x weight (null factors read as 1).
void composite_row_linear(RowAlphaRule rule, std::uint8_t* d, float* alpha, float* base,
                          const std::uint8_t* src, const float* coverage, const float* weights,
                          int count, unsigned short channels, float opacity, BlendMode mode);

// The fade of one pixel, colour `c` with alpha `ca`, toward its snapshot colour `s` with
// alpha `sa`, keeping the share t of the current content (u = 1 - t), in premultiplied
// linear light. False, with nothing written, where the pixel equals its snapshot or the
// faded alpha is not above 0; otherwise `out` and `out_alpha` (not clamped) hold the result.
inline bool fade_pixel_linear(const std::uint8_t* c, float ca, const std::uint8_t* s, float sa,
                              float t, float u, std::uint8_t* out, float& out_alpha) {
  if (c[0] == s[0] && c[1] == s[1] && c[2] == s[2] && ca == sa) return false;
  const float a = (ca - sa) * t + sa;
  if (!(a > 0.0f)) return false;
  const Rgb8 mixed = mix_linear({s[0], s[1], s[2]}, sa * u / a, {c[0], c[1], c[2]}, ca * t / a);
  out[0] = mixed[0];
  out[1] = mixed[1];
  out[2] = mixed[2];
  out_alpha = a;
  return true;
}

// fade_pixel_linear for `count` pixels of a row (3 bytes each) toward the snapshot row `s`,
// `sa`; alphas written clamped to 0..1.
void fade_row_linear(std::uint8_t* d, float* alpha, const std::uint8_t* s, const float* sa,
                     int count, float t, float u);

// Mixes the colour bytes at `d` toward their image under the table by `a` (> 0), in linear
// light.
inline void mix_toward_table_linear(std::uint8_t* d, const AdjustmentLut& lut, float a) {
  const Rgb8 mixed = mix_linear({lut.table[0][d[0]], lut.table[1][d[1]], lut.table[2][d[2]]}, a,
                                {d[0], d[1], d[2]}, 1.0f - a);
  d[0] = mixed[0];
  d[1] = mixed[1];
  d[2] = mixed[2];
}

// mix_toward_table_linear(d + 3k, lut, clamp_unit(amounts[k])) for the `count` pixels whose
// amount and alpha are above 0.
void mix_row_toward_table_linear(std::uint8_t* d, const float* alpha, const float* amounts,
                                 int count, const AdjustmentLut& lut);

// Mixes the colour bytes at `d` toward their adjusted colour by `a` (> 0), in linear light.
inline void mix_toward_adjusted_linear(std::uint8_t* d, const AdjustmentSettings& settings,
                                       float a) {
  const RgbColor e = apply_adjustment_to_color({d[0], d[1], d[2]}, settings);
  const Rgb8 mixed = mix_linear({e.r, e.g, e.b}, a, {d[0], d[1], d[2]}, 1.0f - a);
  d[0] = mixed[0];
  d[1] = mixed[1];
  d[2] = mixed[2];
}

}  // namespace kestro::render_detail
