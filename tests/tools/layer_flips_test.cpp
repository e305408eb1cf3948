// Tests of the layer flips.
#include "tools/layer_flips.h"

#include <gtest/gtest.h>

#include "support/geometry_fixtures.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;

// Checks that a flip mirrors a layer's pixels and mask about the centre of the layer's bounds, and
// that it returns those bounds, or an empty rect when nothing was flipped. Each test keeps an
// unflipped copy of the layer or document and compares the flipped one with it, either pixel by
// pixel or as a whole.
TEST(LayerFlips, MirrorPixelsAndTheMaskAboutTheLayersCentre) {
  Document document(40, 20, PixelFormat::rgba8());
  Layer layer = patterned_layer(1, {10, 0, 5, 10});
  layer.set_mask(patterned_mask({12, 0, 4, 10}));
  layer.metadata()["kestro.text"] = "t";
  document.add_layer(layer);

  EXPECT_EQ(flip_layer_horizontal(document, 1), (Rect{10, 0, 5, 10}));

  const Layer& flipped = *document.find_layer(1);
  for (int x = 0; x < 5; ++x) {  // a b c d e becomes e d c b a
    EXPECT_EQ(flipped.pixels().pixel(x, 3)[0], layer.pixels().pixel(4 - x, 3)[0]);
  }
  EXPECT_EQ(flipped.mask()->bounds, (Rect{9, 0, 4, 10}));  // 2 x 10 + 5 - 12 - 4
  EXPECT_EQ(flipped.mask()->pixels.pixel(0, 2)[0], layer.mask()->pixels.pixel(3, 2)[0]);
  // No stored transform: the bounds' origin composed with the mirror about x = 12.5.
  EXPECT_EQ(flipped.metadata().at("kestro.text.transform"), "-1 0 0 1 15 0");

  EXPECT_EQ(flip_layer_vertical(document, 1), (Rect{10, 0, 5, 10}));
  // Both flips have now been applied, so the pixel at (1, 0) comes from (4 - 1, 9 - 0) = (3, 9) of
  // the original.
  EXPECT_EQ(document.find_layer(1)->pixels().pixel(1, 0)[2], layer.pixels().pixel(3, 9)[2]);
  EXPECT_EQ(document.find_layer(1)->mask()->bounds, (Rect{9, 0, 4, 10}));
}

// The mask reaches outside the layer, so its position must survive as well: horizontally x goes
// from 1 to 2 x 3 + 6 - 1 - 9 = 2 and back to 1.
TEST(LayerFlips, FlippingTwiceRestoresEveryByte) {
  Document document(40, 20, PixelFormat::rgba8());
  Layer layer = patterned_layer(1, {3, 2, 6, 7}, PixelFormat::rgb8());
  layer.set_mask(patterned_mask({1, 4, 9, 2}));
  document.add_layer(layer);
  const Document before = document;
  for (const auto flip : {flip_layer_horizontal, flip_layer_vertical}) {
    flip(document, 1);
    flip(document, 1);
    test::expect_same_document(document, before);
  }
}

TEST(LayerFlips, LayersThatAreNotEditableAreLeftAlone) {
  Document document(10, 10, PixelFormat::rgba8());
  document.add_layer(Layer(1, "group", LayerKind::group));
  document.add_layer(patterned_layer(2, {0, 0, 4, 4}, PixelFormat::rgb16()));
  const Document before = document;
  // A group, a layer with 16-bit pixels, and an id that no layer has.
  for (const std::uint64_t id : {1, 2, 3}) {
    EXPECT_EQ(flip_layer_horizontal(document, id), (Rect{}));
    EXPECT_EQ(flip_layer_vertical(document, id), (Rect{}));
  }
  test::expect_same_document(document, before);
}

}  // namespace
}  // namespace kestro
