// References of the renderers that work on one RGBA image at a time: the nearest visible colour
// of transparent pixels, Median, Dust & Scratches, Surface Blur, Plastic Wrap, Mosaic, the Box
// Blur and Emboss renderers, the spin blur renderer and Add Noise.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "filters/reference_image.h"
#include "filters/reference_spatial.h"

namespace kestro::ref {

// The colour source of every pixel: itself when visible, else the nearest visible pixel by
// squared distance (ties to the lower row, then the right-hand column); empty when no pixel
// is visible.
inline std::vector<std::array<int, 2>> nearest_visible(const Image& in) {
  std::vector<std::array<int, 2>> visible;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      if (in.at(x, y, 3) != 0) visible.push_back({x, y});
    }
  }
  std::vector<std::array<int, 2>> out;
  // An empty result is how the callers learn that nothing is visible. Otherwise the list gets
  // exactly one entry for each pixel, in row order.
  if (visible.empty()) return out;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      if (in.at(x, y, 3) != 0) {
        out.push_back({x, y});
        continue;
      }
      std::int64_t best = std::numeric_limits<std::int64_t>::max();
      std::array<int, 2> chosen{};
      for (const auto& [vx, vy] : visible) {
        // Widening to 64 bits before multiplying keeps the squares of large offsets from
        // overflowing int.
        const std::int64_t d = std::int64_t(vx - x) * (vx - x) + std::int64_t(vy - y) * (vy - y);
        // The first candidate beats the starting maximum, so the zeroed choice never takes part in
        // a tie. For a transparent pixel at (1, 1) with (0, 1) and (1, 2) visible, both at squared
        // distance 1, (1, 2) wins by its larger y.
        if (d < best || (d == best && (vy > chosen[1] || (vy == chosen[1] && vx > chosen[0])))) {
          best = d;
          chosen = {vx, vy};
        }
      }
      out.push_back(chosen);
    }
  }
  return out;
}

// The image with every transparent pixel's colour taken from its nearest visible pixel.
inline Image colours_extended(const Image& in) {
  const auto source = nearest_visible(in);
  // Alpha comes along in the copy and is not touched again, so an extended pixel keeps its alpha
  // of 0.
  Image out = in;
  if (source.empty()) return out;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const auto [sx, sy] = source[std::size_t(y) * in.w + x];
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = in.at(sx, sy, k);
    }
  }
  return out;
}

// The per-channel median of the edge-replicated (2r + 1)^2 window, by sorting.
inline int window_median(const Image& in, int x, int y, int k, int r) {
  std::vector<int> window;
  for (int j = -r; j <= r; ++j) {
    for (int i = -r; i <= r; ++i) window.push_back(in.ic(x + i, y + j, k));
  }
  // Only the middle element has to reach its sorted place. The window holds an odd number of
  // values, so that element is the exact median: for r = 1 it is index 4 of nine.
  std::nth_element(window.begin(), window.begin() + std::ptrdiff_t(window.size() / 2), window.end());
  return window[window.size() / 2];
}

// Colours are taken from the extended image, so the hidden colours of transparent pixels do not
// enter the median, while alpha is filtered from the input itself. The radius is floored with a
// minimum of 1: 2.9 gives 2 and 0.4 gives 1.
inline Image median_filtered(const Image& in, double radius) {
  const int r = std::max(1, static_cast<int>(std::floor(radius)));
  const bool any_visible = !nearest_visible(in).empty();
  const Image extended = colours_extended(in);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      out.at(x, y, 3) = window_median(in, x, y, 3, r);
      if (!any_visible) continue;
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = window_median(extended, x, y, k, r);
    }
  }
  return out;
}

// One decision covers all three channels: the largest difference between a channel and its median
// is compared with the threshold. With a threshold of 10, differences of 3, 4 and 12 replace the
// whole colour, while 3, 4 and 10 keep it. A kept transparent pixel still takes its extended
// colour, and alpha is unchanged.
inline Image dust_removed(const Image& in, int radius, int threshold) {
  if (nearest_visible(in).empty()) return in;
  const Image extended = colours_extended(in);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      std::array<int, 3> m{};
      int diff = 0;
      for (int k = 0; k < 3; ++k) {
        m[std::size_t(k)] = window_median(extended, x, y, k, radius);
        diff = std::max(diff, std::abs(m[std::size_t(k)] - extended.i(x, y, k)));
      }
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = diff > threshold ? m[std::size_t(k)] : extended.at(x, y, k);
    }
  }
  return out;
}

// A mean over the window in which a neighbour counts less the more its value differs from the
// centre's, so strong edges survive. Each channel is weighted by its own differences, and alpha is
// blurred from the input rather than the extended image.
inline Image surface_blurred(const Image& in, double radius, int threshold) {
  const int r = std::max(1, static_cast<int>(std::floor(radius + 0.5)));
  // The weight falls linearly and reaches 0 at 2.5 times the threshold: for a threshold of 10 it
  // is 50 at no difference, 2 at 24 and 0 from 25. The threshold must be at least 1, because the
  // centre's own 5 * threshold is what keeps the divisor sw above 0.
  const auto weight = [&](int d) { return 2 * d < 5 * threshold ? 5 * threshold - 2 * d : 0; };
  const bool any_visible = !nearest_visible(in).empty();
  const Image extended = colours_extended(in);
  Image out = in;
  for (int k = 0; k < 4; ++k) {
    if (k < 3 && !any_visible) continue;
    const Image& plane = k < 3 ? extended : in;
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) {
        const int centre = plane.i(x, y, k);
        std::int64_t sw = 0, sj = 0;
        for (int j = -r; j <= r; ++j) {
          for (int i = -r; i <= r; ++i) {
            const int v = plane.ic(x + i, y + j, k);
            sw += weight(std::abs(v - centre));
            sj += std::int64_t(weight(std::abs(v - centre))) * v;
          }
        }
        // SJ / SW rounded, an exact half going to the even quotient.
        std::int64_t q = sj / sw;
        // Comparing twice the remainder with the divisor keeps the rounding in integers: 7 / 2 has
        // quotient 3 and an exact half, so it becomes 4, while 5 / 2 stays at 2.
        const std::int64_t rest2 = 2 * (sj % sw);
        if (rest2 > sw || (rest2 == sw && q % 2 == 1)) ++q;
        out.at(x, y, k) = double(std::min<std::int64_t>(q, 255));
      }
    }
  }
  return out;
}

// Luma scaled by alpha is box-blurred into a relief, whose slopes then give a shading offset and a
// highlight towards white. Each stage is integer arithmetic with its own rounding, so merging or
// reordering stages changes the output. Alpha is kept.
inline Image plastic_wrapped(const Image& in, int highlight, int detail, int smoothness) {
  if (nearest_visible(in).empty()) return in;
  const Image extended = colours_extended(in);
  const int w = in.w, h = in.h;
  std::vector<int> lum(std::size_t(w) * h), row(lum.size()), relief(lum.size());
  const auto at = [&](std::vector<int>& plane, int x, int y) -> int& {
    return plane[std::size_t(std::clamp(y, 0, h - 1)) * w + std::size_t(std::clamp(x, 0, w - 1))];
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The weights add up to 256, so the shift by 8 gives back 255 for white, and 128 rounds to
      // nearest.
      const int l = (77 * extended.i(x, y, 0) + 150 * extended.i(x, y, 1) + 29 * extended.i(x, y, 2) + 128) >> 8;
      at(lum, x, y) = (l * in.i(x, y, 3) + 127) / 255;
    }
  }
  // The blur radius grows by one for every three steps of smoothness: 1 to 3 give 1, 4 to 6 give
  // 2.
  const int radius = (smoothness - 1) / 3 + 1;
  const int n = 2 * radius + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += at(lum, x + i, y);
      at(row, x, y) = (sum + n / 2) / n;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int j = -radius; j <= radius; ++j) sum += at(row, x, y + j);
      // Detail is a share in fifteenths, from 0 for the blurred luma alone to 15 for the unblurred
      // luma alone.
      at(relief, x, y) = (((sum + n / 2) / n) * (15 - detail) + at(lum, x, y) * detail + 7) / 15;
    }
  }
  Image out = in;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int hx = at(relief, x + 1, y) - at(relief, x - 1, y);
      const int vy = at(relief, x, y + 1) - at(relief, x, y - 1);
      // Positive where the relief falls towards the right and the bottom. With hx = -10 and vy =
      // -5, light is 50, shade 16, edge 120 and g 170.
      const int light = -(3 * hx + 4 * vy);
      const int shade = std::clamp(light / 3, -112, 112);
      const int edge = std::min(255, 8 * (std::abs(hx) + std::abs(vy)));
      const int g = std::min(255, edge + std::max(light, 0));
      // Multiplying by 21846 and shifting by 16 divides by about 3. For g = 170 the bracket is 113
      // + 340 + 1 = 454 and the curve 151; for g = 255 it is exactly 255.
      const int curve = ((((g * g + 127) / 255) + 2 * g + 1) * 21846) >> 16;
      const int k = (curve * highlight + 10) / 20;
      for (int c = 0; c < 3; ++c) {
        const int c1 = std::clamp(in.i(x, y, c) + shade, 0, 255);
        out.at(x, y, c) = std::min(255, c1 + ((255 - c1) * k + 127) / 255);
      }
    }
  }
  return out;
}

// Colours are summed weighted by alpha, so transparent pixels add nothing to a cell's colour but
// do lower its alpha. An opaque 200 beside a transparent 50 gives colour 200 and alpha 127.5, left
// unrounded. The size must be positive for the loops to advance.
inline Image mosaic_cells(const Image& in, int size) {
  Image out = in;
  for (int y0 = 0; y0 < in.h; y0 += size) {
    for (int x0 = 0; x0 < in.w; x0 += size) {
      double s[3] = {0, 0, 0}, weight = 0, count = 0;
      for (int y = y0; y < std::min(y0 + size, in.h); ++y) {
        for (int x = x0; x < std::min(x0 + size, in.w); ++x) {
          const double a = in.at(x, y, 3) / 255.0;
          for (int k = 0; k < 3; ++k) s[k] += in.at(x, y, k) * a;
          weight += a;
          count += 1;
        }
      }
      for (int y = y0; y < std::min(y0 + size, in.h); ++y) {
        for (int x = x0; x < std::min(x0 + size, in.w); ++x) {
          for (int k = 0; k < 3; ++k) out.at(x, y, k) = weight > 1e-6 ? s[k] / weight : 0;
          out.at(x, y, 3) = weight / count * 255;
        }
      }
    }
  }
  return out;
}

// Emboss as the renderer computes its luma: (30 R + 59 G + 11 B) x 5243 >> 19.
inline Image embossed_renderer(const Image& in, int angle, int height, int amount) {
  const double theta = angle * kPi / 180;
  const double dx = std::cos(theta) * height, dy = -std::sin(theta) * height;
  const auto lum = [&](int x, int y) {
    // The weights add up to 100, and 5243 / 2^19 is just over 1 / 100, so white gives 255 and not
    // 254 after the truncating shift.
    return ((30 * in.i(x, y, 0) + 59 * in.i(x, y, 1) + 11 * in.i(x, y, 2)) * 5243) >> 19;
  };
  const auto bilinear = [&](double px, double py) {
    px = std::clamp(px, 0.0, double(std::max(in.w - 1, 0)));
    py = std::clamp(py, 0.0, double(std::max(in.h - 1, 0)));
    const int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
    const int x1 = std::min(x0 + 1, in.w - 1), y1 = std::min(y0 + 1, in.h - 1);
    const double fx = px - x0, fy = py - y0;
    return (1 - fy) * ((1 - fx) * lum(x0, y0) + fx * lum(x1, y0)) + fy * ((1 - fx) * lum(x0, y1) + fx * lum(x1, y1));
  };
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double v = (bilinear(x - dx, y - dy) - bilinear(x + dx, y + dy)) * amount / 100 + 128;
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = v;
    }
  }
  return out;
}

// The spin blur renderer: the centre in pixels, samples clamped, alpha 255 without weight.
inline Image spun_renderer(const Image& in, int amount, int samples, double cx, double cy) {
  // One percent is 3.6 degrees, so 100 is a full turn, where the first and last samples fall on
  // the same point.
  const double span = std::clamp(amount, 0, 100) * 3.6 * kPi / 180;
  // The lower limit also keeps the division by n - 1 in spun away from 0.
  const int n = std::clamp(samples, 4, 32);
  return spun(in, span, n, cx, cy);
}

// Add Noise's hash of stream n at (x, y), from -1 to 1.
inline double noise_value(std::uint32_t x, std::uint32_t y, std::uint32_t seed, std::uint32_t stream) {
  // The arithmetic relies on unsigned 32-bit wrapping; a wider or signed type would give different
  // noise.
  std::uint32_t h = ((x + 16384u) * 374761393u) ^ ((y + 8192u) * 668265263u);
  h ^= (16u * seed + stream) * 2246822519u;
  h ^= h >> 13;
  h *= 1274126177u;
  h ^= h >> 16;
  return h * (2.0 / 4294967295.0) - 1;
}

inline Image noise_added(const Image& in, double amount, bool gaussian, bool mono, int seed) {
  // Amount is a percentage of the 255 range: 40 gives a scale of 102, so a noise value of 0.5 adds
  // 51.
  const double scale = 2.55 * std::clamp(amount, 0.1, 400.0);
  const auto s = static_cast<std::uint32_t>(std::clamp(seed, 0, 999999999));
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const auto ux = std::uint32_t(x), uy = std::uint32_t(y);
      for (std::uint32_t k = 0; k < 3; ++k) {
        double n = 0;
        if (!gaussian) {
          // In mono all three channels read stream 12 and get the same offset; otherwise they read
          // streams 0, 4 and 8.
          n = noise_value(ux, uy, s, mono ? 12 : 4 * k);
        } else {
          // Four consecutive streams per channel, 1 to 4, 5 to 8 and 9 to 12, so channels never
          // share one; mono uses 13 to 16 for all three.
          const std::uint32_t first = mono ? 13 : 4 * k + 1;
          double sum = 0;
          for (std::uint32_t j = 0; j < 4; ++j) sum += noise_value(ux, uy, s, first + j);
          // Halving the sum of four uniform values gives a bell-like spread with the variance of a
          // single one, but reaching from -2 to 2.
          n = sum * 0.5;
        }
        out.at(x, y, int(k)) = clamp255(in.i(x, y, int(k)) + std::lround(n * scale));
      }
    }
  }
  return out;
}

}  // namespace kestro::ref
