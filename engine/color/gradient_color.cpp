// Colours and opacities of gradients of stops and of noise gradients, and the dither.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "color/clamp.h"
#include "color/gradient.h"

namespace kestro {

namespace {

// Turns a position t into a colour or an opacity, and offsets finished colours by the dither. Type
// 1 gradients compute their channels from hashed value noise; the others find the pair of stops
// around t and interpolate between them, colours in encoded bytes, linear light or Oklab as the
// interpolation field selects. A position at or beyond an outer stop takes that stop's value
// directly, so the interpolating code can count on a stop on either side. The dither depends on
// the pixel alone, not on t, and nothing is kept between calls.
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

// Stops and segments
// ==================

// Where t falls among sorted stops: before the first (index 0 with at_stop), after the
// last (the last index with at_stop), or inside the segment ending at index with the
// midpoint-skewed fraction f.
struct Segment {
  std::size_t index = 0;
  bool at_stop = false;
  float f = 0.0f;
};

// The stops must be sorted by location and not empty; both callers test for empty first. The
// midpoint that counts is that of the segment's right-hand stop, so the first stop's midpoint is
// never read.
template <typename Stop>
Segment find_segment(const std::vector<Stop>& stops, float t) {
  if (t <= stops.front().location) {
    return {0, true, 0.0f};
  }
  if (t >= stops.back().location) {
    return {stops.size() - 1, true, 0.0f};
  }
  std::size_t i = 1;
  while (i < stops.size() - 1 && stops[i].location < t) {
    ++i;
  }
  const float left = stops[i - 1].location;
  // Sorted stops give left < t <= right here, so the floor matters only for stops closer than
  // 0.0001, whose fraction then ends short of 1.
  float f = (t - left) / std::max(stops[i].location - left, 0.0001f);
  float m = stops[i].midpoint;
  if (m != 0.5f) {
    f = clamp_unit(f);
    // Keeps both divisors below, m and 1 - m, above zero.
    m = std::clamp(m, 0.0001f, 0.9999f);
    // Two straight pieces meet at 0.5 where f equals m: with m 0.25, f 0.25 becomes 0.5 and f
    // 0.625 becomes 0.5 + 0.5 * 0.375 / 0.75 = 0.75.
    f = m >= f ? 0.5f * f / m : 0.5f + 0.5f * (f - m) / (1.0f - m);
  }
  return {i, false, f};
}

// Linear interpolation from p1 to p2 blended toward the Catmull-Rom curve through the
// neighbouring values by the weight w.
double smoothed(double p0, double p1, double p2, double p3, double f, double w) {
  // With the values 0, 0, 255, 255 and f 0.25 the line gives 63.75 and the curve about 51.8; w 0.5
  // lands halfway, at about 57.8.
  const double linear = p1 + (p2 - p1) * f;
  const double catmull = 0.5 * (2.0 * p1 + (p2 - p0) * f +
                                (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3) * f * f +
                                (3.0 * p1 - p0 - 3.0 * p2 + p3) * f * f * f);
  // The curve can overshoot: the values 255, 0, 0, 0 at f 0.5 give about -15.9. The clamp holds
  // that at 0, so two equal stops enclose a flat stretch.
  return std::clamp(linear + (catmull - linear) * w, std::min(p1, p2), std::max(p1, p2));
}

// The smoothed value of a segment, value(k) giving the value of stop k.
template <typename Stops, typename Value>
double smoothed_segment(const Stops& stops, const Segment& seg, double w, Value value) {
  const std::size_t i = seg.index;
  // In the first segment (index 1) and in the last one there is no outer neighbour, so the
  // segment's own end stop is used twice. The segment must not be an at_stop one, since index 0
  // has no stop to its left.
  const double p0 = value(i < 2 ? i - 1 : i - 2);
  const double p3 = value(i + 1 < stops.size() ? i + 1 : i);
  return smoothed(p0, value(i - 1), value(i), p3, seg.f, w);
}

// Colour spaces
// =============

double srgb_to_linear(double v) {
  v = std::min(1.0, v);
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double linear_to_srgb(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// Clamps before encoding because the Oklab matrices can yield linear values outside 0..1; such
// colours are clipped channel by channel.
std::uint8_t encode_linear(double x) {
  return clamp_byte(static_cast<float>(linear_to_srgb(std::clamp(x, 0.0, 1.0)) * 255.0));
}

struct Oklab {
  double l;
  double a;
  double b;
};

// Linearises the bytes, mixes them into three cone-like responses, takes cube roots and mixes
// again into lightness l and the signed axes a and b, which are near 0 for greys.
Oklab rgb_to_oklab(RgbColor c) {
  const double r = srgb_to_linear(c.r / 255.0);
  const double g = srgb_to_linear(c.g / 255.0);
  const double b = srgb_to_linear(c.b / 255.0);
  const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
          1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
          0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs the steps of rgb_to_oklab backwards: the second matrix is undone first, then the cube
// roots, then the first matrix. Cubing keeps the sign of a negative response.
RgbColor oklab_to_rgb(const Oklab& lab) {
  const double l_ = lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b;
  const double m_ = lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b;
  const double s_ = lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b;
  const double l = l_ * l_ * l_;
  const double m = m_ * m_ * m_;
  const double s = s_ * s_ * s_;
  return {encode_linear(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          encode_linear(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          encode_linear(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

std::uint8_t channel(RgbColor c, std::size_t index) {
  return index == 0 ? c.r : index == 1 ? c.g : c.b;
}

// Noise
// =====

std::uint64_t splitmix64(std::uint64_t state) {
  // The added constant matters for state 0, which the shifts and multiplications alone would leave
  // at 0.
  std::uint64_t z = state + kGolden;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}

double lattice(std::uint64_t key, std::int64_t n) {
  // The top 53 bits fit a double exactly, so the result is at least 0 and strictly below 1. A
  // negative n wraps to a large unsigned value and still has its own lattice value.
  return static_cast<double>(splitmix64(key ^ static_cast<std::uint64_t>(n)) >> 11) *
         0x1.0p-53;
}

// Four octaves of smoothed value noise over t, scaled into the channel's range.
double gradient_noise_channel(const GradientNoiseSettings& noise, int channel, double t) {
  channel = std::clamp(channel, 0, 3);
  const double roughness = noise.roughness / 4096.0;
  // Roughness also sets the number of lattice cells across the gradient: 0 gives 4 and 4096 gives
  // 64. Each octave doubles it, so 2048 gives 34, 68, 136 and 272.
  const double base_frequency = 60.0 * roughness + 4.0;
  const std::uint64_t channel_key =
      static_cast<std::uint64_t>(channel + 1) * 0xD6E8FEB86659FD93ULL;
  constexpr std::array<double, 4> kWeights{1.0, 0.5, 0.25, 0.125};
  double sum = 0.0;
  for (std::uint32_t k = 0; k < 4; ++k) {
    // Each octave gets its own seed, so the octaves do not repeat one another's lattice values at
    // a finer scale.
    const std::uint32_t seed = noise.seed + 977U * k;
    const std::uint64_t key = (2ULL * seed) ^ channel_key;
    double x = base_frequency * static_cast<double>(1U << k) * t;
    if (!(std::fabs(x) < 0x1.0p62)) {
      x = 0.0;  // positions far outside 0..1 (or not a number) must not overflow the lattice index
    }
    const double floor_x = std::floor(x);
    const auto i = static_cast<std::int64_t>(floor_x);
    const double fr = x - floor_x;
    const double h0 = lattice(key, i);
    const double h1 = lattice(key, i + 1);
    // The fade has zero slope at both lattice points, which joins neighbouring cells without a
    // kink; fr 0.25 weighs h1 by 2.5 * 0.0625 = 0.15625.
    double o = h0 + (h1 - h0) * (3.0 - 2.0 * fr) * fr * fr;
    // Low roughness pulls the octave toward 0.5; at 0 the channel is constant, midway between its
    // minimum and maximum.
    o = (o - 0.5) * std::min(roughness, 1.0) + 0.5;
    sum += kWeights[k] * o;
  }
  // The sum of the four weights, which brings the total back to 0..1.
  sum /= 1.875;
  const double lo = noise.minimum[static_cast<std::size_t>(channel)] / 100.0;
  const double hi = noise.maximum[static_cast<std::size_t>(channel)] / 100.0;
  return std::clamp(lo + (hi - lo) * sum, 0.0, 1.0);
}

std::uint8_t unit_to_byte(double v) { return clamp_byte(static_cast<float>(v * 255.0)); }

RgbColor noise_color(const GradientNoiseSettings& noise, double t) {
  const double u = gradient_noise_channel(noise, 0, t);
  const double v = gradient_noise_channel(noise, 1, t);
  const double w = gradient_noise_channel(noise, 2, t);
  if (noise.color_model == 2) {
    // The two colour axes are signed, so their 0..1 noise is moved to -0.5..0.5.
    return oklab_to_rgb({u, v - 0.5, w - 0.5});
  }
  if (noise.color_model == 1) {
    // Hue u, saturation v, brightness w.
    const double h6 = 6.0 * u;
    const double floor_h6 = std::floor(h6);
    // A maximum of 100 percent lets u reach 1, where h6 is 6; the modulo wraps that to sector 0,
    // red again.
    const int sector = ((static_cast<int>(floor_h6) % 6) + 6) % 6;
    const double fr = h6 - floor_h6;
    const double p = w * (1.0 - v);
    const double q = w * (1.0 - fr * v);
    // For u 0.25 and v and w both 1, h6 is 1.5, so sector 1 with fr 0.5 gives q 0.5 and the colour
    // (0.5, 1, 0).
    const double e = w * (1.0 - (1.0 - fr) * v);
    const std::array<std::array<double, 3>, 6> rgb{{
        {w, e, p}, {q, w, p}, {p, w, e}, {p, q, w}, {e, p, w}, {w, p, q},
    }};
    const auto& c = rgb[static_cast<std::size_t>(sector)];
    return {unit_to_byte(c[0]), unit_to_byte(c[1]), unit_to_byte(c[2])};
  }
  return {unit_to_byte(u), unit_to_byte(v), unit_to_byte(w)};
}

// Gradients of stops
// ==================

RgbColor stops_color(const LayerStyleGradient& gradient, float t, bool smooth) {
  const auto& stops = gradient.color_stops;
  if (stops.empty()) {
    const std::uint8_t grey = clamp_byte(t * 255.0f);
    return {grey, grey, grey};
  }
  const Segment seg = find_segment(stops, t);
  if (seg.at_stop) {
    return stops[seg.index].color;
  }
  const RgbColor from = stops[seg.index - 1].color;
  const RgbColor to = stops[seg.index].color;
  const double f = seg.f;
  // Plain linear-light mixing, which ignores smoothness; method 3 below mixes in linear light too,
  // but along the smoothed curve.
  if (gradient.interpolation == 2) {
    std::array<std::uint8_t, 3> out{};
    for (std::size_t c = 0; c < 3; ++c) {
      const double a = srgb_to_linear(channel(from, c) / 255.0);
      const double b = srgb_to_linear(channel(to, c) / 255.0);
      out[c] = encode_linear(a + (b - a) * f);
    }
    return {out[0], out[1], out[2]};
  }
  if (gradient.interpolation == 1) {
    if (smooth && gradient.smoothness != 0) {
      // The smoothness curve runs through the stops' Oklab coordinates.
      const std::size_t i = seg.index;
      // The same four stops smoothed_segment would choose, each converted once for all three
      // coordinates.
      const std::array<Oklab, 4> p{rgb_to_oklab(stops[i < 2 ? i - 1 : i - 2].color),
                                   rgb_to_oklab(from), rgb_to_oklab(to),
                                   rgb_to_oklab(stops[i + 1 < stops.size() ? i + 1 : i].color)};
      const double w = gradient.smoothness / 4096.0;
      const auto curve = [&](double Oklab::*c) {
        return smoothed(p[0].*c, p[1].*c, p[2].*c, p[3].*c, f, w);
      };
      return oklab_to_rgb({curve(&Oklab::l), curve(&Oklab::a), curve(&Oklab::b)});
    }
    const Oklab a = rgb_to_oklab(from);
    const Oklab b = rgb_to_oklab(to);
    return oklab_to_rgb({a.l + (b.l - a.l) * f, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f});
  }
  // With more than two stops the curve applies even when smooth is false; a smoothness of 2048
  // weighs it by half.
  const double w = (smooth || stops.size() > 2) ? gradient.smoothness / 4096.0 : 0.0;
  std::array<std::uint8_t, 3> out{};
  for (std::size_t c = 0; c < 3; ++c) {
    if (gradient.interpolation == 3) {
      const double v = smoothed_segment(stops, seg, w, [&](std::size_t k) {
        return srgb_to_linear(channel(stops[k].color, c) / 255.0);
      });
      out[c] = encode_linear(v);
      continue;
    }
    const double v = smoothed_segment(stops, seg, w, [&](std::size_t k) {
      return static_cast<double>(channel(stops[k].color, c));
    });
    out[c] = clamp_byte(static_cast<float>(v));
  }
  return {out[0], out[1], out[2]};
}

}  // namespace

RgbColor gradient_color(const LayerStyleGradient& gradient, float t, bool smooth) {
  if (gradient.type == 1) {
    return noise_color(gradient.noise, t);
  }
  return stops_color(gradient, t, smooth);
}

float gradient_stop_opacity(const LayerStyleGradient& gradient, float t, bool smooth) {
  if (gradient.type == 1) {
    // Noise channel 3 is the opacity; channels 0 to 2 go to noise_color.
    return gradient.noise.transparency
               ? static_cast<float>(gradient_noise_channel(gradient.noise, 3, t))
               : 1.0f;
  }
  const auto& stops = gradient.alpha_stops;
  if (stops.empty()) {
    return 1.0f;
  }
  const Segment seg = find_segment(stops, t);
  if (seg.at_stop) {
    return stops[seg.index].opacity;
  }
  // Unlike the colours, opacities follow the curve only when smooth is set, however many stops
  // there are. The interpolation method plays no part.
  if (smooth && gradient.smoothness != 0) {
    const double v = smoothed_segment(stops, seg, gradient.smoothness / 4096.0,
                                      [&](std::size_t k) { return double{stops[k].opacity}; });
    return static_cast<float>(std::clamp(v, 0.0, 1.0));
  }
  const float p1 = stops[seg.index - 1].opacity;
  const float p2 = stops[seg.index].opacity;
  return p1 + (p2 - p1) * seg.f;
}

namespace {

// The dither's fixed offset at (x, y), -1..+2.
int dither_offset(int x, int y) {
  std::uint64_t z = ((static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 32) |
                     static_cast<std::uint32_t>(x)) +
                    kGolden;
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  // The mask keeps two of the three bits left by the shift, giving 0..3 before the 1 is taken off.
  return static_cast<int>((z >> 61) & 3U) - 1;
}

}  // namespace

void gradient_dither_offsets(const LayerStyleGradient& gradient, int x, int y, int count, std::int8_t* out) {
  for (int i = 0; i < count; ++i) out[i] = static_cast<std::int8_t>(gradient.dither ? dither_offset(x + i, y) : 0);
}

RgbColor apply_gradient_dither(const LayerStyleGradient& gradient, RgbColor color, int x, int y) {
  if (!gradient.dither) {
    return color;
  }
  const int offset = dither_offset(x, y);
  const auto shift = [offset](std::uint8_t v) {
    // The sum is an int, so 255 + 2 is clamped to 255 instead of wrapping round to 1.
    return static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
  };
  return {shift(color.r), shift(color.g), shift(color.b)};
}

RgbColor gradient_color_dithered(const LayerStyleGradient& gradient, float t, int x, int y,
                                 bool smooth) {
  return apply_gradient_dither(gradient, gradient_color(gradient, t, smooth), x, y);
}

}  // namespace kestro
