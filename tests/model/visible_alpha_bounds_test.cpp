// Tests of the bounds of visible pixels, directly and through the layer cache.
#include "model/visible_alpha_bounds.h"

#include <gtest/gtest.h>

#include <utility>

#include "model/layer_builders.h"

namespace kestro {
namespace {

// Checks how the bounds of visible pixels are found for a bare buffer, for a layer, and for a
// layer with another buffer. This builder sets alpha to 1 at the listed pixels and leaves the rest
// transparent, so even the faintest alpha has to count as visible.
PixelBuffer rgba_with_alpha(int width, int height,
                            std::initializer_list<std::pair<int, int>> visible) {
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  for (const auto& [x, y] : visible) buffer.pixel(x, y)[3] = 1;
  return buffer;
}

TEST(VisibleAlphaBounds, ScansAlphaOfEightBitBuffers) {
  // For the spread pixels x runs from 1 to 4 and y from 0 to 2, giving width 4 and height 3.
  // Eight-bit formats without alpha count as wholly visible, while the 16-bit buffer yields no
  // bounds.
  const struct {
    const char* name;
    PixelBuffer pixels;
    std::optional<Rect> bounds;
  } cases[] = {
      {"one visible pixel", rgba_with_alpha(4, 4, {{2, 1}}), Rect{2, 1, 1, 1}},
      {"spread pixels", rgba_with_alpha(5, 4, {{3, 0}, {1, 2}, {4, 2}}), Rect{1, 0, 4, 3}},
      {"all transparent", rgba_with_alpha(4, 4, {}), std::nullopt},
      {"no alpha channel", PixelBuffer(3, 2, PixelFormat::rgb8()), Rect{0, 0, 3, 2}},
      {"gray", PixelBuffer(3, 2, PixelFormat::gray8()), Rect{0, 0, 3, 2}},
      {"16-bit", PixelBuffer(3, 2, PixelFormat{ColorModel::rgb, BitDepth::u16, 4}), std::nullopt},
      {"empty", PixelBuffer(0, 3, PixelFormat::rgba8()), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(visible_alpha_local_bounds(c.pixels), c.bounds);
  }

}

TEST(VisibleAlphaBounds, LayerResultsFollowThePixelRevision) {
  Layer layer(1, "L", rgba_with_alpha(4, 4, {{2, 1}}));
  EXPECT_EQ(visible_alpha_local_bounds(layer), (Rect{2, 1, 1, 1}));
  // Only the rectangle's origin is used: 2 + 10 = 12 and 1 - 5 = -4. Its zero size does not clip
  // the result.
  EXPECT_EQ(layer_visible_alpha_bounds(layer, Rect{10, -5, 0, 0}), (Rect{12, -4, 1, 1}));
  layer.pixels().pixel(0, 3)[3] = 9;  // a new pixel revision
  // The cached result must not be reused: pixels (2, 1) and (0, 3) together span x 0 to 2 and y 1
  // to 3.
  EXPECT_EQ(visible_alpha_local_bounds(layer), (Rect{0, 1, 3, 3}));

  // Another buffer is scanned directly, never through the layer's cache entry.
  const PixelBuffer other = rgba_with_alpha(4, 4, {{3, 3}});
  EXPECT_EQ(layer_visible_alpha_bounds(layer, other, Rect{1, 1, 0, 0}), (Rect{4, 4, 1, 1}));
  EXPECT_EQ(layer_visible_alpha_bounds(layer, layer.pixels(), Rect{}), (Rect{0, 1, 3, 3}));
  EXPECT_EQ(layer_visible_alpha_bounds(rgba_with_alpha(2, 2, {}), Rect{}), std::nullopt);
}

}  // namespace
}  // namespace kestro
