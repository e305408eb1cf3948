// Per-channel integer blend formulas, the non-separable modes and blend compositing.
#include "color/blend_modes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "color/clamp.h"
#include "color/detail/blend_by_mode.h"
#include "color/detail/non_separable_blend.h"
#include "color/detail/source_over.h"

namespace kestro {

namespace {

// Separable modes
// ===============

std::uint8_t vivid_light(int s, int b) {
  // Both ends return early because the remapped t would make a divisor zero: s = 0 gives t = 0 in
  // the burn half, and s = 255 gives t = 255 and so d = 0 in the dodge half.
  if (s == 0) {
    return 0;
  }
  if (s == 255) {
    return 255;
  }
  if (s < 128) {
    // Burn with the source remapped to t = 2·s.
    const int t = (510 * s + 128) / 256;
    // Below this sum the burn result is already black, and leaving here keeps the numerator below
    // from going negative.
    if (b + t < 256) {
      return 0;
    }
    // Rounds 255·(b + t − 255)/t to the nearest integer, halves down. For s = 64 and b = 200, t is
    // 128 and the result is 37357 / 256 = 145.
    return static_cast<std::uint8_t>(std::min(255, (510 * (b + t - 255) + t - 1) / (2 * t)));
  }
  // Dodge with the source remapped to t = 2·(s − 128).
  const int t = (510 * (s - 128) + 127) / 254;
  // At s = 128, t is 0 and d is 255, so the dodge returns b unchanged.
  const int d = 255 - t;
  return static_cast<std::uint8_t>(std::min(255, (510 * b + d) / (2 * d)));
}

// Computes a dodge or burn value and then thresholds it, so a channel ends as 0 or 255. For s =
// 200 and b = 60, v = 15300 / 111 = 137, which becomes 255.
std::uint8_t hard_mix(int s, int b) {
  int v = 0;
  if (s >= 128) {
    // The divisor runs from 255 at s = 128 down to 1 at s = 255, so it needs no zero guard.
    v = std::min(255, (255 * b) / (511 - 2 * s));
  } else if (s == 0) {
    // Handled apart because the burn below divides by 2·s.
    v = b == 255 ? 255 : 0;
  } else {
    const int q = (255 * (255 - b)) / (2 * s);
    v = q >= 255 ? 0 : 255 - q;
  }
  return v > 127 ? 255 : 0;
}

std::uint8_t soft_light(int s, int b) {
  const float sf = static_cast<float>(s) / 255.0f;
  const float bf = static_cast<float>(b) / 255.0f;
  float r = 0.0f;
  if (sf <= 0.5f) {
    r = bf - (1.0f - 2.0f * sf) * bf * (1.0f - bf);
  } else {
    // The polynomial replaces the square root in the dark quarter, where the root is steepest;
    // both give 0.5 at bf = 0.25, so the curve has no jump.
    const float d = bf <= 0.25f ? ((16.0f * bf - 12.0f) * bf + 4.0f) * bf : std::sqrt(bf);
    r = bf + (2.0f * sf - 1.0f) * (d - bf);
  }
  return clamp_byte(r * 255.0f);
}

// Works in int so that products and sums cannot wrap in a byte.
std::uint8_t blend_channel(std::uint8_t source, std::uint8_t backdrop, BlendMode mode) {
  const int s = source;
  const int b = backdrop;
  // Starting from the source makes it the result for modes without a case.
  int r = s;
  switch (mode) {
    case BlendMode::multiply:
      r = s * b / 255;
      break;
    case BlendMode::screen:
      r = 255 - (255 - s) * (255 - b) / 255;
      break;
    case BlendMode::overlay:
      // Overlay tests the backdrop and hard light below tests the source; the two halves are
      // otherwise the same formulas.
      r = b < 128 ? 2 * s * b / 255 : 255 - 2 * (255 - s) * (255 - b) / 255;
      break;
    case BlendMode::darken:
      r = std::min(s, b);
      break;
    case BlendMode::lighten:
      r = std::max(s, b);
      break;
    case BlendMode::colorDodge:
      // The black backdrop is tested first, so it stays black even under a white source; the
      // second test keeps the divisor above zero. For s = 128 and b = 100 the result is 51127 /
      // 254 = 201.
      r = b == 0 ? 0 : s == 255 ? 255 : std::min(255, (510 * b + (255 - s)) / (2 * (255 - s)));
      break;
    case BlendMode::colorBurn:
      // Mirrors the dodge: a white backdrop wins over a black source, and s = 0 never reaches the
      // division.
      r = b == 255 ? 255 : s == 0 ? 0 : 255 - std::min(255, (510 * (255 - b) + s) / (2 * s));
      break;
    case BlendMode::hardLight:
      r = s < 128 ? 2 * s * b / 255 : 255 - 2 * (255 - s) * (255 - b) / 255;
      break;
    case BlendMode::softLight:
      return soft_light(s, b);
    case BlendMode::difference:
      r = std::abs(s - b);
      break;
    case BlendMode::linearBurn:
      r = std::max(0, s + b - 255);
      break;
    case BlendMode::pinLight:
      // The upper half uses 2·s − 256 so that 128 is neutral.
      r = s < 128 ? std::min(b, 2 * s) : std::max(b, 2 * s - 256);
      break;
    case BlendMode::exclusion:
      r = s + b - 2 * ((s * b + 127) / 255);
      break;
    case BlendMode::linearDodge:
      r = std::min(255, s + b);
      break;
    case BlendMode::subtract:
      r = std::max(0, b - s);
      break;
    case BlendMode::divide:
      // Photoshop leaves black over black black: 0 / 0 gives 0, any other b / 0 gives 255.
      r = s == 0 ? (b == 0 ? 0 : 255) : std::min(255, (255 * b + s / 2) / s);
      break;
    case BlendMode::vividLight:
      return vivid_light(s, b);
    case BlendMode::linearLight:
      // Subtracting 256 rather than 255 makes s = 128 neutral, as in pin light.
      r = b + 2 * s < 256 ? 0 : std::min(255, b + 2 * s - 256);
      break;
    case BlendMode::hardMix:
      return hard_mix(s, b);
    default:
      break;
  }
  // Each case above leaves r within 0..255, so the narrowing loses nothing.
  return static_cast<std::uint8_t>(r);
}

// Darker and lighter colour
// =========================

int luma(const Rgb8& c) { return (60 * c[0] + 118 * c[1] + 22 * c[2] + 100) / 200; }

// Non-separable modes
// ===================

RgbDouble to_double(const Rgb8& c) { return {c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}; }

Rgb8 to_bytes(const RgbDouble& c) {
  return {clamp_byte(static_cast<float>(c[0] * 255.0)),
          clamp_byte(static_cast<float>(c[1] * 255.0)),
          clamp_byte(static_cast<float>(c[2] * 255.0))};
}

// The weights add up to 1, so adding d to each channel raises this value by d; set_lum depends on
// that.
double lum(const RgbDouble& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

double sat(const RgbDouble& c) {
  return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

// SetSat: the colour's channels keep their order; the largest becomes the saturation,
// the smallest 0 and the middle one keeps its relative place (0 for a grey).
RgbDouble pdf_set_sat(RgbDouble c, double saturation) {
  // Three compare-and-swap steps sort the indices, not the values, so each channel keeps its place
  // in the colour.
  int lo = 0;
  int mid = 1;
  int hi = 2;
  if (c[lo] > c[mid]) std::swap(lo, mid);
  if (c[mid] > c[hi]) std::swap(mid, hi);
  if (c[lo] > c[mid]) std::swap(lo, mid);
  if (c[hi] > c[lo]) {
    // The middle channel has to be computed before the largest and smallest are overwritten. With
    // (0.2, 0.6, 0.4) and saturation 0.5 it becomes 0.2·0.5/0.4 = 0.25, giving (0, 0.5, 0.25).
    c[mid] = (c[mid] - c[lo]) * saturation / (c[hi] - c[lo]);
    c[hi] = saturation;
  } else {
    c[mid] = 0.0;
    c[hi] = 0.0;
  }
  c[lo] = 0.0;
  return c;
}

// SetLum with ClipColor; both clips use the extremes of the shifted colour, and each is
// guarded against a zero divisor.
RgbDouble set_lum(RgbDouble c, double l) {
  const double d = l - lum(c);
  for (double& v : c) {
    v += d;
  }
  const double shifted = lum(c);
  const double n = std::min({c[0], c[1], c[2]});
  const double x = std::max({c[0], c[1], c[2]});
  // Pulls the channels toward the luminosity until the lowest reaches 0, leaving the luminosity
  // unchanged. Red (1, 0, 0) set to 0.1 shifts to (0.8, −0.2, −0.2) and ends near (0.333, 0, 0).
  if (n < 0.0 && shifted - n > 0.0) {
    for (double& v : c) {
      v = shifted + (v - shifted) * shifted / (shifted - n);
    }
  }
  if (x > 1.0 && x - shifted > 0.0) {
    for (double& v : c) {
      v = shifted + (v - shifted) * (1.0 - shifted) / (x - shifted);
    }
  }
  return c;
}

Rgb8 blend_non_separable(const Rgb8& source, const Rgb8& backdrop, BlendMode mode) {
  return to_bytes(blend_non_separable_unit(to_double(source), to_double(backdrop), mode));
}

// The exclusive upper bound for mode values in blend_mode_gives_source; a mode numbered 28 or
// higher would be taken as giving the source.
constexpr std::int32_t kBlendModeCount = 28;

}  // namespace

RgbDouble blend_non_separable_unit(const RgbDouble& s, const RgbDouble& b, BlendMode mode) {
  switch (mode) {
    case BlendMode::hue:
      // Saturation is set before luminosity because pdf_set_sat moves the smallest channel to 0
      // and so changes the luminosity.
      return set_lum(pdf_set_sat(s, sat(b)), lum(b));
    case BlendMode::saturation:
      return set_lum(pdf_set_sat(b, sat(s)), lum(b));
    case BlendMode::color:
      return set_lum(s, lum(b));
    default:  // luminosity
      return set_lum(b, lum(s));
  }
}

// These are the modes blend_by_mode does not split into channels, so the two lists have to agree.
bool blend_mode_is_whole_colour(BlendMode mode) {
  switch (mode) {
    case BlendMode::saturation:
    case BlendMode::luminosity:
    case BlendMode::hue:
    case BlendMode::color:
    case BlendMode::darkerColor:
    case BlendMode::lighterColor:
      return true;
    default:
      return false;
  }
}

bool blend_mode_gives_source(BlendMode mode) {
  // Compared as an integer so that values naming no enumerator can be range-checked too.
  const auto value = static_cast<std::int32_t>(mode);
  return mode == BlendMode::passThrough || mode == BlendMode::normal ||
         mode == BlendMode::dissolve || value < 0 || value >= kBlendModeCount;
}

Rgb8 blend_rgb(const Rgb8& source, const Rgb8& backdrop, BlendMode mode) {
  return blend_by_mode(
      source, backdrop, mode, [](const Rgb8& c) { return luma(c); },
      [](const Rgb8& s, const Rgb8& b, BlendMode m) { return blend_non_separable(s, b, m); },
      [](std::uint8_t s, std::uint8_t b, BlendMode m) { return blend_channel(s, b, m); });
}

Rgb8 composite_blended_rgb(const Rgb8& source, const Rgb8& backdrop, BlendMode mode,
                           float source_alpha, float backdrop_alpha) {
  const SourceOverWeights weights = source_over_weights(source_alpha, backdrop_alpha);
  // The negated comparison also sends a not-a-number alpha to the black result.
  if (!(weights.alpha_out > 0.0f)) {
    return {0, 0, 0};
  }
  const Rgb8 blended = blend_rgb(source, backdrop, mode);
  Rgb8 out{};
  for (std::size_t c = 0; c < 3; ++c) {
    out[c] = clamp_byte(source_over_channel(weights, source[c], backdrop[c], blended[c]));
  }
  return out;
}

}  // namespace kestro
