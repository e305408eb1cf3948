// Tests of the document-wide image resize.
#include "tools/image_resize.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "support/geometry_fixtures.h"
#include "tools/resample.h"

namespace kestro {
namespace {

using test::patterned_layer;
using test::patterned_mask;
using test::patterned_pixels;

TEST(ResizeImageAndLayers, ScalesBoundsMasksFeathersAndChannels) {
  Document document(100, 100, PixelFormat::rgba8());
  Layer layer = patterned_layer(1, {10, 10, 30, 30});
  LayerMask mask = patterned_mask({10, 10, 30, 30});
  mask.feather = 4;
  layer.set_mask(mask);
  document.add_layer(layer);
  document.add_layer(patterned_layer(2, {1, 1, 1, 1}));
  document.add_layer(Layer(3, "empty", PixelBuffer(0, 0, PixelFormat::rgba8())));
  Layer group(4, "group", LayerKind::group);
  group.add_child(patterned_layer(5, {0, 0, 100, 100}));
  group.set_mask(patterned_mask({0, 0, 100, 100}));
  document.add_layer(group);
  Layer adjustment(6, "adjustment", LayerKind::adjustment);
  document.add_layer(adjustment);
  const PixelBuffer alpha = patterned_pixels(100, 100, PixelFormat::gray8());
  document.add_channel(DocumentChannel(1, "alpha", DocumentChannelKind::alpha, alpha));

  resize_image_and_layers(document, 50, 200);

  EXPECT_EQ(document.width(), 50);
  EXPECT_EQ(document.height(), 200);
  const Layer& scaled = *document.find_layer(1);
  EXPECT_EQ(scaled.bounds(), (Rect{5, 20, 15, 60}));
  EXPECT_EQ(kestro::test::stored_bytes(scaled.pixels()),
            kestro::test::stored_bytes(scale_pixels_resampled(layer.pixels(), 15, 60)));
  EXPECT_EQ(scaled.mask()->bounds, (Rect{5, 20, 15, 60}));
  EXPECT_DOUBLE_EQ(scaled.mask()->feather, 5.0);  // 4 x (0.5 + 2) / 2
  // A layer shrinking below a pixel keeps one (x: 0.5 and 1 both round to 1).
  EXPECT_EQ(document.find_layer(2)->bounds(), (Rect{1, 2, 1, 2}));
  EXPECT_EQ(document.find_layer(3)->bounds(), (Rect{}));
  EXPECT_TRUE(document.find_layer(3)->pixels().empty());
  // The group's own mask is resampled with its children.
  EXPECT_EQ(document.find_layer(4)->mask()->bounds, (Rect{0, 0, 50, 200}));
  EXPECT_EQ(kestro::test::stored_bytes(document.find_layer(4)->mask()->pixels),
            kestro::test::stored_bytes(scale_pixels_resampled(group.mask()->pixels, 50, 200)));
  EXPECT_EQ(document.find_layer(6)->bounds(), (Rect{}));
  EXPECT_EQ(kestro::test::stored_bytes(document.channels()[0].pixels()),
            kestro::test::stored_bytes(scale_pixels_resampled(alpha, 50, 200)));
}

// Edges round half up on both sides of the origin, so that a rectangle moved by an even number
// of pixels lands, halved, moved by half of it: x = -13 and 5107 (5120 apart) halve to -6.5 and
// 2553.5, which go to -6 and 2554 (half away from zero gave -7, 2561 apart).
TEST(ResizeImageAndLayers, EdgesRoundHalfUpOnBothSidesOfTheOrigin) {
  EXPECT_EQ(resized_rect({-13, -15, 512, 512}, 512, 512, 256, 256), (Rect{-6, -7, 256, 256}));
  EXPECT_EQ(resized_rect({5107, 5105, 512, 512}, 512, 512, 256, 256), (Rect{2554, 2553, 256, 256}));
}

TEST(ResizeImageAndLayers, SizesBelowOneDoNothingAndAnEmptyCanvasGrowsTopLeft) {
  Document document(10, 10, PixelFormat::rgba8());
  document.add_layer(patterned_layer(1, {2, 2, 4, 4}));
  resize_image_and_layers(document, 0, 20);
  EXPECT_EQ(document.width(), 10);
  EXPECT_EQ(document.find_layer(1)->bounds(), (Rect{2, 2, 4, 4}));

  Document empty(0, 0, PixelFormat::rgba8());
  empty.add_layer(patterned_layer(1, {2, 2, 4, 4}));
  resize_image_and_layers(empty, 30, 20);
  EXPECT_EQ(empty.width(), 30);
  EXPECT_EQ(empty.height(), 20);
  EXPECT_EQ(empty.find_layer(1)->bounds(), (Rect{2, 2, 4, 4}));
}

}  // namespace
}  // namespace kestro
