// References of the fixed-setting starters where they differ from the catalogued filters:
// single-precision tone helpers, the four-level posterize, the fixed vignette, and the
// neighbourhood and distortion starters with their constants.
#pragma once

#include <cmath>

#include "filters/reference_image.h"
#include "filters/reference_spatial.h"
#include "filters/reference_tone.h"

namespace kestro::ref {

// Walks the samples in storage order and takes i % in.c as the channel, so a fourth channel keeps
// its copied value. With factor 1.5 and pivot 128, 200 becomes 72 * 1.5 + 128 = 236. The fraction
// is cut off before clamping, so a float result just under a whole number lands one level lower
// than in contrasted(), which computes in double.
inline Image contrasted_float(const Image& in, float factor, int pivot) {
  Image out = in;
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    if (int(i % std::size_t(in.c)) >= std::min(in.c, 3)) continue;
    const float v = (static_cast<float>(in.v[i]) - static_cast<float>(pivot)) * factor + static_cast<float>(pivot);
    out.v[i] = clamp255(static_cast<long>(std::trunc(v)));
  }
  return out;
}

inline Image saturated_float(const Image& in, float factor) {
  return per_pixel(in, [=](int r, int g, int b, int k) {
    const float y = static_cast<float>(luma(r, g, b));
    const float v = (static_cast<float>(std::array{r, g, b}[std::size_t(k)]) - y) * factor + y;
    return clamp255(static_cast<long>(std::trunc(v)));
  });
}

// Integer division picks one of four equal bands and 85 spreads them over 0, 85, 170 and 255. This
// is not posterized() with four levels, which rounds to the nearest level: 50 gives 0 here and 85
// there.
inline Image posterized_fixed(const Image& in) {
  Image out = in;
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    if (int(i % std::size_t(in.c)) < std::min(in.c, 3)) out.v[i] = (static_cast<int>(in.v[i]) / 64) * 85;
  }
  return out;
}

// Unlike inverted(), which reads three colour channels through per_pixel, this also takes images
// of one or two channels and inverts all of them.
inline Image inverted_any(const Image& in) {
  Image out = in;
  for (std::size_t i = 0; i < in.v.size(); ++i) {
    if (int(i % std::size_t(in.c)) < std::min(in.c, 3)) out.v[i] = 255 - in.v[i];
  }
  return out;
}

// Darkening to 45 % at the corners, in single precision.
inline Image vignetted_fixed(const Image& in) {
  const float cx = static_cast<float>(in.w - 1) * 0.5f, cy = static_cast<float>(in.h - 1) * 0.5f;
  const float reach = std::sqrt(cx * cx + cy * cy);
  Image out = in;
  // A single pixel is its own centre and corner, so the reach is 0 and the division below would be
  // 0 / 0.
  if (reach <= 0) return out;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      const float g = std::sqrt(dx * dx + dy * dy) / reach;
      // The square of the relative distance sets the loss: halfway to the corner the factor is 1 -
      // 0.55 * 0.25 = 0.8625, at the corner 0.45.
      const float f = std::min(1.0f, g * g) * -0.55f + 1.0f;
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = clamp255(std::lroundf(static_cast<float>(in.at(x, y, k)) * f));
    }
  }
  return out;
}

inline Image unsharp_fixed(const Image& in) {
  const Image blurred = [&] {
    Image b = window_mean(in, 2, true);
    // The blur is brought to whole levels first, so the threshold below compares integers.
    for (double& v : b.v) v = round255(v);
    return b;
  }();
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int o = in.i(x, y, k), d = o - blurred.i(x, y, k);
        // Differences under 8 leave the sample as it is. The halving truncates toward zero: o =
        // 100 with d = -9 adds -27 / 2 = -13 and gives 87.
        out.at(x, y, k) = std::abs(d) >= 8 ? clamp255(o + (3 * d) / 2) : o;
      }
    }
  }
  return out;
}

inline Image row_smeared(const Image& in) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      Accum accum;
      // Columns past an edge repeat the edge pixel, so there are 25 taps everywhere; at x = 0
      // column 0 is added 13 times.
      for (int i = -12; i <= 12; ++i) accum.add(in, std::clamp(x + i, 0, in.w - 1), y, 1);
      accum.write(out, x, y);
    }
  }
  return out;
}

inline Image embossed_fixed(const Image& in) {
  // The two steps are neighbouring doubles, not the same number, so merging them can change the
  // last bit of a sample position.
  const double d1 = 1.414213562373095, d2 = 1.4142135623730951;
  const double W = std::max(in.w, 1) - 1, H = std::max(in.h, 1) - 1;
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double a = luma_bilinear(in, std::min(x + d1, W), std::min(y + d2, H));
      const double b = luma_bilinear(in, std::clamp(x - d1, 0.0, W), std::clamp(y - d2, 0.0, H));
      // Equal samples give the mid grey 128; 150 against 100 gives 178.
      const double v = round255((a - b) * 100 / 100 + 128);
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = v;
    }
  }
  return out;
}

inline Image glowing_fixed(const Image& in) {
  const Image edges = edges_detected(in, 100);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const int e = edges.i(x, y, 0);
      // Edge strength is doubled and capped, so 127 gives 254 and anything from 128 up gives 255.
      const int g = e >= 128 ? 255 : 2 * e;
      // The source colour scales the edge between 0.35 and 1: a black channel on a full edge still
      // gets 89, while a place without an edge turns black.
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = round255((in.at(x, y, k) * 0.65 / 255 + 0.35) * g);
    }
  }
  return out;
}

inline Image twirled_fixed(const Image& in) {
  const double cx = (in.w - 1) * 0.5, cy = (in.h - 1) * 0.5;
  const double reach = std::max(1.0, std::min(in.w, in.h) * 0.5);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d > reach) continue;
      const double t = 1 - d / reach;
      // Each target pixel looks up its source at a turned angle. The turn falls with the square of
      // t, from the full kPi at the centre to a quarter of it at half the reach and none at the
      // rim, where it meets the untouched pixels.
      const double f = std::atan2(y - cy, x - cx) + t * -kPi * t;
      // Rounding can step outside the image: with a width of 4, cx = 1.5 and d = 2 give 3.5, which
      // rounds to column 4 and is held at 3.
      const int sx = std::clamp(static_cast<int>(std::lround(cx + d * std::cos(f))), 0, in.w - 1);
      const int sy = std::clamp(static_cast<int>(std::lround(cy + d * std::sin(f))), 0, in.h - 1);
      for (int k = 0; k < in.c; ++k) out.at(x, y, k) = in.at(sx, sy, k);
    }
  }
  return out;
}

inline Image waved_fixed(const Image& in) {
  const double k = 0.1308996938995747;
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      Accum accum;
      // The row sets the sideways shift, up to 12 pixels, and the column sets the vertical one, up
      // to 6. Pixel (0, 0) samples at (0, 6).
      accum.sample(in, x + 12 * std::sin(y * k), y + std::sin(x * k + 1.5707963267948966) * 12 * 0.5);
      accum.write(out, x, y);
    }
  }
  return out;
}

inline Image pinched_fixed(const Image& in) {
  const double cx = (in.w - 1) * 0.5, cy = (in.h - 1) * 0.5;
  const double reach = std::max(1.0, std::min(in.w, in.h) * 0.5);
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // The centre is skipped because the offsets are divided by d below.
      if (d <= 0.0001 || d > reach) continue;
      // The sample distance s never exceeds d: with reach 100 and d = 50 the factor is 1 - 0.2625
      // * 0.25 = 0.934375, so s is about 46.72. At the rim the factor is 1, which joins the
      // unchanged surroundings.
      const double s = std::clamp((std::pow(1 - d / reach, 2) * -0.35 * 0.75 + 1) * d, 0.0, reach);
      Accum accum;
      accum.sample(in, cx + (x - cx) * s / d, cy + (y - cy) * s / d);
      accum.write(out, x, y);
    }
  }
  return out;
}

}  // namespace kestro::ref
