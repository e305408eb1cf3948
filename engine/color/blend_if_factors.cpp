// Float and byte forms of the Blend If ramps over gray, red, green and blue.
#include "color/blend_if_factors.h"

#include <array>

namespace kestro {

namespace {

// The gray, red, green and blue sets of one side.
std::array<const BlendIfThresholds*, 4> side_sets(const LayerBlendIf& blend_if, bool source) {
  // The order gray, red, green, blue must match side_levels, because the callers pair the two
  // arrays by index.
  if (source) {
    return {&blend_if.gray_source, &blend_if.red_source, &blend_if.green_source,
            &blend_if.blue_source};
  }
  return {&blend_if.gray_underlying, &blend_if.red_underlying, &blend_if.green_underlying,
          &blend_if.blue_underlying};
}

std::array<std::uint8_t, 4> side_levels(RgbColor color) {
  return {blend_if_gray_value(color), color.r, color.g, color.b};
}

// Integer counterpart of blend_if_threshold_factor; the two must keep the same branches. The + 1
// makes the ramp start above zero at the limit itself: with black_low 10 and black_high 19, v = 10
// gives 255 * 1 / 10 = 25 and v = 19 gives 255. A ramp branch is entered only when its limits
// differ, so the divisor is at least 2.
int ramp_byte(const BlendIfThresholds& t, int v) {
  if (v < t.black_low || v > t.white_high) {
    return 0;
  }
  if (v < t.black_high) {
    return 255 * (v - t.black_low + 1) / (t.black_high - t.black_low + 1);
  }
  if (v > t.white_low) {
    return 255 * (t.white_high - v + 1) / (t.white_high - t.white_low + 1);
  }
  return 255;
}

float blend_if_color_factor(const LayerBlendIf& blend_if, RgbColor color, bool source) {
  const auto sets = side_sets(blend_if, source);
  const auto levels = side_levels(color);
  float f = 1.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    // The four factors multiply, so one zero excludes the colour whatever the other channels say.
    f *= blend_if_threshold_factor(*sets[i], levels[i]);
    if (!(f > 0.0f)) {
      return 0.0f;
    }
  }
  return f;
}

std::uint8_t blend_if_color_alpha_byte(const LayerBlendIf& blend_if, RgbColor color,
                                       bool source) {
  const auto sets = side_sets(blend_if, source);
  const auto levels = side_levels(color);
  int a = ramp_byte(*sets[0], levels[0]);
  if (a == 0) {
    return 0;
  }
  for (std::size_t i = 1; i < 4; ++i) {
    const int p = a * ramp_byte(*sets[i], levels[i]);
    // A product below 255 would divide to 0, so the result is already settled. Division truncates
    // after each channel: 128 and 128 give 16384 / 255 = 64, while a full 255 leaves the other
    // value unchanged.
    if (p < 255) {
      return 0;
    }
    a = p / 255;
  }
  return static_cast<std::uint8_t>(a);
}

}  // namespace

float blend_if_threshold_factor(const BlendIfThresholds& t, std::uint8_t value) {
  const int v = value;
  if (v < t.black_low || v > t.white_high) {
    return 0.0f;
  }
  // The dark ramp is tested before the bright one, so it decides where the two overlap.
  if (v < t.black_high) {
    return static_cast<float>(v - t.black_low + 1) /
           static_cast<float>(t.black_high - t.black_low + 1);
  }
  if (v > t.white_low) {
    return static_cast<float>(t.white_high - v + 1) /
           static_cast<float>(t.white_high - t.white_low + 1);
  }
  return 1.0f;
}

std::uint8_t blend_if_gray_value(RgbColor color) {
  // The weights add up to 1000 and the 500 rounds to nearest. White gives 255500 / 1000 = 255, so
  // the result fits a byte.
  return static_cast<std::uint8_t>((299 * color.r + 590 * color.g + 111 * color.b + 500) / 1000);
}

float blend_if_source_factor(const LayerBlendIf& blend_if, RgbColor color) {
  return blend_if_color_factor(blend_if, color, true);
}

float blend_if_underlying_factor(const LayerBlendIf& blend_if, RgbColor color) {
  return blend_if_color_factor(blend_if, color, false);
}

std::uint8_t blend_if_source_alpha_byte(const LayerBlendIf& blend_if, RgbColor color) {
  return blend_if_color_alpha_byte(blend_if, color, true);
}

std::uint8_t blend_if_underlying_alpha_byte(const LayerBlendIf& blend_if, RgbColor color) {
  return blend_if_color_alpha_byte(blend_if, color, false);
}

}  // namespace kestro
