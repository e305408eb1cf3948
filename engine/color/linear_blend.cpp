// Blend modes, source-over compositing, special fills and mixes on linear-light values.
#include "color/linear_blend.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "color/clamp.h"
#include "color/detail/blend_by_mode.h"
#include "color/detail/non_separable_blend.h"
#include "color/detail/source_over.h"
#include "color/linear_light.h"

namespace kestro {

namespace {

// Not-a-number fails the comparison and becomes 0.
float unit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// Colour burn and dodge with the divisions guarded: a white backdrop stays white under a
// burn, a black one black under a dodge.
float burn(float s, float b) {
  // The backdrop is tested first, so s = 0 over b = 1 gives 1, not 0. The second test keeps zero
  // out of the divisor. With s = 0.5, b = 0.8 gives 1 − 0.2 / 0.5 = 0.6, while b = 0.2 gives a
  // quotient of 1.6, capped to 1, and so 0.
  if (b >= 1.0f) return 1.0f;
  if (s <= 0.0f) return 0.0f;
  return 1.0f - std::min(1.0f, (1.0f - b) / s);
}

float dodge(float s, float b) {
  if (b <= 0.0f) return 0.0f;
  if (s >= 1.0f) return 1.0f;
  return std::min(1.0f, b / (1.0f - s));
}

float soft_light(float s, float b) {
  // Both halves give b at s = 0.5, so there is no jump there. The two forms of d also meet: at b =
  // 0.25 the polynomial and the square root both give 0.5.
  if (s <= 0.5f) return b - (1.0f - 2.0f * s) * b * (1.0f - b);
  const float d = b <= 0.25f ? ((16.0f * b - 12.0f) * b + 4.0f) * b : std::sqrt(b);
  return b + (2.0f * s - 1.0f) * (d - b);
}

float vivid_light(float s, float b) {
  // The end values are fixed before the backdrop is looked at: s = 0 gives 0 even on white, where
  // burn would give 1, and s = 1 gives 1 even on black, where dodge would give 0. In between, s =
  // 0.25 burns with 0.5 and s = 0.75 dodges with 0.5.
  if (s <= 0.0f) return 0.0f;
  if (s >= 1.0f) return 1.0f;
  return s < 0.5f ? burn(2.0f * s, b) : dodge(2.0f * s - 1.0f, b);
}

// The weights add up to 1, so a gray keeps its own value as luma.
float luma(const LinearRgb& c) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

LinearRgb decoded(const Rgb8& c) {
  const LinearLightCurve& curve = linear_light_curve();
  return {curve.linear[c[0]], curve.linear[c[1]], curve.linear[c[2]]};
}

// The blended channel of a special-fill mode with the source s faded by the fill f.
float faded_blend(float s, float b, BlendMode mode, float f) {
  switch (mode) {
    case BlendMode::vividLight:
      // The burn's remapped source 2s fades toward white, the dodge's 2s − 1 toward black.
      return s < 0.5f ? burn(1.0f - f * (1.0f - 2.0f * s), b) : dodge(f * (2.0f * s - 1.0f), b);
    case BlendMode::linearLight:
      return unit(b + f * (2.0f * s - 1.0f));
    case BlendMode::hardMix:
      // A full fill is handled apart because the ramp below would divide by zero. With f = 0.5, s
      // = 0.6 and b = 0.5 the ramp gives (0.5 − 0.2) / 0.5 = 0.6; at f = 0 it gives b.
      if (f >= 1.0f) return s + b >= 1.0f ? 1.0f : 0.0f;
      return unit((b - f * (1.0f - s)) / (1.0f - f));
    case BlendMode::colorBurn:
    case BlendMode::linearBurn:
      // White leaves the backdrop unchanged under both burns, so the source fades toward 1: s =
      // 0.2 at f = 0.5 becomes 0.6.
      return blend_linear_channel(1.0f - f * (1.0f - s), b, mode);
    default:
      // Fading toward black suits modes that return b for s = 0, such as dodge, difference and
      // linear dodge.
      return blend_linear_channel(s * f, b, mode);
  }
}

}  // namespace

float blend_linear_channel(float s, float b, BlendMode mode) {
  switch (mode) {
    case BlendMode::multiply:
      return s * b;
    case BlendMode::screen:
      return s + b - s * b;
    case BlendMode::overlay:
      // This is hard light with the roles swapped: the backdrop picks the half. Both halves give s
      // at b = 0.5.
      return b < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
    case BlendMode::darken:
      return std::min(s, b);
    case BlendMode::lighten:
      return std::max(s, b);
    case BlendMode::colorDodge:
      return dodge(s, b);
    case BlendMode::colorBurn:
      return burn(s, b);
    case BlendMode::hardLight:
      return s < 0.5f ? 2.0f * s * b : 1.0f - 2.0f * (1.0f - s) * (1.0f - b);
    case BlendMode::softLight:
      return unit(soft_light(s, b));
    case BlendMode::difference:
      return std::abs(s - b);
    case BlendMode::linearBurn:
      return std::max(0.0f, s + b - 1.0f);
    case BlendMode::pinLight:
      // A dark source sets a ceiling and a light one a floor: s = 0.25 caps b at 0.5, s = 0.75
      // raises it to at least 0.5.
      return s < 0.5f ? std::min(b, 2.0f * s) : std::max(b, 2.0f * s - 1.0f);
    case BlendMode::exclusion:
      return s + b - 2.0f * s * b;
    case BlendMode::linearDodge:
      return std::min(1.0f, s + b);
    case BlendMode::subtract:
      return std::max(0.0f, b - s);
    case BlendMode::divide:
      if (s <= 0.0f) return b <= 0.0f ? 0.0f : 1.0f;
      return std::min(1.0f, b / s);
    case BlendMode::vividLight:
      return vivid_light(s, b);
    case BlendMode::linearLight:
      return unit(b + 2.0f * s - 1.0f);
    case BlendMode::hardMix:
      return s + b >= 1.0f ? 1.0f : 0.0f;
    default:
      return s;
  }
}

LinearRgb blend_linear(const LinearRgb& source, const LinearRgb& backdrop, BlendMode mode) {
  // The whole-colour helper works in double precision, so its result is narrowed to float and
  // clamped to 0..1 again.
  const auto non_separable = [](const LinearRgb& s, const LinearRgb& b, BlendMode m) -> LinearRgb {
    const RgbDouble r = blend_non_separable_unit({s[0], s[1], s[2]}, {b[0], b[1], b[2]}, m);
    return {unit(static_cast<float>(r[0])), unit(static_cast<float>(r[1])),
            unit(static_cast<float>(r[2]))};
  };
  return blend_by_mode(source, backdrop, mode, [](const LinearRgb& c) { return luma(c); },
                       non_separable, blend_linear_channel);
}

Rgb8 composite_blended_linear(const Rgb8& source, const Rgb8& backdrop, BlendMode mode,
                              float source_alpha, float backdrop_alpha) {
  const SourceOverWeights weights = source_over_weights(source_alpha, backdrop_alpha);
  // The negated comparison also catches a not-a-number alpha.
  if (!(weights.alpha_out > 0.0f)) return {0, 0, 0};
  const LinearRgb s = decoded(source);
  const LinearRgb b = decoded(backdrop);
  const LinearRgb m = blend_linear(s, b, mode);
  const LinearLightCurve& curve = linear_light_curve();
  Rgb8 out{};
  for (std::size_t c = 0; c < 3; ++c) {
    // encode returns 0..255 for whatever value it gets, so the cast cannot wrap.
    out[c] = static_cast<std::uint8_t>(curve.encode(source_over_channel(weights, s[c], b[c], m[c])));
  }
  return out;
}

SpecialFillResult composite_special_fill_linear(const Rgb8& source, const Rgb8& backdrop,
                                                BlendMode mode, float coverage, float fill_opacity,
                                                float opacity, float backdrop_alpha) {
  coverage = unit(coverage);
  const float fill = unit(fill_opacity);
  opacity = unit(opacity);
  const float beta = unit(backdrop_alpha);
  // With coverage 0.5, fill 0.5, opacity 1 and beta 0.5, phi is 0.25 and alpha_out is 0.75 × 0.5 +
  // 0.25 = 0.625.
  const float phi = fill * coverage * opacity;
  const float alpha_out = (1.0f - phi) * beta + phi;
  if (!(alpha_out > 0.0f)) return {{0, 0, 0}, alpha_out};
  // As on bytes, the backdrop keeps the weight 1 − coverage × opacity: the fill acts only
  // through the faded source inside the blend and where the backdrop is transparent.
  const float alpha = coverage * opacity;
  const LinearRgb s = decoded(source);
  const LinearRgb b = decoded(backdrop);
  const LinearLightCurve& curve = linear_light_curve();
  SpecialFillResult result{{}, alpha_out};
  for (std::size_t c = 0; c < 3; ++c) {
    const float m = faded_blend(s[c], b[c], mode, fill);
    // The weights of b, m and s add up to alpha_out, which is why the division below gives a
    // proper average. In the example above they are 0.25, 0.25 and 0.125, together 0.625.
    const float v = b[c] * beta * (1.0f - alpha) + (m * alpha * beta + s[c] * phi * (1.0f - beta));
    result.color[c] = static_cast<std::uint8_t>(curve.encode(v / alpha_out));
  }
  return result;
}

// The weights are used as given, not normalised, so a sum other than 1 brightens or darkens the
// result until encode clamps it. Black and white at 0.5 each give linear 0.5, which encodes as 188
// rather than 128.
Rgb8 mix_linear(const Rgb8& a, float wa, const Rgb8& b, float wb) {
  const LinearLightCurve& curve = linear_light_curve();
  Rgb8 out{};
  for (std::size_t c = 0; c < 3; ++c) {
    out[c] = static_cast<std::uint8_t>(
        curve.encode(curve.linear[a[c]] * wa + curve.linear[b[c]] * wb));
  }
  return out;
}

}  // namespace kestro
