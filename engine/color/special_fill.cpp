// Fill-opacity fading of the source inside the blend for the special-fill modes.
#include "color/special_fill.h"

#include <algorithm>
#include <cmath>

#include "color/clamp.h"

namespace kestro {

namespace {

float unit(float value) { return value > 0.0f ? std::min(value, 1.0f) : 0.0f; }

// Division rounded toward negative infinity, for dividends that may be negative.
int floor_div(int numerator, int denominator) {
  int quotient = numerator / denominator;
  if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) {
    --quotient;
  }
  return quotient;
}

std::uint8_t to_byte(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

std::uint8_t faded_vivid_light(int s, int b, int fill) {
  if (s < 128) {
    const int t = (510 * s + 128) / 256;
    const int u = (2 * (255 - t) * fill + 255) / 510;
    const int d = 255 - u;
    if (b + d < 256) {
      return 0;
    }
    return to_byte(std::min(255, (510 * (b + d - 255) + d - 1) / (2 * d)));
  }
  const int t = s == 255 ? 255 : (510 * (s - 128) + 127) / 254;
  const int v = (2 * t * fill + 255) / 510;
  const int d = 255 - v;
  if (d == 0) {
    return 255;
  }
  return to_byte(std::min(255, (510 * b + d) / (2 * d)));
}

// The blended colour with the source faded by the fill opacity, in integers with
// F = fill × 255 for the three modes whose faded forms are exact on bytes.
bool blend_integer_faded(const Rgb8& source, const Rgb8& backdrop, BlendMode mode, float fill,
                         Rgb8& blended) {
  const long f = std::lroundf(fill * 255.0f);
  switch (mode) {
    case BlendMode::vividLight:
      if (f <= 0) {
        blended = backdrop;
        return true;
      }
      for (std::size_t c = 0; c < 3; ++c) {
        blended[c] = faded_vivid_light(source[c], backdrop[c], static_cast<int>(f));
      }
      return true;
    case BlendMode::linearLight:
      if (f <= 0) {
        blended = backdrop;
        return true;
      }
      for (std::size_t c = 0; c < 3; ++c) {
        const int k = (2 * source[c] - 255) * static_cast<int>(f);
        const int v = floor_div(2 * k + 255, 510);
        blended[c] = to_byte(backdrop[c] + v - 1);
      }
      return true;
    case BlendMode::hardMix: {
      const int f_prime = static_cast<int>(f > 127 ? f - 1 : f);
      if (f_prime <= 0) {
        blended = backdrop;
        return true;
      }
      const int d = 255 - f_prime;
      for (std::size_t c = 0; c < 3; ++c) {
        const int w = (2 * (255 - source[c]) * f_prime + 255) / 510;
        blended[c] = to_byte(floor_div(510 * (backdrop[c] - w) + d, 2 * d));
      }
      return true;
    }
    default:
      return false;
  }
}

// The other modes fade the source in single precision toward their neutral value (white
// for the burns, black otherwise). Dodge and burn then divide by the unrounded faded
// value over 256, not 255, so they differ slightly from their plain forms.
Rgb8 blend_float_faded(const Rgb8& source, const Rgb8& backdrop, BlendMode mode, float fill) {
  const bool burn = mode == BlendMode::colorBurn || mode == BlendMode::linearBurn;
  const float neutral = burn ? 255.0f : 0.0f;
  float faded[3];
  Rgb8 faded_bytes{};
  for (std::size_t c = 0; c < 3; ++c) {
    faded[c] = (static_cast<float>(source[c]) - neutral) * fill + neutral;
    faded_bytes[c] = clamp_byte(faded[c]);
  }
  if (mode == BlendMode::colorBurn) {
    Rgb8 out{};
    for (std::size_t c = 0; c < 3; ++c) {
      const float m = faded[c];
      if (m <= 0.0f) {
        out[c] = 0;
        continue;
      }
      const float w = std::floor(static_cast<float>(255 - backdrop[c]) * 256.0f / m);
      out[c] = w <= 255.0f ? static_cast<std::uint8_t>(255.0f - w) : 0;
    }
    return out;
  }
  if (mode == BlendMode::colorDodge) {
    Rgb8 out{};
    for (std::size_t c = 0; c < 3; ++c) {
      const float room = 256.0f - faded[c];
      out[c] = room <= 0.0f ? 255 : clamp_byte(static_cast<float>(backdrop[c]) * 256.0f / room);
    }
    return out;
  }
  return blend_rgb(faded_bytes, backdrop, mode);
}

SpecialFillResult compose_special_fill_result(const Rgb8& source, const Rgb8& backdrop,
                                              const Rgb8& blended, float coverage, float fill,
                                              float opacity, float backdrop_alpha) {
  const float phi = fill * coverage * opacity;
  const float alpha_out = (1.0f - phi) * backdrop_alpha + phi;
  if (!(alpha_out > 0.0f)) {
    return {{0, 0, 0}, alpha_out};
  }
  // The backdrop keeps the weight 1 − coverage × opacity: the fill acts only through the
  // faded source inside the blend and where the backdrop is transparent.
  const float alpha = coverage * opacity;
  SpecialFillResult result{{}, alpha_out};
  for (std::size_t c = 0; c < 3; ++c) {
    const float s = source[c];
    const float b = backdrop[c];
    const float bl = blended[c];
    result.color[c] = clamp_byte((b * backdrop_alpha * (1.0f - alpha) +
                                  (bl * alpha * backdrop_alpha + s * phi * (1.0f - backdrop_alpha))) /
                                 alpha_out);
  }
  return result;
}

}  // namespace

bool blend_mode_has_special_fill(BlendMode mode) {
  const auto value = static_cast<std::int32_t>(mode);
  return value >= 0 && value < 25 && ((0x1C81980U >> value) & 1U) != 0;
}

SpecialFillResult composite_special_fill_rgb(const Rgb8& source, const Rgb8& backdrop,
                                             BlendMode mode, float coverage, float fill_opacity,
                                             float opacity, float backdrop_alpha) {
  coverage = unit(coverage);
  fill_opacity = unit(fill_opacity);
  opacity = unit(opacity);
  backdrop_alpha = unit(backdrop_alpha);
  Rgb8 blended{};
  if (!blend_integer_faded(source, backdrop, mode, fill_opacity, blended)) {
    blended = blend_float_faded(source, backdrop, mode, fill_opacity);
  }
  return compose_special_fill_result(source, backdrop, blended, coverage, fill_opacity, opacity,
                                     backdrop_alpha);
}

}  // namespace kestro
