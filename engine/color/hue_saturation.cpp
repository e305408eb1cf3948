// Hue/saturation on the 1530-unit hue wheel: bands, lightness ramp, master shift, colorize.
#include "color/detail/hue_saturation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "color/detail/hue_saturation_tables.h"

namespace kestro {

namespace {

// Splits a colour into lightness, half-range and a position on the hue wheel, changes these and
// rebuilds the bytes. Colorize keeps only the input's lightness and skips everything else.
// Otherwise the bands first alter the extremes of the colour, then the lightness ramp maps each
// channel, and the master stage last turns the hue and scales the chroma. The band weights come
// from the input's hue before the ramp and are used again in the master stage, so that order must
// stay. The only state kept between calls is one lightness ramp per thread.
constexpr double kWheelUnits = 1530.0;
// 1530 units spread over 360 degrees.
constexpr double kUnitsPerDegree = 4.25;

// Position on the hue wheel (red 0, yellow 255, green 510, cyan 765, blue 1020,
// magenta 1275), 0 up to but excluding 1530; 0 for a grey.
double photoshop_wheel_position(RgbColor c) {
  const int r = c.r;
  const int g = c.g;
  const int b = c.b;
  const int mx = std::max({r, g, b});
  const int mn = std::min({r, g, b});
  const double d = mx - mn;
  if (d == 0.0) {
    return 0.0;
  }
  if (mx == r && mn == b) {
    // For (200, 150, 100) this is 255 * 50 / 100 = 127.5, or 30 degrees.
    return 255.0 * (g - b) / d;
  }
  if (mx == g && mn == b) {
    return 510.0 - 255.0 * (r - b) / d;
  }
  if (mx == g && mn == r) {
    return 510.0 + 255.0 * (b - r) / d;
  }
  if (mn == r && mx == b) {
    return 1020.0 - 255.0 * (g - r) / d;
  }
  if (mx == b && mn == g) {
    return 1020.0 + 255.0 * (r - g) / d;
  }
  // Red is highest and green lowest here. Blue is strictly above green, because a tie for the
  // lowest is taken by the first test, so the result stays below 1530.
  return 1530.0 - 255.0 * (b - g) / d;
}

// A wheel position as a sector 0..5 and the middle channel's place in it, 0..255,
// measured from the sector's lower channel.
struct WheelPlace {
  int sector;
  double fraction;
};

WheelPlace wheel_place(double position) {
  const int sector = std::min(static_cast<int>(std::trunc(position / 255.0)), 5);
  double fraction = position - 255.0 * sector;
  // In odd sectors the middle channel falls as the position grows: position 300 is sector 1, 45
  // units in, and red stands at 210 of 255 between the lowest and highest channel.
  if (sector % 2 == 1) {
    fraction = 255.0 - fraction;
  }
  return {sector, fraction};
}

RgbColor assign_by_sector(int sector, int hi, int mid, int lo) {
  const auto h = static_cast<std::uint8_t>(hi);
  const auto m = static_cast<std::uint8_t>(mid);
  const auto l = static_cast<std::uint8_t>(lo);
  switch (sector) {
    case 0:
      return {h, m, l};
    case 1:
      return {m, h, l};
    case 2:
      return {l, h, m};
    case 3:
      return {l, m, h};
    case 4:
      return {m, l, h};
    default:
      return {h, l, m};
  }
}

// Rebuilds a colour from its lightness, half-range and place on the wheel.
RgbColor rebuild(int lightness, double half_range, WheelPlace place) {
  // The upper half is rounded and the lower half cut, so an odd range survives: 151 and 100 give
  // lightness 125 and half-range 25.5, which rebuild to 125 + 26 and 125 - 25.
  const int hi = std::min(255, lightness + static_cast<int>(std::trunc(half_range + 0.5)));
  const int lo = std::max(0, lightness - static_cast<int>(std::trunc(half_range)));
  const int mid = lo + static_cast<int>(std::trunc((hi - lo) * place.fraction / 255.0 + 0.5));
  return assign_by_sector(place.sector, hi, mid, lo);
}

// x modulo m into 0 ≤ result < m.
double positive_mod(double x, double m) {
  double r = std::fmod(x, m);
  if (r < 0.0) {
    r += m;
  }
  // A tiny negative remainder plus m can round to m itself, which would break the upper bound.
  return r >= m ? 0.0 : r;
}

int positive_mod(long long x, int m) {
  const auto r = static_cast<int>(x % m);
  return r < 0 ? r + m : r;
}

RgbColor colorize(RgbColor c, const HueSaturationAdjustment& s) {
  const int hue = positive_mod(s.colorize_hue, 360);
  const int saturation = std::clamp(s.colorize_saturation, 0, 100);
  const int lightness_delta = std::clamp(s.colorize_lightness, -100, 100);
  int l = (std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b})) / 2;
  const int o = 255 * std::abs(lightness_delta) / 100;
  if (lightness_delta > 0) {
    // Moves the lightness toward white by the share o / 255; a delta of 50 makes o 127 and takes
    // lightness 100 to 177. The negative case scales toward black, and -50 takes 100 to 50.
    l = static_cast<int>(std::trunc(o * (255.0 - l) / 255.0 + l + 0.5));
  } else if (lightness_delta < 0) {
    l = static_cast<int>(std::trunc((255.0 - o) * l / 255.0 + 0.5));
  }
  // The room to the nearer end of 0..255 scales the half-range, so a lightness of 0 or 255 stays
  // black or white at any saturation.
  const double r =
      std::min(l, 255 - l) * kColorizeSaturationScale[static_cast<std::size_t>(saturation)];
  const int hi = std::min(255, l + static_cast<int>(std::trunc(r + 0.5)));
  const int lo = std::max(0, l - static_cast<int>(std::trunc(r)));
  const int mid =
      lo + static_cast<int>(std::trunc(
               (hi - lo) * kColorizeHueInterp[static_cast<std::size_t>(hue)] / 255.0 + 0.5));
  return assign_by_sector(hue / 60, hi, mid, lo);
}

// How strongly a band acts on a hue in degrees: 1 inside its full range, fading
// linearly to 0 across its ramps; a band whose ranges are all empty never acts.
double band_weight(const HueSaturationBand& band, double hue) {
  const auto& lim = band.limits;
  // Widened: the limits of settings made in code need not lie in 0..359.
  const double a = positive_mod(static_cast<long long>(lim[1]) - lim[0], 360);
  // The three widths are the rising ramp, the full range and the falling ramp. Limits 315, 345,
  // 15, 45 give 30 each across the wrap at 360: hue 330 weighs 0.5, hue 0 weighs 1 and hue 30
  // weighs 0.5.
  const double b = positive_mod(static_cast<long long>(lim[2]) - lim[1], 360);
  const double c = positive_mod(static_cast<long long>(lim[3]) - lim[2], 360);
  if (a + b + c <= 0.0) {
    return 0.0;
  }
  const double d = positive_mod(hue - lim[0], 360.0);
  // A ramp of zero width never passes its test, here or for c below, so neither division is by
  // zero.
  if (d < a) {
    return d / a;
  }
  if (d <= a + b) {
    return 1.0;
  }
  const double e = d - a - b;
  return e < c ? 1.0 - e / c : 0.0;
}

bool band_has_delta(const HueSaturationBand& band) {
  return band.hue != 0 || band.saturation != 0 || band.lightness != 0;
}

struct LightnessRamp {
  int key = 0;
  bool valid = false;
  std::array<std::uint8_t, 256> table{};
};

// The delta must lie in -100..100, as the caller clamps it. The returned reference is to this
// thread's single table, which a later call with another delta overwrites.
const std::array<std::uint8_t, 256>& lightness_ramp(int delta) {
  thread_local LightnessRamp ramp;
  // The valid flag is needed because 0, the initial key, is also a real delta.
  if (ramp.valid && ramp.key == delta) {
    return ramp.table;
  }
  const int o = 255 * std::abs(delta) / 100;
  for (int i = 0; i < 256; ++i) {
    double v = i;
    if (delta > 0) {
      v = std::trunc((255.0 - i) * o / 255.0 + i + 0.5);
    } else if (delta < 0) {
      v = std::trunc(i * (255.0 - o) / 255.0 + 0.5);
    }
    ramp.table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
  }
  ramp.key = delta;
  ramp.valid = true;
  return ramp.table;
}

std::uint8_t round_clamp(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::trunc(value + 0.5), 0.0, 255.0));
}

}  // namespace

RgbColor apply_hue_saturation(RgbColor color, const HueSaturationAdjustment& s) {
  if (s.colorize) {
    return colorize(color, s);
  }
  const int hue_shift = std::clamp(s.hue_shift, -180, 180);
  const int saturation = std::clamp(s.saturation_delta, -100, 100);
  const int lightness = std::clamp(s.lightness_delta, -100, 100);
  std::array<double, 6> weights{};

  // Band stage: weigh the bands by the input's hue and apply their lightness.
  if (std::any_of(s.bands.begin(), s.bands.end(), band_has_delta)) {
    const double position = photoshop_wheel_position(color);
    const double hue = position / kUnitsPerDegree;
    double accumulated = 0.0;
    for (std::size_t i = 0; i < s.bands.size(); ++i) {
      if (band_has_delta(s.bands[i])) {
        weights[i] = band_weight(s.bands[i], hue);
        accumulated += weights[i] * std::clamp(s.bands[i].lightness, -100, 100);
      }
    }
    double mx = std::max({color.r, color.g, color.b});
    double mn = std::min({color.r, color.g, color.b});
    const double range = mx - mn;
    if (accumulated > 0.0) {
      // Lightening raises the lowest channel toward the highest, and darkening lowers the highest
      // toward the lowest. With 200 and 100, a total of 50 gives 200 and 150, and -50 gives 150
      // and 100. Greys have no range and stay as they are.
      mn += std::min(100.0, accumulated) * range / 100.0;
    } else if (accumulated < 0.0) {
      mx -= std::min(100.0, -accumulated) * range / 100.0;
    }
    const int hi = round_clamp(mx);
    const int lo = round_clamp(mn);
    color = rebuild((hi + lo) / 2, (hi - lo) / 2.0, wheel_place(position));
  }

  const auto& ramp = lightness_ramp(lightness);
  color = {ramp[color.r], ramp[color.g], ramp[color.b]};

  // Master stage on the ramped colour; greys keep their ramped value.
  const int mx = std::max({color.r, color.g, color.b});
  const int mn = std::min({color.r, color.g, color.b});
  if (mx == mn) {
    return color;
  }
  // Hue shifts are rounded to whole wheel units, halves upward: 10 degrees is 42.5 and becomes 43,
  // while -10 becomes -42.
  double hue_total = std::floor(hue_shift * kUnitsPerDegree + 0.5);
  double saturation_accumulated = 0.0;
  for (std::size_t i = 0; i < s.bands.size(); ++i) {
    // All weights are still zero when the band stage was skipped.
    if (!(weights[i] > 0.0)) {
      continue;
    }
    const int band_saturation = std::clamp(s.bands[i].saturation, -100, 100);
    if (band_saturation != 0) {
      saturation_accumulated +=
          (kMasterSaturationScale[static_cast<std::size_t>(band_saturation + 100)] - 1.0) *
          weights[i];
    }
    const int band_hue = std::clamp(s.bands[i].hue, -180, 180);
    if (band_hue != 0) {
      hue_total += std::floor(weights[i] * band_hue * kUnitsPerDegree + 0.5);
    }
  }
  const int l = (mx + mn) / 2;
  const double h = (mx - mn) / 2.0;
  // Several desaturating bands can add up to less than -1; the floor keeps the factor from turning
  // negative.
  const double factor = std::max(0.0, 1.0 + saturation_accumulated) *
                        kMasterSaturationScale[static_cast<std::size_t>(saturation + 100)];
  // Chroma may shrink freely but grows only up to the room left at this lightness.
  const double new_h = std::min(factor * h, std::max(h, static_cast<double>(std::min(l, 255 - l))));
  // The summed shifts can be negative or exceed a full turn, while wheel_place needs a position
  // within 0..1530.
  const double position = positive_mod(photoshop_wheel_position(color) + hue_total, kWheelUnits);
  return rebuild(l, new_h, wheel_place(position));
}

}  // namespace kestro
