// Vector-mask coverage and the mask raster stored on a layer: empty and inverted paths,
// feathering with the surroundings outside the canvas, shapes beyond the canvas.
#include "vector/vector_mask_raster.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "vector/path_builders.h"

namespace kestro {
namespace {

const Rect kMaskCanvas{0, 0, 40, 30};

Layer masked(const VectorPath& path, bool invert = false, double feather = 0.0) {
  Layer layer(1, "masked", PixelBuffer(40, 30, PixelFormat::rgba8()));
  LayerVectorMask mask;
  mask.path = path;
  mask.invert = invert;
  mask.feather = feather;
  layer.set_vector_mask(mask);
  return layer;
}

int mask_at(const LayerVectorMask& mask, int x, int y) {
  if (mask.raster.empty() || !mask.raster_bounds.contains(x, y)) return 0;
  return *mask.raster.pixel(x - mask.raster_bounds.x, y - mask.raster_bounds.y);
}

TEST(VectorMaskRaster, EmptyPathCoversEverythingOrNothingInverted) {
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    Layer layer = masked(VectorPath{}, invert);
    update_vector_mask_raster(layer, kMaskCanvas);
    const LayerVectorMask& mask = *layer.vector_mask();
    EXPECT_EQ(mask.raster_bounds, kMaskCanvas);
    for (const std::uint8_t b : kestro::test::stored_bytes(mask.raster)) ASSERT_EQ(b, invert ? 0 : 255);
  }
}

TEST(VectorMaskRaster, InvertedSquareSpansTheCanvas) {
  Layer layer = masked(test::path_of({test::rectangle(10, 10, 20, 20)}), true);
  update_vector_mask_raster(layer, kMaskCanvas);
  const LayerVectorMask& mask = *layer.vector_mask();
  EXPECT_EQ(mask.raster_bounds, kMaskCanvas);
  EXPECT_EQ(mask_at(mask, 15, 15), 0);
  EXPECT_EQ(mask_at(mask, 5, 5), 255);
  EXPECT_EQ(mask_at(mask, 39, 29), 255);
}

TEST(VectorMaskRaster, SmallFeatherIsIgnored) {
  Layer layer = masked(test::path_of({test::rectangle(10, 10, 20, 20)}), false, 0.05);
  update_vector_mask_raster(layer, kMaskCanvas);
  EXPECT_EQ(layer.vector_mask()->raster_bounds, (Rect{10, 10, 10, 10}));
}

// A feather of 10 (box radii 9, 9, 10) spreads the edge up to 28 pixels. A shape crossing
// the canvas's left side is blurred with its part beyond the canvas, so the canvas shows
// what a wider canvas shows there.
TEST(VectorMaskRaster, FeatherSeesTheShapeBeyondTheCanvas) {
  const VectorPath path = test::path_of({test::rectangle(-10, 5, 8, 25)});
  Layer layer = masked(path, false, 10.0);
  update_vector_mask_raster(layer, kMaskCanvas);
  Layer wide = masked(path, false, 10.0);
  update_vector_mask_raster(wide, Rect{-40, -30, 120, 90});
  const LayerVectorMask& mask = *layer.vector_mask();
  EXPECT_EQ(mask.raster_bounds, (Rect{0, 0, 36, 30}));  // the right edge spreads to 8 + 28
  for (int y = 0; y < kMaskCanvas.height; ++y) {
    for (int x = 0; x < kMaskCanvas.width; ++x) {
      ASSERT_EQ(mask_at(mask, x, y), mask_at(*wide.vector_mask(), x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(mask_at(mask, 0, 15), mask_at(mask, 20, 15));
  EXPECT_GT(mask_at(mask, 20, 15), 0);
}

TEST(VectorMaskRaster, ShapeBeyondTheFeatherReachStoresNothing) {
  for (const double feather : {0.0, 10.0}) {
    SCOPED_TRACE(feather);
    Layer layer = masked(test::path_of({test::rectangle(100, 100, 110, 110)}), false, feather);
    update_vector_mask_raster(layer, kMaskCanvas);
    EXPECT_TRUE(layer.vector_mask()->raster_bounds.empty());
    EXPECT_TRUE(layer.vector_mask()->raster.empty());
  }
}

TEST(VectorMaskRaster, LayerWithoutMaskIsLeftAlone) {
  Layer layer(1, "plain", PixelBuffer(4, 4, PixelFormat::rgba8()));
  update_vector_mask_raster(layer, kMaskCanvas);
  EXPECT_FALSE(layer.vector_mask());
}

}  // namespace
}  // namespace kestro
