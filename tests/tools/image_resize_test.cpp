// Tests of the document-wide image resize.
#include "tools/image_resize.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "model/document_channel.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"
#include "tools/resample.h"
#include "vector/path_builders.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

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

// A vector mask's feather (a shape's outline's too, a group's own mask's too) scales as a raster
// mask's, by the mean of the two sides' factors, and the rasters are drawn with the scaled feather.
TEST(ResizeImageAndLayers, ScalesVectorFeathersAsRasterMasksFeathers) {
  const struct {
    int width, height;  // the canvas, then resized to
    int to_width, to_height;
    double feather;
    double scaled;  // worked out
  } cases[] = {
      {100, 100, 50, 200, 4.0, 5.0},   // 4 x (0.5 + 2) / 2
      {200, 200, 1, 1, 1000.0, 5.0},   // 1000 x (1 / 200 + 1 / 200) / 2
      {80, 40, 120, 60, 10.0, 15.0},   // 10 x (1.5 + 1.5) / 2
      {100, 100, 300, 100, 0.0, 0.0},  // no feather stays none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.to_width << "x" << c.to_height
                                    << ", feather " << c.feather);
    Document document(c.width, c.height, PixelFormat::rgba8());
    VectorShapeContent shape;
    shape.path = test::path_of({test::rectangle(c.width * 0.25, c.height * 0.25, c.width * 0.75, c.height * 0.5)});
    shape.feather = c.feather;
    Layer shape_layer(1, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
    shape_layer.set_vector_shape(shape);
    document.add_layer(shape_layer);
    LayerVectorMask mask;
    mask.path = test::path_of({test::rectangle(c.width * 0.1, c.height * 0.5, c.width * 0.9, c.height * 0.8)});
    mask.feather = c.feather;
    Layer masked = patterned_layer(2, {0, 0, c.width, c.height});
    masked.set_vector_mask(mask);
    document.add_layer(masked);
    Layer group(3, "group", LayerKind::group);
    group.add_child(patterned_layer(4, {0, 0, c.width, c.height}));
    group.set_vector_mask(mask);
    document.add_layer(group);

    resize_image_and_layers(document, c.to_width, c.to_height);

    const Rect canvas{0, 0, c.to_width, c.to_height};
    const Layer& drawn_shape = *document.find_layer(1);
    EXPECT_DOUBLE_EQ(drawn_shape.vector_shape()->feather, c.scaled);
    EXPECT_DOUBLE_EQ(document.find_layer(2)->vector_mask()->feather, c.scaled);
    EXPECT_DOUBLE_EQ(document.find_layer(3)->vector_mask()->feather, c.scaled);
    // Drawn with that feather: the same as the resized paths drawn afresh with it.
    Layer fresh = drawn_shape;
    VectorShapeContent refeathered = *fresh.vector_shape();
    refeathered.feather = c.scaled;
    fresh.set_vector_shape(refeathered);
    update_vector_shape_raster(fresh, canvas, nullptr);
    EXPECT_EQ(fresh.bounds(), drawn_shape.bounds());
    EXPECT_EQ(kestro::test::stored_bytes(fresh.pixels()), kestro::test::stored_bytes(drawn_shape.pixels()));
    for (const std::uint64_t id : {2u, 3u}) {
      Layer again = *document.find_layer(id);
      LayerVectorMask remasked = *again.vector_mask();
      remasked.feather = c.scaled;
      remasked.raster = {};
      again.set_vector_mask(remasked);
      update_vector_mask_raster(again, canvas);
      const PathRaster& want = again.vector_mask()->raster;
      const PathRaster& got = document.find_layer(id)->vector_mask()->raster;
      EXPECT_EQ(got.bounds, want.bounds);
      EXPECT_EQ(kestro::test::stored_bytes(got.pixels), kestro::test::stored_bytes(want.pixels));
    }
  }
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
