// References of the aperture blurs: the aperture's integer kernel, the Lens Blur with its
// padding, block reduction and bilinear enlargement, the Iris Blur's elliptical mix and the
// Tilt-Shift Blur's band, ladder of tent blurs and mix, all in the integer arithmetic that
// defines them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/reference_image.h"

namespace kestro::ref {

// One kernel entry: an offset in whole pixels and its integer weight. Weights are not normalised,
// so whoever uses a tap list divides by their sum.
struct Tap {
  int dx;
  int dy;
  std::uint64_t weight;
};

// Measures how much of each pixel the aperture covers by testing 16 subsamples against a regular
// polygon and its circumscribed circle, then blends both counts by curvature. Pixels without cover
// are left out, and the list is never empty.
inline std::vector<Tap> aperture_taps(double radius, int blades, int curvature, int rotation) {
  const double pi = 3.141592653589793;
  // The limit of 6 fits lens_blurred, which shrinks the image until the remaining radius is at
  // most 6.
  const double r = std::clamp(radius, 0.0, 6.0);
  // The radius in eighths of a pixel, the unit of the subsample grid: 1.5 becomes 12.
  std::int64_t r8 = std::llround(8 * r);
  // The nearest subsamples lie at squared distance 2, so a radius of 1 covers none of them. Such
  // tiny apertures end in the single-tap fallback at the bottom.
  if (r8 < 2) r8 = 1;
  const int n = std::clamp(blades, 3, 8);
  const std::int64_t c = std::clamp(curvature, 0, 100);
  const double turn = std::clamp(rotation, -180, 180) * pi / 180;
  // The distance from the centre to each side of a polygon whose corners lie on the circle. It
  // carries the same 2^20 scale as the normals, so the inside test compares integers directly.
  const std::int64_t apothem = std::llround(std::cos(pi / n) * double(r8) * 1048576.0);
  std::vector<std::array<std::int64_t, 2>> normals;
  for (int k = 0; k < n; ++k) {
    // Side normals point midway between corners, at odd multiples of pi / n. With no rotation one
    // corner therefore points along positive x.
    const double theta = (2 * k + 1) * pi / n + turn;
    normals.push_back({std::llround(std::cos(theta) * 1048576.0), std::llround(std::sin(theta) * 1048576.0)});
  }
  // A pixel's outermost subsample lies 3/8 from its centre and rounding the radius adds at most
  // 1/16, so nothing beyond r + 0.5 can be covered.
  int window = static_cast<int>(std::ceil(r + 0.5));
  if (window < 2) window = 1;
  std::vector<Tap> taps;
  for (int dy = -window; dy <= window; ++dy) {
    for (int dx = -window; dx <= window; ++dx) {
      std::int64_t circle = 0, polygon = 0;
      // Offsets of 1/8 and 3/8 pixel on both sides of the centre form an even 4 x 4 grid over the
      // pixel.
      for (const int sy : {-3, -1, 1, 3}) {
        for (const int sx : {-3, -1, 1, 3}) {
          const std::int64_t X = 8 * dx + sx, Y = 8 * dy + sy;
          if (X * X + Y * Y <= r8 * r8) ++circle;
          bool inside = true;
          // A point is inside when it lies behind all sides. Points exactly on a side count, as do
          // those on the circle.
          for (const auto& [nc, ns] : normals) inside = inside && X * nc + Y * ns <= apothem;
          if (inside) ++polygon;
        }
      }
      // Weights run from 0 to 1600. With 10 polygon hits, 12 circle hits and curvature 25 the
      // weight is 10 x 75 + 12 x 25 = 1050.
      const std::int64_t weight = polygon * (100 - c) + circle * c;
      if (weight > 0) taps.push_back({dx, dy, std::uint64_t(weight)});
    }
  }
  // A single tap of weight 1 leaves the image in place and keeps the sum of weights above zero for
  // the divisions that follow.
  if (taps.empty()) taps.push_back({0, 0, 1});
  return taps;
}

// Averages the pixels under the taps, colours weighted by alpha. The edge rule depends on the
// format: without alpha the border pixels repeat, with alpha everything outside counts as
// transparent.
inline Image aperture_convolved(const Image& in, const std::vector<Tap>& taps) {
  std::uint64_t total = 0;
  for (const Tap& t : taps) total += t.weight;
  Image out(in.w, in.h, in.c);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      std::uint64_t s[3] = {0, 0, 0}, sw = 0;
      for (const Tap& t : taps) {
        int sx = x + t.dx, sy = y + t.dy;
        std::uint64_t weight = 0;
        if (in.c < 4) {
          sx = std::clamp(sx, 0, in.w - 1);
          sy = std::clamp(sy, 0, in.h - 1);
          weight = 255 * t.weight;
        } else {
          // The skipped tap still counts in total but not in sw, so alpha fades toward the border
          // while the colour stays a mean of real pixels.
          if (sx < 0 || sy < 0 || sx >= in.w || sy >= in.h) continue;
          weight = std::uint64_t(in.i(sx, sy, 3)) * t.weight;
        }
        for (int k = 0; k < 3; ++k) s[k] += weight * std::uint64_t(in.i(sx, sy, k));
        sw += weight;
      }
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = sw == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (s[k] + sw / 2) / sw));
      if (in.c >= 4) {
        // The mean alpha, sw / total, rounded to nearest; the 255 on both sides cancels out. For
        // total 4 and sw 510 it is 130560 / 1020 = 128, that is 127.5 rounded up.
        const std::uint64_t alpha = std::min<std::uint64_t>(255, (sw * 255 + total * 255 / 2) / (total * 255));
        out.at(x, y, 3) = double(alpha);
        // An alpha that rounds to 0 may still have a colour sum above zero, so the colour is
        // cleared to give transparent black.
        if (alpha == 0) {
          for (int k = 0; k < 3; ++k) out.at(x, y, k) = 0;
        }
      }
    }
  }
  return out;
}

// Pads the image, shrinks it by blocks of s when the radius exceeds 6, applies the aperture,
// enlarges the result bilinearly and cuts the padding off again. Radius 0 returns the input
// untouched.
inline Image lens_blurred(const Image& in, double radius, int blades, int curvature, int rotation) {
  const double m = std::clamp(radius, 0.0, 500.0);
  if (m == 0 || in.c < 3 || in.w == 0 || in.h == 0) return in;
  // The smallest block size that brings the radius down to 6 or less: a radius of 20 gives blocks
  // of 4 and an aperture radius of 5.
  const int s = std::max(1, static_cast<int>(std::ceil(m / 6)));
  const int reach = static_cast<int>(std::ceil(m)) + 2 * s;
  // Rounded down to a multiple of s so that block borders line up with the image's own corner.
  // Radius 13 gives s = 3, reach 19 and pad 18, which still exceeds the radius.
  const int pad = reach - reach % s;
  Image padded(in.w + 2 * pad, in.h + 2 * pad, in.c);
  for (int y = 0; y < padded.h; ++y) {
    for (int x = 0; x < padded.w; ++x) {
      const int sx = x - pad, sy = y - pad;
      const bool inside = sx >= 0 && sy >= 0 && sx < in.w && sy < in.h;
      // An image with alpha gets no copied border, in keeping with the convolution, where the
      // outside adds nothing.
      if (in.c >= 4 && !inside) continue;
      for (int k = 0; k < in.c; ++k) padded.at(x, y, k) = in.ic(sx, sy, k);
    }
  }
  Image blurred;
  if (s == 1) {
    blurred = aperture_convolved(padded, aperture_taps(m, blades, curvature, rotation));
  } else {
    // Rounded up, so a last block that is cut short still gets its own reduced pixel.
    const int ws = (padded.w + s - 1) / s, hs = (padded.h + s - 1) / s;
    Image reduced(ws, hs, in.c);
    for (int by = 0; by < hs; ++by) {
      for (int bx = 0; bx < ws; ++bx) {
        // Colour is averaged by alpha through sw, alpha by the number of pixels through count. Cut
        // blocks count only the pixels they really have.
        std::uint64_t sc[3] = {0, 0, 0}, sw = 0, sa = 0, count = 0;
        for (int y = by * s; y < std::min(by * s + s, padded.h); ++y) {
          for (int x = bx * s; x < std::min(bx * s + s, padded.w); ++x) {
            const std::uint64_t w = in.c >= 4 ? std::uint64_t(padded.i(x, y, 3)) : 255;
            for (int k = 0; k < 3; ++k) sc[k] += w * std::uint64_t(padded.i(x, y, k));
            sw += w;
            if (in.c >= 4) sa += std::uint64_t(padded.i(x, y, 3));
            ++count;
          }
        }
        count = std::max<std::uint64_t>(count, 1);
        for (int k = 0; k < 3; ++k) reduced.at(bx, by, k) = sw == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (sc[k] + sw / 2) / sw));
        if (in.c >= 4) reduced.at(bx, by, 3) = double(std::min<std::uint64_t>(255, (sa + count / 2) / count));
      }
    }
    const Image convolved = aperture_convolved(reduced, aperture_taps(m / s, blades, curvature, rotation));
    blurred = Image(padded.w, padded.h, in.c);
    // Finds the two blocks around a full-size pixel and the 16.16 fraction between their centres,
    // which is (i + 0.5) / s - 0.5. For s = 4 and i = 5 that is 0.875: blocks 0 and 1 with
    // fraction 57344.
    const auto source = [&](std::int64_t i, std::int64_t size, std::int64_t& i0, std::int64_t& i1, std::int64_t& frac) {
      const std::int64_t f = ((2 * i + 1) * 65536) / (2 * s);
      // Pixels before the first block centre or past the last one take that block alone, so
      // nothing is extrapolated.
      const std::int64_t pos = f < 32768 ? 0 : std::min((std::max<std::int64_t>(size, 1) - 1) * 65536, f - 32768);
      i0 = pos / 65536;
      i1 = std::min(i0 + 1, size - 1);
      frac = pos - i0 * 65536;
    };
    for (int y = 0; y < padded.h; ++y) {
      std::int64_t y0, y1, ty;
      source(y, hs, y0, y1, ty);
      for (int x = 0; x < padded.w; ++x) {
        std::int64_t x0, x1, tx;
        source(x, ws, x0, x1, tx);
        const std::int64_t corners[4][3] = {{x0, y0, (65536 - tx) * (65536 - ty)},
                                            {x1, y0, tx * (65536 - ty)},
                                            {x0, y1, (65536 - tx) * ty},
                                            {x1, y1, tx * ty}};
        unsigned __int128 sc[3] = {0, 0, 0}, sw = 0;
        for (const auto& c : corners) {
          const std::uint64_t a = in.c >= 4 ? std::uint64_t(convolved.i(int(c[0]), int(c[1]), 3)) : 255;
          // Each corner counts by its area and its alpha, so transparent blocks do not tint the
          // enlarged colour.
          const unsigned __int128 w = static_cast<unsigned __int128>(std::uint64_t(c[2])) * a;
          for (int k = 0; k < 3; ++k) sc[k] += w * std::uint64_t(convolved.i(int(c[0]), int(c[1]), k));
          sw += w;
        }
        for (int k = 0; k < 3; ++k) {
          blurred.at(x, y, k) = sw == 0 ? 0.0 : double(std::min<unsigned __int128>(255, (sc[k] + sw / 2) / sw));
        }
        if (in.c >= 4) {
          // The area weights add up to 2^32, so the alpha is sw / 2^32. Both sides carry a further
          // factor of 255, and the added 255 << 31 is half the divisor, for rounding.
          const unsigned __int128 scale = static_cast<unsigned __int128>(255) << 32;
          const auto alpha = std::min<unsigned __int128>(255, (255 * sw + (static_cast<unsigned __int128>(255) << 31)) / scale);
          blurred.at(x, y, 3) = double(alpha);
          if (alpha == 0) {
            for (int k = 0; k < 3; ++k) blurred.at(x, y, k) = 0;
          }
        }
      }
    }
  }
  Image out(in.w, in.h, in.c);
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // Reading at an offset of pad undoes the shift made while padding, so the result lines up
      // with the input.
      for (int k = 0; k < in.c; ++k) out.at(x, y, k) = blurred.at(x + pad, y + pad, k);
    }
  }
  return out;
}

// The exact floor of the square root for non-negative v. The floating-point root can be off for
// large values, so the two loops step it down or up until r * r <= v < (r + 1) * (r + 1).
inline std::int64_t isqrt(std::int64_t v) {
  std::int64_t r = static_cast<std::int64_t>(std::sqrt(double(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

// Mixes p toward q by t of 65535, each side weighted by its alpha (255 without alpha).
inline void weighted_mix(Image& out, int x, int y, const Image& p, const Image& q, std::int64_t t) {
  const std::uint64_t ap = p.alpha() ? std::uint64_t(p.i(x, y, 3)) : 255;
  const std::uint64_t aq = q.alpha() ? std::uint64_t(q.i(x, y, 3)) : 255;
  // With t = 0 only p counts and with t = 65535 only q. Dividing by u afterwards keeps the colour
  // of a transparent side out of the mix.
  const std::uint64_t wp = std::uint64_t(65535 - t) * ap, wq = std::uint64_t(t) * aq, u = wp + wq;
  for (int k = 0; k < 3; ++k) {
    out.at(x, y, k) = u == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (u / 2 + wq * std::uint64_t(q.i(x, y, k)) + wp * std::uint64_t(p.i(x, y, k))) / u));
  }
  // u / 65535 is the linear mix of the two alphas, rounded. Mixing alpha 255 with alpha 0 at t =
  // 32768 gives 127, while the colour stays entirely that of p.
  if (out.alpha()) out.at(x, y, 3) = double(std::min<std::uint64_t>(255, (u + 32767) / 65535));
}

// Smoothstep of t / 65535, scaled to 0..65535 and rounded.
inline std::int64_t smooth_step(std::int64_t t) { return ((196605 - 2 * t) * t * t + 2147418112) / 4294836225; }

inline Image iris_blurred(const Image& in, double blur, double center_x, double center_y, int angle, double iris_width,
                          double iris_height, double focus) {
  const double m = std::clamp(blur, 0.0, 500.0);
  if (m == 0 || in.c < 3 || in.w == 0 || in.h == 0) return in;
  // The blur is made once at full strength. Curvature 100 gives the polygon no weight, so the
  // aperture is a plain circle and the blade count has no effect.
  const Image blurred = lens_blurred(in, m, 8, 100, 0);
  const double radians = std::clamp(angle, -180, 180) * 3.141592653589793 / 180;
  // Percentages run over the pixel positions 0 to w - 1, held in 16.16. For a width of 101, 50
  // percent is pixel 50 exactly.
  const std::int64_t cx = std::llround(std::clamp(center_x, 0.0, 100.0) * (std::max(in.w, 1) - 1) / 100 * 65536);
  const std::int64_t cy = std::llround(std::clamp(center_y, 0.0, 100.0) * (std::max(in.h, 1) - 1) / 100 * 65536);
  // Half of the given percentage of the width, since a is a half axis: 100 percent of 200 pixels
  // gives 100 pixels. The minimum of one pixel keeps the divisions by a and b valid.
  const std::int64_t a = std::max<std::int64_t>(65536, std::llround(std::clamp(iris_width, 1.0, 200.0) * std::max(in.w, 1) * 65536 / 200));
  const std::int64_t b = std::max<std::int64_t>(65536, std::llround(std::clamp(iris_height, 1.0, 200.0) * std::max(in.h, 1) * 65536 / 200));
  const std::int64_t cosine = std::llround(std::cos(radians) * 1048576), sine = std::llround(std::sin(radians) * 1048576);
  const std::int64_t f = std::llround(std::clamp(focus, 0.0, 100.0) * 65535 / 100);
  Image out = blurred;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const std::int64_t dx = 65536 * std::int64_t(x) - cx, dy = 65536 * std::int64_t(y) - cy;
      // Turns the offset from the centre into the ellipse's own axes and removes the 2^20 scale of
      // the sine and cosine.
      const std::int64_t u = (dx * cosine + dy * sine) / 1048576, v = (dy * cosine - dx * sine) / 1048576;
      // Divides by the half axes so that 65535 means the rim on either axis. The root of the
      // summed squares is then one distance for the whole ellipse.
      const std::int64_t nu = (std::llabs(u) * 65535 + a / 2) / a, nv = (std::llabs(v) * 65535 + b / 2) / b;
      const std::int64_t q = isqrt(nu * nu + nv * nv);
      std::int64_t p = 65535;
      // Testing this first also protects the division below: with focus 100, f is 65535 and the
      // ramp, which divides by 65535 - f, is never reached.
      if (q <= f) {
        p = 0;
      } else if (q < 65535) {
        p = smooth_step(((q - f) * 65535 + (65535 - f) / 2) / (65535 - f));
      }
      // The source is copied directly because weighted_mix would turn the stored colour of a fully
      // transparent pixel black. At p = 65535 nothing is done, as out began as the blurred image.
      if (p == 0) {
        for (int k = 0; k < in.c; ++k) out.at(x, y, k) = in.at(x, y, k);
      } else if (p < 65535) {
        weighted_mix(out, x, y, in, blurred, p);
      }
    }
  }
  return out;
}

// The tent blur of radius r (16.16) of the ladder, premultiplied, in 8.8 fixed point.
inline Image ladder_tent(const Image& in, std::int64_t r) {
  // h is the radius rounded up to whole pixels and s is the radius plus one; the weight at offset
  // j is s - |j|. Radius 1 gives 1, 2, 1 out of 4, and radius 0.5 gives 0.2, 0.6, 0.2.
  const std::int64_t h = (r + 65535) / 65536, s = r + 65536;
  const std::int64_t total = s + 2 * (h * s - 65536 * h * (h + 1) / 2);
  const bool rgba = in.c >= 4;
  const int w = in.w, ht = in.h;
  std::vector<std::array<unsigned __int128, 4>> rows(std::size_t(w) * ht);
  const auto value = [&](int x, int y) {
    const std::uint64_t a = rgba ? std::uint64_t(in.i(x, y, 3)) : 255;
    return std::array<std::uint64_t, 4>{std::uint64_t(in.i(x, y, 0)) * a, std::uint64_t(in.i(x, y, 1)) * a,
                                        std::uint64_t(in.i(x, y, 2)) * a, a};
  };
  for (int y = 0; y < ht; ++y) {
    for (int x = 0; x < w; ++x) {
      std::array<unsigned __int128, 4> sum{};
      for (std::int64_t j = -h; j <= h; ++j) {
        std::int64_t sx = x + j;
        if (sx < 0 || sx >= w) {
          // Leaving the sample out while total stays the same lets alpha fade at the border.
          // Without alpha the border pixel is repeated instead.
          if (rgba) continue;
          sx = std::clamp<std::int64_t>(sx, 0, w - 1);
        }
        const auto v = value(int(sx), y);
        const unsigned __int128 weight = std::uint64_t(s - 65536 * std::llabs(j));
        for (std::size_t k = 0; k < 4; ++k) sum[k] += weight * v[k];
      }
      // The horizontal pass keeps 8 fraction bits, so its rounding barely reaches the result. The
      // vertical pass below adds no further scale and returns values in the same 8.8 form.
      for (std::size_t k = 0; k < 4; ++k) rows[std::size_t(y) * w + x][k] = (sum[k] * 256 + std::uint64_t(total) / 2) / std::uint64_t(total);
    }
  }
  Image out(w, ht, in.c);
  for (int y = 0; y < ht; ++y) {
    for (int x = 0; x < w; ++x) {
      std::array<unsigned __int128, 4> sum{};
      for (std::int64_t j = -h; j <= h; ++j) {
        std::int64_t sy = y + j;
        if (sy < 0 || sy >= ht) {
          if (rgba) continue;
          sy = std::clamp<std::int64_t>(sy, 0, ht - 1);
        }
        const unsigned __int128 weight = std::uint64_t(s - 65536 * std::llabs(j));
        for (std::size_t k = 0; k < 4; ++k) sum[k] += weight * rows[std::size_t(sy) * w + x][k];
      }
      std::array<std::uint64_t, 4> c{};
      for (std::size_t k = 0; k < 4; ++k) c[k] = std::uint64_t((sum[k] + std::uint64_t(total) / 2) / std::uint64_t(total));
      const std::uint64_t A = c[3];
      if (rgba) {
        out.at(x, y, 3) = double(std::min<std::uint64_t>(255, (A + 128) / 256));
        // Up to 127 the 8.8 alpha rounds to 0, so the colour is cleared as well. Otherwise
        // dividing by A undoes the premultiplication, and the common factor of 256 cancels.
        for (int k = 0; k < 3; ++k) out.at(x, y, k) = A <= 127 ? 0.0 : double(std::min<std::uint64_t>(255, (c[std::size_t(k)] + A / 2) / A));
      } else {
        for (int k = 0; k < 3; ++k) out.at(x, y, k) = A == 0 ? 0.0 : double(std::min<std::uint64_t>(255, (c[std::size_t(k)] + A / 2) / A));
      }
    }
  }
  return out;
}

// Gives each pixel a target blur radius from its distance to a line through the centre, then mixes
// the two neighbouring blurs of the ladder to reach it. Radius 0, or no pixel outside the sharp
// band, returns the input as it is.
inline Image tilt_shifted(const Image& in, double blur, double center_x, double center_y, int angle, double half_width,
                          double transition) {
  if (in.c < 3 || in.w == 0 || in.h == 0) return in;
  const std::int64_t R = std::llround(std::clamp(blur, 0.0, 500.0) * 65536);
  if (R == 0) return in;
  // The radii double from one pixel and end exactly at R: a blur of 5 gives 0, 1, 2, 4 and 5. A
  // blur of one pixel or less has the single step from 0 to R.
  std::vector<std::int64_t> ladder = {0, std::min<std::int64_t>(R, 65536)};
  while (ladder.back() != R) ladder.push_back(std::min(2 * ladder.back(), R));
  const double radians = std::clamp(angle, -180, 180) * 3.141592653589793 / 180;
  const std::int64_t cx = std::llround(std::clamp(center_x, 0.0, 100.0) * (std::max(in.w, 1) - 1) / 100 * 65536);
  const std::int64_t cy = std::llround(std::clamp(center_y, 0.0, 100.0) * (std::max(in.h, 1) - 1) / 100 * 65536);
  const std::int64_t sine = std::llround(std::sin(radians) * 16777216), cosine = std::llround(std::cos(radians) * 16777216);
  // Band and transition are percentages of the shorter side, so they do not depend on whether the
  // image is upright or wide.
  const double side = std::max(std::min(in.w, in.h), 1);
  const std::int64_t F = std::llround(std::clamp(half_width, 0.0, 100.0) * side * 65536 / 100);
  const std::int64_t D = std::llround(std::clamp(transition, 0.0, 100.0) * side * 65536 / 100);
  std::vector<std::int64_t> target(std::size_t(in.w) * in.h);
  std::int64_t largest = 0;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // The signed distance from the line through the centre, scaled by 2^24. At angle 0 only y
      // matters, so the sharp band is horizontal.
      const std::int64_t e = (65536 * std::int64_t(x) - cx) * sine + (65536 * std::int64_t(y) - cy) * cosine;
      const std::int64_t d = (std::llabs(e) + (std::int64_t(1) << 23)) / (std::int64_t(1) << 24);
      std::int64_t mask = 0;
      // No transition means a hard edge, and that case also avoids dividing by D = 0. Otherwise
      // the mask rises smoothly from 0 at distance F to 65535 at F + D.
      if (d > F) mask = D < 1 ? 65535 : smooth_step(std::min<std::int64_t>(65535, (std::min(d - F, D) * 65535 + D / 2) / D));
      largest = std::max(largest, mask);
      target[std::size_t(y) * in.w + x] = (mask * R + 32767) / 65535;
    }
  }
  if (largest == 0) return in;
  // Pixels with target 0 fall in no step of the ladder, so the source placed here is what they
  // keep.
  Image out = in;
  Image previous = in;
  for (std::size_t k = 1; k < ladder.size(); ++k) {
    // Each blur is made from the input, not from the step before, so rounding does not build up
    // along the ladder.
    const Image next = ladder_tent(in, ladder[k]);
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) {
        const std::int64_t m = target[std::size_t(y) * in.w + x];
        // Open below and closed above, the intervals give each target above 0 exactly one step,
        // even when it equals a ladder radius.
        if (!(ladder[k - 1] < m && m <= ladder[k])) continue;
        const std::int64_t span = ladder[k] - ladder[k - 1];
        // The target's place between the two radii: 3 pixels between 2 and 4 gives 32768, an even
        // mix.
        const std::int64_t t = std::min<std::int64_t>(65535, ((m - ladder[k - 1]) * 65535 + span / 2) / span);
        weighted_mix(out, x, y, previous, next, t);
      }
    }
    previous = next;
  }
  // This also clears transparent pixels inside the sharp band, whose stored colour came from the
  // input. The early returns above leave such colours alone.
  if (in.c >= 4) {
    for (int y = 0; y < in.h; ++y) {
      for (int x = 0; x < in.w; ++x) {
        if (out.at(x, y, 3) == 0) {
          for (int k = 0; k < 3; ++k) out.at(x, y, k) = 0;
        }
      }
    }
  }
  return out;
}

}  // namespace kestro::ref
