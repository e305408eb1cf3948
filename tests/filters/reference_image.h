// The image type of the filter references, asymmetric fixtures, and the comparison of an
// engine result with a reference. The references (reference_*.h) are written from the
// filters' definitions in double precision and integers of their own, sharing no code with
// the engine.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/pixel_buffer.h"

namespace kestro::ref {

// Pixel values as real numbers: an integer result holds whole numbers, a result whose last
// step is a rounding may hold the unrounded value (see expect_image).
struct Image {
  int w = 0;
  int h = 0;
  int c = 4;
  std::vector<double> v;

  Image() = default;
  Image(int width, int height, int channels) : w(width), h(height), c(channels), v(std::size_t(width) * height * channels, 0.0) {}
  double& at(int x, int y, int k) { return v[(std::size_t(y) * w + x) * c + k]; }
  double at(int x, int y, int k) const { return v[(std::size_t(y) * w + x) * c + k]; }
  int i(int x, int y, int k) const { return static_cast<int>(at(x, y, k)); }
  // Edge-replicated access.
  int ic(int x, int y, int k) const { return i(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1), k); }
  bool alpha() const { return c >= 4; }
  int a(int x, int y) const { return c >= 4 ? i(x, y, 3) : 255; }
};

inline Image from_buffer(const PixelBuffer& buffer) {
  Image out(buffer.width(), buffer.height(), buffer.format().channels);
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      const std::uint8_t* p = buffer.pixel(x, y);
      for (int k = 0; k < out.c; ++k) out.at(x, y, k) = p[k];
    }
  }
  return out;
}

// Whole values only (a fixture, or a result already rounded).
inline PixelBuffer to_buffer(const Image& image) {
  const ColorModel model = image.c >= 3 ? ColorModel::rgb : ColorModel::gray;
  PixelBuffer out(image.w, image.h, {model, BitDepth::u8, static_cast<std::uint16_t>(image.c)});
  for (int y = 0; y < image.h; ++y) {
    for (int x = 0; x < image.w; ++x) {
      std::uint8_t* p = out.pixel(x, y);
      for (int k = 0; k < image.c; ++k) p[k] = static_cast<std::uint8_t>(std::clamp(std::lround(image.at(x, y, k)), 0L, 255L));
    }
  }
  return out;
}

inline int clamp255(long v) { return static_cast<int>(std::clamp(v, 0L, 255L)); }
// Round half away from zero, then clamp.
inline int round255(double v) { return clamp255(std::lround(v)); }
inline int luma(int r, int g, int b) { return (30 * r + 59 * g + 11 * b) / 100; }
inline int luma_at(const Image& image, int x, int y) {
  return luma(image.ic(x, y, 0), image.ic(x, y, 1), image.ic(x, y, 2));
}

// A deterministic image of independent pseudo-random values: no symmetry a mirrored or turned
// filter could hide behind. alpha_mode 0: opaque; 1: varied alpha with about one pixel in seven
// fully transparent; 2: like 1 with a wholly transparent band of columns on the right.
inline Image noise_image(int w, int h, std::uint32_t seed, int alpha_mode = 1, int channels = 4) {
  Image out(w, h, channels);
  std::uint32_t s = seed * 2654435761u + 12345u;
  const auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return s >> 24;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < std::min(channels, 3); ++k) out.at(x, y, k) = next();
      if (channels < 4) continue;
      const std::uint32_t a = next();
      double alpha = 255;
      if (alpha_mode >= 1) alpha = a % 7 == 0 ? 0 : 40 + a % 216;
      if (alpha_mode == 2 && x >= w - w / 4) alpha = 0;
      out.at(x, y, 3) = alpha;
    }
  }
  return out;
}

// A smooth image with an off-centre bright blob, a diagonal ramp and a hard vertical edge:
// structure that filters with a direction (lights, angles, senses of rotation) turn into
// visibly different results.
inline Image scene_image(int w, int h, int alpha_mode = 0, int channels = 4) {
  Image out(w, h, channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double bx = x - 0.3 * w, by = y - 0.35 * h;
      const double blob = 150 * std::exp(-(bx * bx + by * by) / (0.02 * w * h + 1));
      const double ramp = 80.0 * (x + 2 * y) / (w + 2 * h);
      const double edge = x > 0.7 * w ? 60 : 0;
      out.at(x, y, 0) = std::clamp(std::round(20 + blob + ramp), 0.0, 255.0);
      out.at(x, y, 1) = std::clamp(std::round(30 + 0.5 * blob + edge + (x * 5 % 17)), 0.0, 255.0);
      out.at(x, y, 2) = std::clamp(std::round(200 - ramp - 0.4 * blob + (y * 3 % 11)), 0.0, 255.0);
      if (channels >= 4) {
        double a = 255;
        if (alpha_mode >= 1) a = (x * 3 + y * 7) % 11 == 0 ? 0 : 120 + (x * 13 + y * 29) % 136;
        out.at(x, y, 3) = a;
      }
    }
  }
  return out;
}

inline Image flat_image(int w, int h, std::array<int, 4> value, int channels = 4) {
  Image out(w, h, channels);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < channels; ++k) out.at(x, y, k) = value[static_cast<std::size_t>(k)];
    }
  }
  return out;
}

// Whether an engine byte is the reference value: equal to it when the reference is a whole
// number, else one of the two whole numbers around a value within 1e-6 of a rounding tie (the
// engine's additions may land on either side of it), else its rounding half up.
inline bool matches(int actual, double expected) {
  const double lo = std::floor(expected + 0.5 - 1e-6);
  const double hi = std::floor(expected + 0.5 + 1e-6);
  const auto fit = [](double v) { return std::clamp(v, 0.0, 255.0); };
  return actual == fit(lo) || actual == fit(hi);
}

// Compares every byte; reports how many differ and the first few.
inline void expect_image(const PixelBuffer& actual, const Image& expected, const std::string& what = "") {
  ASSERT_EQ(actual.width(), expected.w) << what;
  ASSERT_EQ(actual.height(), expected.h) << what;
  ASSERT_EQ(int{actual.format().channels}, expected.c) << what;
  int wrong = 0;
  std::ostringstream first;
  for (int y = 0; y < expected.h; ++y) {
    for (int x = 0; x < expected.w; ++x) {
      const std::uint8_t* p = actual.pixel(x, y);
      for (int k = 0; k < expected.c; ++k) {
        if (matches(p[k], expected.at(x, y, k))) continue;
        if (++wrong <= 6) first << " (" << x << "," << y << ")[" << k << "]=" << int{p[k]} << " expected " << expected.at(x, y, k);
      }
    }
  }
  EXPECT_EQ(wrong, 0) << what << ":" << first.str();
}

}  // namespace kestro::ref
