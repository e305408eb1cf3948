// Documents for the geometry tests: layers, masks and channels whose every byte tells where
// it came from, and a comparison of everything a geometry edit moves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/document.h"
#include "support/pixel_bytes.h"
#include "model/layer.h"
#include "model/layer_mask.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro::test {

// Byte c of pixel (x, y): distinct for neighbouring pixels and channels, never constant
// along a row or a column.
inline std::uint8_t pattern_byte(int x, int y, int c, int seed) {
  return std::uint8_t((x * 37 + y * 101 + c * 59 + seed * 17 + (x * y) % 7) & 0xff);
}

inline PixelBuffer patterned_pixels(int width, int height, PixelFormat format, int seed = 0) {
  PixelBuffer pixels(width, height, format);
  const int pixel = int(bytes_per_pixel(format));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      for (int c = 0; c < pixel; ++c) p[c] = pattern_byte(x, y, c, seed);
    }
  }
  return pixels;
}

// A pixel layer over `bounds` with patterned pixels (opaque where the format has alpha).
inline Layer patterned_layer(std::uint64_t id, Rect bounds,
                             PixelFormat format = PixelFormat::rgba8(), std::string name = "") {
  PixelBuffer pixels = patterned_pixels(bounds.width, bounds.height, format, int(id));
  if (format == PixelFormat::rgba8()) {
    for (std::size_t i = 3; i < pixels.byte_size(); i += 4) pixels.data()[i] = 255;
  }
  Layer layer(id, name.empty() ? "L" + std::to_string(id) : std::move(name), std::move(pixels));
  layer.set_bounds(bounds);
  return layer;
}

inline LayerMask patterned_mask(Rect bounds, std::uint8_t default_color = 0, int seed = 3) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = patterned_pixels(bounds.width, bounds.height, PixelFormat::gray8(), seed);
  mask.default_color = default_color;
  return mask;
}

inline void expect_same_mask(const std::optional<LayerMask>& a, const std::optional<LayerMask>& b,
                             const std::string& where) {
  ASSERT_EQ(a.has_value(), b.has_value()) << where;
  if (!a) return;
  EXPECT_EQ(a->bounds, b->bounds) << where << " mask bounds";
  EXPECT_EQ(kestro::test::stored_bytes(a->pixels), kestro::test::stored_bytes(b->pixels)) << where << " mask pixels";
  EXPECT_EQ(a->default_color, b->default_color) << where;
}

// Bounds, pixel format and bytes, and raster masks of two layer trees, layer by layer.
inline void expect_same_layers(const std::vector<Layer>& a, const std::vector<Layer>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string where = a[i].name();
    EXPECT_EQ(a[i].bounds(), b[i].bounds()) << where;
    EXPECT_EQ(a[i].pixels().format(), b[i].pixels().format()) << where;
    EXPECT_EQ(a[i].pixels().width(), b[i].pixels().width()) << where;
    EXPECT_EQ(kestro::test::stored_bytes(a[i].pixels()), kestro::test::stored_bytes(b[i].pixels())) << where << " pixels";
    expect_same_mask(a[i].mask(), b[i].mask(), where);
    expect_same_layers(a[i].children(), b[i].children());
  }
}

// The canvas, every layer and every channel of two documents.
inline void expect_same_document(const Document& a, const Document& b) {
  EXPECT_EQ(a.width(), b.width());
  EXPECT_EQ(a.height(), b.height());
  expect_same_layers(a.layers(), b.layers());
  ASSERT_EQ(a.channels().size(), b.channels().size());
  for (std::size_t i = 0; i < a.channels().size(); ++i) {
    EXPECT_EQ(kestro::test::stored_bytes(a.channels()[i].pixels()), kestro::test::stored_bytes(b.channels()[i].pixels()))
        << a.channels()[i].name();
  }
}

}  // namespace kestro::test
