// An independent model of how the raster tools lay paint onto a pixel: straight-alpha over
// compositing (or a linear mix without alpha) at a strength, worked in double precision.
// The value tests of the brushes, fills, shapes and gradients paint the same strengths into
// a copy of the layer with it and compare every byte with the tool's output.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/rgb_color.h"

namespace kestro::test {

// A byte result: halves away from zero, clamped to 0..255.
inline int reference_byte(double v) { return std::clamp(int(std::lround(v)), 0, 255); }

// The smootherstep 6t^5 - 15t^4 + 10t^3 written out term by term.
inline double reference_smootherstep(double t) {
  return 6.0 * std::pow(t, 5) - 15.0 * std::pow(t, 4) + 10.0 * std::pow(t, 3);
}

// One RGBA pixel painted with `color` at coverage c (the colour alpha is the strength).
inline void reference_paint(std::uint8_t* px, EditColor color, double c) {
  c = std::clamp(c, 0.0, 1.0);
  if (c <= 0.0) return;
  const double s = c * std::max<int>(color.a, 1) / 255.0;
  const int col[3] = {color.r, color.g, color.b};
  if (px[3] == 0) {
    for (int i = 0; i < 3; ++i) px[i] = std::uint8_t(col[i]);
    px[3] = std::uint8_t(std::max(reference_byte(s * 255.0), 1));
    return;
  }
  const double d = px[3] / 255.0;
  const double o = d * (1.0 - s) + s;
  for (int i = 0; i < 3; ++i) px[i] = std::uint8_t(reference_byte((col[i] * s + px[i] * d * (1.0 - s)) / o));
  px[3] = std::uint8_t(reference_byte(o * 255.0));
}

// One RGBA pixel erased at coverage c: alpha scaled by 1 - strength, colour kept.
inline void reference_erase(std::uint8_t* px, EditColor color, double c) {
  c = std::clamp(c, 0.0, 1.0);
  if (c <= 0.0) return;
  const double s = c * std::max<int>(color.a, 1) / 255.0;
  px[3] = std::uint8_t(reference_byte((1.0 - s) * px[3]));
}

// A w x h RGBA image whose pixels all differ and whose alpha runs from 60 to 255, so that
// every channel of the compositing takes part.
inline std::vector<std::uint8_t> reference_busy_rgba(int w, int h) {
  std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &out[(std::size_t(y) * w + x) * 4];
      p[0] = std::uint8_t((x * 7 + y * 3) % 256);
      p[1] = std::uint8_t((x * 2 + y * 11 + 40) % 256);
      p[2] = std::uint8_t((250 - x * 5 + y) % 256);
      p[3] = std::uint8_t(60 + (x * 13 + y * 17) % 196);
    }
  }
  return out;
}

}  // namespace kestro::test
