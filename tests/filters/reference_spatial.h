// References of the neighbourhood filters the filter engine computes itself: Sharpen, Edge
// Detect, Lens Vignette, Pixel Mosaic, Analog Grain, the box, tent and binomial blurs, the spin
// blur, the distortions, Clouds, Color Halftone, Glowing Edges and Emboss.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "filters/reference_image.h"

namespace kestro::ref {

// Shared by the degree conversions here and in the renderers' references.
constexpr double kPi = 3.141592653589793;

// Weighted samples of one output pixel: colour weighted by alpha and weight.
struct Accum {
  // Sum of colour times alpha times weight; it only becomes a colour once write divides it by
  // alpha_weight.
  std::array<double, 3> colour{};
  // Sum of alpha, as a fraction from 0 to 1, times weight: the divisor for colour and the
  // numerator for alpha.
  double alpha_weight = 0;
  double weight = 0;

  void add(const Image& in, int x, int y, double w) {
    if (w <= 0) return;
    // Without an alpha channel every pixel counts as opaque, and the mean becomes a plain weighted
    // one.
    const double a = in.alpha() ? in.at(x, y, 3) / 255.0 : 1.0;
    weight += w;
    alpha_weight += a * w;
    for (int k = 0; k < 3; ++k) colour[std::size_t(k)] += in.at(x, y, k) * a * w;
  }
  // Bilinear, the point clamped into the image.
  void sample(const Image& in, double x, double y) {
    // The image must have at least one pixel in each direction, or the clamp's upper bound falls
    // below its lower one.
    x = std::clamp(x, 0.0, double(in.w - 1));
    y = std::clamp(y, 0.0, double(in.h - 1));
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // In the last column or row the second neighbour repeats the first, which keeps the read
    // inside the image. At x = 2.25 on a whole row, column 2 gets weight 0.75 and column 3 gets
    // 0.25, and add skips the two zero weights.
    const int x1 = std::min(x0 + 1, in.w - 1), y1 = std::min(y0 + 1, in.h - 1);
    add(in, x0, y0, (1 - fx) * (1 - fy));
    add(in, x1, y0, fx * (1 - fy));
    add(in, x0, y1, (1 - fx) * fy);
    add(in, x1, y1, fx * fy);
  }
  // The unrounded mean colour (0 without alpha weight) and mean alpha (255 without weight).
  void write(Image& out, int x, int y) const {
    for (int k = 0; k < 3; ++k) out.at(x, y, k) = alpha_weight > 1e-6 ? colour[std::size_t(k)] / alpha_weight : 0.0;
    if (out.alpha()) out.at(x, y, 3) = weight > 0 ? alpha_weight / weight * 255 : 255;
  }
};

// Adds a percentage of the difference between the pixel and its four direct neighbours, so flat
// areas stay as they are. The integer division truncates towards zero: a 100 among 90, 95, 100 and
// 100 has lap = 15, and an amount of 50 adds 7. Alpha is kept.
inline Image sharpened(const Image& in, int amount) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int c = in.i(x, y, k);
        const int lap = 4 * c - in.ic(x - 1, y, k) - in.ic(x + 1, y, k) - in.ic(x, y - 1, k) - in.ic(x, y + 1, k);
        out.at(x, y, k) = clamp255(c + lap * amount / 100);
      }
    }
  }
  return out;
}

// Horizontal and vertical luma gradients, left separate so that each caller can scale the
// magnitude itself. A vertical step from 0 to 255 gives gx = 1020 and gy = 0. Border pixels ask
// luma_at for coordinates one step outside the image.
inline std::array<int, 2> sobel(const Image& in, int x, int y) {
  const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
  const int ky[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
  int gx = 0, gy = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const int l = luma_at(in, x + i, y + j);
      gx += l * kx[j + 1][i + 1];
      gy += l * ky[j + 1][i + 1];
    }
  }
  return {gx, gy};
}

// The gradient length scaled by a percentage becomes one grey for all three channels: gradients of
// 300 and 400 have length 500, and a strength of 50 gives 250. Alpha is kept.
inline Image edges_detected(const Image& in, int strength) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const auto [gx, gy] = sobel(in, x, y);
      const int v = round255(std::sqrt(double(gx * gx + gy * gy)) * strength / 100);
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = v;
    }
  }
  return out;
}

inline Image vignetted(const Image& in, int strength, double center_x, double center_y) {
  // Percentages run over size - 1, so 0 and 100 fall on the first and last pixel and 50 in a width
  // of 101 is column 50.
  const double cx = center_x * (in.w < 2 ? 0 : in.w - 1) / 100;
  const double cy = center_y * (in.h < 2 ? 0 : in.h - 1) / 100;
  // The distance from the centre to the farthest corner, which makes t reach 1 exactly there.
  const double reach = std::hypot(std::max(in.w - 1 - cx, cx), std::max(in.h - 1 - cy, cy));
  Image out = in;
  // A single pixel has no reach, and returning here avoids dividing by 0.
  if (reach <= 0) return out;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double t = std::hypot(x - cx, y - cy) / reach;
      // The darkening grows with the square of the distance: at half the reach a strength of 60
      // gives 1 - 0.6 * 0.25 = 0.85, so 200 becomes 170, and the farthest corner keeps 0.4.
      const double f = 1 - strength / 100.0 * std::min(1.0, t * t);
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = round255(in.at(x, y, k) * f);
    }
  }
  return out;
}

// Square cells from the top-left corner, each the alpha-weighted mean of its pixels.
inline Image cells_averaged(const Image& in, int size) {
  Image out = in;
  for (int y0 = 0; y0 < in.h; y0 += size) {
    for (int x0 = 0; x0 < in.w; x0 += size) {
      // A fresh accumulator per cell takes in all its pixels before any is written, so the whole
      // cell gets one value. Cells at the right and bottom edges are cut short and averaged over
      // the pixels they have.
      Accum accum;
      for (int y = y0; y < std::min(y0 + size, in.h); ++y) {
        for (int x = x0; x < std::min(x0 + size, in.w); ++x) accum.add(in, x, y, 1);
      }
      for (int y = y0; y < std::min(y0 + size, in.h); ++y) {
        for (int x = x0; x < std::min(x0 + size, in.w); ++x) accum.write(out, x, y);
      }
    }
  }
  return out;
}

// The grain hash in 64-bit arithmetic with explicit 32-bit wrapping; channel key k + 1.
inline int grain_offset(std::uint64_t x, std::uint64_t y, std::uint64_t k, int half) {
  constexpr std::uint64_t kMask = 0xFFFFFFFFu;
  // The number of possible offsets: a half of 3 gives 7, so the remainder 0 to 6 becomes -3 to 3.
  const std::uint64_t span = 2 * std::uint64_t(half) + 1;
  std::uint64_t h = (((y + 1) * 19349663) & kMask) ^ (((x + 1) * 73856093) & kMask);
  h ^= ((k + 1) * 83492791) & kMask;
  // A 32-bit value times this constant fits in 64 bits, so masking afterwards gives the same
  // result as 32-bit wrapping. The mask has to come before the next right shift, which would
  // otherwise pull high bits down.
  h = ((h ^ (h >> 13)) * 1274126177) & kMask;
  h ^= h >> 16;
  return static_cast<int>(h % span) - half;
}

inline Image grained(const Image& in, int amount) {
  // The largest offset is 0.3 times the amount, rounded: 50 gives 15 and 2 gives 1. An amount of 1
  // gives 0, which leaves a single possible offset, and the image is returned unchanged.
  const int half = static_cast<int>(std::floor(amount * 0.3 + 0.5));
  if (2 * half + 1 < 2) return in;
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = clamp255(in.i(x, y, k) + grain_offset(x, y, k, half));
    }
  }
  return out;
}

// The alpha-weighted mean over the edge-replicated square of half-width r with separable
// weights w(i) (box: 1, tent: r + 1 - |i|); alpha the weighted mean alpha.
inline Image window_mean(const Image& in, int r, bool tent) {
  Image out = in;
  const auto weight = [&](int i) { return tent ? double(r + 1 - std::abs(i)) : 1.0; };
  double total = 0;
  // The sum along one axis: for r = 2 it is 5 for the box and 1 + 2 + 3 + 2 + 1 = 9 for the tent.
  for (int i = -r; i <= r; ++i) total += weight(i);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      std::array<double, 3> s{};
      double sa = 0;
      for (int j = -r; j <= r; ++j) {
        for (int i = -r; i <= r; ++i) {
          const int sx = std::clamp(x + i, 0, in.w - 1), sy = std::clamp(y + j, 0, in.h - 1);
          const double w = weight(i) * weight(j) * in.a(sx, sy);
          for (int k = 0; k < 3; ++k) s[std::size_t(k)] += w * in.at(sx, sy, k);
          sa += w;
        }
      }
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = sa > 0 ? s[std::size_t(k)] / sa : 0;
      // The total is squared because the weights multiply over two axes. Positions outside the
      // image are clamped and still count in full, so the same divisor holds at the borders.
      if (in.alpha()) out.at(x, y, 3) = sa / (total * total);
    }
  }
  return out;
}

// The 5 x 5 binomial blur (1, 4, 6, 4, 1) of Soft Glow and the Gaussian starter.
inline Image binomial_blurred(const Image& in) {
  // Each axis adds up to 16 and the window to 256, but no scaling is needed here because Accum
  // divides by the weights it has collected.
  const double b[5] = {1, 4, 6, 4, 1};
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      Accum accum;
      for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
          accum.add(in, std::clamp(x + i, 0, in.w - 1), std::clamp(y + j, 0, in.h - 1), b[i + 2] * b[j + 2]);
        }
      }
      accum.write(out, x, y);
    }
  }
  return out;
}

// Every pixel the mean of n bilinear samples at its position turned about (cx, cy) by angles
// spread evenly over `span` radians, centred on the pixel.
inline Image spun(const Image& in, double span, int n, double cx, double cy) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      Accum accum;
      const double dx = x - cx, dy = y - cy;
      for (int s = 0; s < n; ++s) {
        // The fractions run from -0.5 to 0.5 with both ends included: five samples sit at -0.5,
        // -0.25, 0, 0.25 and 0.5 of the span. At least two samples are needed, as n - 1 is the
        // divisor.
        const double t = (double(s) / (n - 1) - 0.5) * span;
        accum.sample(in, cx + dx * std::cos(t) - dy * std::sin(t), cy + dx * std::sin(t) + dy * std::cos(t));
      }
      accum.write(out, x, y);
    }
  }
  return out;
}

// The centre of the distortions in pixels, from percentages of (size - 1).
inline double centre_of(double percent, int size) { return std::clamp(percent, 0.0, 100.0) * (size < 2 ? 0 : size - 1) / 100; }

// Works backwards: each output pixel inside the circle looks up the source pixel at the same
// distance from the centre but a turned angle. Pixels beyond the reach keep their value.
inline Image twirled(const Image& in, int angle, int radius, double center_x, double center_y) {
  const double cx = centre_of(center_x, in.w), cy = centre_of(center_y, in.h);
  // The radius is a percentage of half the shorter side, and at least one pixel so that the
  // division by reach is defined.
  const double reach = std::max(1.0, std::clamp(radius, 1, 100) * (std::min(in.w, in.h) * 0.5) / 100);
  const double theta = -std::clamp(angle, -720, 720) * kPi / 180;
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double r = std::hypot(x - cx, y - cy);
      if (r > reach) continue;
      const double t = 1 - r / reach;
      // The turn fades with the square of t, from full at the centre to none at the rim. An angle
      // of 90 halfway out turns the lookup by only 22.5 degrees.
      const double phi = std::atan2(y - cy, x - cx) + theta * t * t;
      // The nearest whole pixel is copied with all its channels, alpha included, so no colours are
      // blended.
      const int sx = std::clamp(static_cast<int>(std::lround(cx + r * std::cos(phi))), 0, in.w - 1);
      const int sy = std::clamp(static_cast<int>(std::lround(cy + r * std::sin(phi))), 0, in.h - 1);
      for (int k = 0; k < in.c; ++k) out.at(x, y, k) = in.at(sx, sy, k);
    }
  }
  return out;
}

inline Image waved(const Image& in, int amplitude, int wavelength, int phase) {
  const double p = std::clamp(phase, 0, 360) * kPi / 180;
  const double k = 2 * kPi / std::clamp(wavelength, 4, 999);
  const double a = std::clamp(amplitude, 0, 999);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      Accum accum;
      // The row sets the horizontal shift and the column the vertical one, which has half the
      // amplitude and runs a quarter wave ahead. With amplitude 10, wavelength 20 and phase 0, row
      // 5 reads 10 pixels to the right and column 0 reads 5 pixels down. Points outside the image
      // are clamped by sample.
      accum.sample(in, x + a * std::sin(y * k + p), y + 0.5 * a * std::sin(x * k + p + kPi / 2));
      accum.write(out, x, y);
    }
  }
  return out;
}

inline Image pinched(const Image& in, int amount, int radius, double center_x, double center_y) {
  const double cx = centre_of(center_x, in.w), cy = centre_of(center_y, in.h);
  const double reach = std::max(1.0, std::clamp(radius, 1, 100) * (std::min(in.w, in.h) * 0.5) / 100);
  // The sign is turned round: a positive amount makes s negative, so pixels read from nearer the
  // centre, and a negative amount makes them read from farther out.
  const double s = std::clamp(amount, -100, 100) / -100.0;
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double r = std::hypot(dx, dy);
      // The centre has no direction to move along, and dividing by its r of 0 is avoided; outside
      // the circle nothing moves.
      if (r <= 0.0001 || r > reach) continue;
      // For an amount of 100 halfway out, the factor is 1 - 0.75 * 0.25 = 0.8125, so with a reach
      // of 40 a pixel at 20 reads from 16.25. The clamp keeps the source point within the circle.
      const double moved = std::clamp((1 + s * 0.75 * std::pow(1 - r / reach, 2)) * r, 0.0, reach);
      Accum accum;
      accum.sample(in, cx + dx * moved / r, cy + dy * moved / r);
      accum.write(out, x, y);
    }
  }
  return out;
}

// Fractal value noise between two colours.
inline double clouds_t(int x, int y, int scale, int detail, int contrast, std::uint32_t seed) {
  const double s = std::clamp(scale, 12, 512);
  const int n = std::clamp(detail, 1, 8);
  const double c = 1 + std::clamp(contrast, 0, 100) / 65.0;
  const auto hash = [](std::uint32_t v) {
    v ^= v >> 13;
    v *= 1274126177u;
    return double((v & 0xFFFFu) ^ (v >> 16)) / 65535.0;
  };
  double sum = 0, norm = 0;
  for (int o = 0; o < n; ++o) {
    // Each octave doubles the frequency and halves the weight, so later ones add finer and fainter
    // detail.
    const double f = std::pow(2.0, o), w = std::pow(0.5, o);
    const std::uint32_t h = (seed + 101u * std::uint32_t(o)) * 2246822519u;
    // Scale is the lattice spacing in pixels of the first octave: at a scale of 64, x = 96 lies at
    // 1.5, halfway between lattice columns 1 and 2.
    const double X = x * f / s, Y = y * f / s;
    const double ix = std::floor(X), iy = std::floor(Y);
    const double fx = std::clamp(X - ix, 0.0, 1.0), fy = std::clamp(Y - iy, 0.0, 1.0);
    // Smoothing the fractions makes the slope 0 at the lattice points, so cells join without
    // creases: 0.25 becomes 0.15625.
    const double sx = (3 - 2 * fx) * fx * fx, sy = (3 - 2 * fy) * fy * fy;
    const auto lattice = [&](double i, double j) {
      const std::uint32_t a = (static_cast<std::uint32_t>(static_cast<std::int64_t>(i)) + 16384u) * 374761393u;
      const std::uint32_t b = (static_cast<std::uint32_t>(static_cast<std::int64_t>(j)) + 8192u) * 668265263u;
      return hash(a ^ b ^ h);
    };
    const double value = (1 - sy) * ((1 - sx) * lattice(ix, iy) + sx * lattice(ix + 1, iy)) +
                         sy * ((1 - sx) * lattice(ix, iy + 1) + sx * lattice(ix + 1, iy + 1));
    sum += value * w;
    norm += w;
  }
  // Dividing by the weight sum brings the value back to 0 to 1 for any number of octaves. Contrast
  // then stretches it about 0.5: with c = 2, 0.7 becomes 0.9.
  return std::clamp((sum / std::max(norm, 0.0001) - 0.5) * c + 0.5, 0.0, 1.0);
}

// The input supplies only the size and the channels; its colours are overwritten. A t of 0 gives
// the background and 1 the foreground, unrounded between them, and an existing alpha channel
// becomes opaque.
inline Image clouds_painted(const Image& in, std::array<int, 3> foreground, std::array<int, 3> background, int scale,
                            int detail, int contrast, int seed) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double t = clouds_t(x, y, scale, detail, contrast, static_cast<std::uint32_t>(seed));
      for (std::size_t k = 0; k < 3; ++k) out.at(x, y, int(k)) = background[k] * (1 - t) + foreground[k] * t;
      if (out.alpha()) out.at(x, y, 3) = 255;
    }
  }
  return out;
}

// One rotated dot screen per colour channel: red 15, green 75, blue 0 degrees.
inline Image halftoned(const Image& in, int cell, int intensity, int contrast) {
  const double s = std::clamp(cell, 4, 127);
  const int strength = std::clamp(intensity, 0, 100);
  const double k = 1 + std::clamp(contrast, 0, 100) / 50.0;
  const double c15 = 0.9659258262890683, s15 = 0.25881904510252074;
  // The cosine of 75 degrees is the sine of 15 and the reverse, so two constants serve both the
  // red and the green screen.
  const double cosines[3] = {c15, s15, 1.0}, sines[3] = {s15, c15, 0.0};
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int ch = 0; ch < 3; ++ch) {
        const double ca = cosines[ch], sa = sines[ch];
        double u = std::fmod(x * ca + y * sa, s), v = std::fmod(-x * sa + y * ca, s);
        // fmod keeps the sign of its first argument, so negative positions are moved up into the
        // cell: with s = 8, -5 becomes 3, and centring then makes it -1.
        if (u < 0) u += s;
        if (v < 0) v += s;
        u -= s / 2;
        v -= s / 2;
        const int q = in.i(x, y, ch);
        const double level = std::clamp((0.5 - q / 255.0) * k + 0.5, 0.0, 1.0);
        // The dot's radius follows the square root of the level, so its area grows in proportion
        // to darkness. At full level it is 0.48 of the cell, and the added 1 gives a one-pixel
        // soft rim: with s = 10, a distance of 5.3 leaves a coverage of 0.5.
        const double coverage = std::sqrt(level) * s * 0.48 - std::hypot(u, v) + 1;
        const int ink = coverage < 0 ? 255 : round255((1 - std::min(1.0, coverage)) * 255);
        // Strength mixes the screen with the original value, rounded by the 50; at 0 the channel
        // comes back unchanged.
        out.at(x, y, ch) = std::min(255, ((100 - strength) * q + strength * ink + 50) / 100);
      }
    }
  }
  return out;
}

inline Image glowing_edges(const Image& in, int edge_width, int brightness, int smoothness) {
  Image work = in;
  if (smoothness > 0) {
    work = window_mean(in, std::min(smoothness, 12), true);
    // The blur leaves fractions; rounding them first means the gradients are taken from whole
    // channel values.
    for (double& v : work.v) v = round255(v);
  }
  const double b = std::clamp(brightness, 0, 300), e = std::clamp(edge_width, 1, 12);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const auto [gx, gy] = sobel(work, x, y);
      // The edge width acts as a gain and does not widen the lines: 1 gives a factor of 1, 5 gives
      // 2 and 12 gives 3.75.
      const int v = round255(std::sqrt(double(gx * gx + gy * gy)) * b / 100 * (0.75 + 0.25 * e));
      // The glow is tinted by the unblurred input: a channel of 0 gets 0.35 of v and a channel of
      // 255 gets all of it.
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = (in.at(x, y, k) * 0.65 / 255 + 0.35) * v;
    }
  }
  return out;
}

// Bilinear integer luma at a point clamped into the image.
inline double luma_bilinear(const Image& in, double x, double y) {
  x = std::clamp(x, 0.0, double(in.w - 1));
  y = std::clamp(y, 0.0, double(in.h - 1));
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  const int x1 = std::min(x0 + 1, in.w - 1), y1 = std::min(y0 + 1, in.h - 1);
  // Luma is taken at the four whole pixels and then interpolated; interpolating colours first
  // would round differently.
  return (1 - fy) * ((1 - fx) * luma_at(in, x0, y0) + fx * luma_at(in, x1, y0)) +
         fy * ((1 - fx) * luma_at(in, x0, y1) + fx * luma_at(in, x1, y1));
}

// Light from `angle` (counter-clockwise, y down): 128 plus amount percent of the luma `height`
// pixels behind the pixel minus the luma as far ahead of it.
inline Image embossed(const Image& in, int angle, int height, int amount) {
  const double h = std::clamp(height, 1, 100), k = std::clamp(amount, 0, 500);
  const double theta = angle * kPi / 180;
  // Rows count downwards, so the sine is negated: an angle of 90 with height 3 gives dy = -3,
  // towards the top.
  const double dx = h * std::cos(theta), dy = -h * std::sin(theta);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // Flat areas come out as 128. A luma difference of 20 at an amount of 150 gives 30 + 128 =
      // 158. The result is stored without rounding or clamping.
      const double v = (luma_bilinear(in, x - dx, y - dy) - luma_bilinear(in, x + dx, y + dy)) * k / 100 + 128;
      for (int c = 0; c < 3; ++c) out.at(x, y, c) = v;
    }
  }
  return out;
}

}  // namespace kestro::ref
