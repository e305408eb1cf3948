// Tests of mask sampling: vector and raster masks, defaults, density, disabling, feathering,
// and coverage planes through the masks.
#include "model/layer_mask_sampling.h"

#include <gtest/gtest.h>

#include <functional>

#include "model/layer_builders.h"
#include "model/layer_vector_mask.h"

namespace kestro {
namespace {

// Checks the alpha that a layer's raster and vector masks give at a document position, and the
// coverage planes built from it. Each mask yields a value from 0 to 1, which its density pulls
// towards 1, and the two values are multiplied. The tests place small uniform masks on a layer and
// sample inside, outside and at the edges. One test changes mask pixels between two samples,
// because a feathered result must not outlive the pixels it came from.
LayerMask raster_mask(Rect bounds, std::uint8_t value, std::uint8_t default_color,
                      std::uint8_t density = 255) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  mask.pixels.clear(value);
  mask.default_color = default_color;
  mask.density = density;
  return mask;
}

// A single point is enough to make the path non-empty. The raster stays unset, so cases that need
// one fill it in themselves.
LayerVectorMask vector_mask(bool with_path) {
  LayerVectorMask mask;
  if (with_path) mask.path.subpaths = {PathSubpath{{{0, 0, 0, 0, 0, 0, false}}, true, 1, 0}};
  return mask;
}

TEST(LayerMaskSampling, TableOfMaskCases) {
  struct Case {
    const char* name;
    std::function<void(Layer&)> setup;
    int x, y;
    float expected;
    float tolerance = 1e-6f;
  };
  // The mask is captured by copy, since the returned function runs after this helper's parameter
  // is gone.
  const auto with_raster = [](LayerMask mask) {
    return [mask](Layer& layer) { layer.set_mask(mask); };
  };
  const auto with_vector = [](LayerVectorMask mask) {
    return [mask](Layer& layer) { layer.set_vector_mask(mask); };
  };
  // Covers x and y from 10 to 13; 14 is the first position outside.
  const Rect box{10, 10, 4, 4};
  // Density d turns a mask value v into 1 - (d / 255) * (1 - v). Outside the box v is 0, so
  // density 128 gives 1 - 128/255, about 0.498, while inside v is 1 and density changes nothing.
  const Case cases[] = {
      {"no masks", [](Layer&) {}, 5, 5, 1.0f},
      {"disabled raster mask",
       [&](Layer& layer) {
         // An enabled mask of zeros would hide this point, so the expected 1 shows that it is
         // skipped.
         LayerMask mask = raster_mask(box, 0, 0);
         mask.disabled = true;
         layer.set_mask(mask);
       },
       11, 11, 1.0f},
      {"inside the mask", with_raster(raster_mask(box, 255, 0)), 11, 11, 1.0f},
      {"before the mask", with_raster(raster_mask(box, 255, 0)), 9, 9, 0.0f},
      {"past the right edge", with_raster(raster_mask(box, 255, 0)), 14, 10, 0.0f},
      {"default colour outside", with_raster(raster_mask(box, 0, 255)), 30, 2, 1.0f},
      {"density 128 outside", with_raster(raster_mask(box, 255, 0, 128)), 9, 9, 1.0f - 128.0f / 255.0f},
      {"density 128 inside", with_raster(raster_mask(box, 255, 0, 128)), 11, 11, 1.0f},
      {"empty pixels sample the default colour",
       [](Layer& layer) {
         // There are no pixels to read, so the default colour is used even for the mask's
         // interior: 51/255 is 0.2.
         layer.set_mask(raster_mask({0, 0, 0, 0}, 0, 0));
         layer.mask()->default_color = 51;
       },
       11, 11, 0.2f},
      {"a feather of 0.05 is not applied",
       [&](Layer& layer) {
         LayerMask mask = raster_mask(box, 255, 0);
         // The sample is a corner of the box, where even a slight blur would pull the value below
         // 1.
         mask.feather = 0.05;
         layer.set_mask(mask);
       },
       10, 10, 1.0f},
      {"a feather of 2 softens the edge",
       [&](Layer& layer) {
         LayerMask mask = raster_mask(box, 255, 0);
         // The point lies one pixel left of the box, where an unfeathered mask would give exactly
         // 0. The tolerance accepts 0.2 to 0.5.
         mask.feather = 2;
         layer.set_mask(mask);
       },
       9, 11, 0.35f, 0.15f},  // between the outside 0 and the mask's 1, below one half
      {"empty vector path reveals", with_vector(vector_mask(false)), 3, 3, 1.0f},
      {"inverted empty vector path hides",
       [](Layer& layer) {
         // With no path the mask reveals everything, and inverting that hides everything.
         LayerVectorMask mask = vector_mask(false);
         mask.invert = true;
         layer.set_vector_mask(mask);
       },
       3, 3, 0.0f},
      {"unrasterised path hides", with_vector(vector_mask(true)), 3, 3, 0.0f},
      {"disabled vector mask",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         mask.disabled = true;
         layer.set_vector_mask(mask);
       },
       3, 3, 1.0f},
      {"vector raster inside its bounds",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The raster covers 2 to 3 on both axes, so (3, 3) is its last pixel, and 102/255 is 0.4.
         mask.raster.bounds = {2, 2, 2, 2};
         mask.raster.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
         mask.raster.pixels.clear(102);
         layer.set_vector_mask(mask);
       },
       3, 3, 0.4f},
      {"vector fill in the area the raster was drawn for",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The point is outside the raster, which starts at 5, but within the area of 0 to 9, so
         // the value comes from beyond[0].
         mask.raster.bounds = {5, 5, 2, 2};
         mask.raster.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
         mask.raster.area = {0, 0, 10, 10};
         mask.raster.beyond[0] = 255;
         layer.set_vector_mask(mask);
       },
       3, 3, 1.0f},
      {"nothing beyond the area the raster was drawn for",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The area ends at 2 on both axes. Position 3 is just past it, so beyond[0] no longer
         // applies and the point is hidden.
         mask.raster.area = {0, 0, 3, 3};
         mask.raster.beyond[0] = 255;
         layer.set_vector_mask(mask);
       },
       3, 3, 0.0f},
      {"the raster in the area it was drawn for",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The point is inside both the raster and the area, and there the raster's 102 wins over
         // the 255 in beyond[0].
         mask.raster.bounds = {2, 2, 4, 4};
         mask.raster.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
         mask.raster.pixels.clear(102);
         mask.raster.area = {0, 0, 4, 4};
         mask.raster.beyond[0] = 255;
         layer.set_vector_mask(mask);
       },
       3, 3, 0.4f},
      {"not the raster beyond the area it was drawn for",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The raster reaches x 5 but the area stops at 3. At x 4 neither the 102 nor the 255 is
         // used, and the result is 0.
         mask.raster.bounds = {2, 2, 4, 4};
         mask.raster.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
         mask.raster.pixels.clear(102);
         mask.raster.area = {0, 0, 4, 4};
         mask.raster.beyond[0] = 255;
         layer.set_vector_mask(mask);
       },
       4, 3, 0.0f},
      {"vector density weakens outside the path",
       [](Layer& layer) {
         LayerVectorMask mask = vector_mask(true);
         // The path has no raster and gives 0 here, which density 51 lifts to 1 - 51/255, or 0.8.
         mask.density = 51;
         layer.set_vector_mask(mask);
       },
       3, 3, 0.8f},
      {"both masks multiply",
       [&](Layer& layer) {
         LayerVectorMask vector = vector_mask(true);
         vector.raster.bounds = box;
         vector.raster.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
         vector.raster.pixels.clear(128);
         layer.set_vector_mask(vector);
         layer.set_mask(raster_mask(box, 128, 0));
       },
       11, 11, (128.0f / 255.0f) * (128.0f / 255.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a fresh layer, so no mask carries over from the row before.
    Layer layer = test::pixel_layer(1);
    c.setup(layer);
    EXPECT_NEAR(layer_mask_alpha_at(layer, c.x, c.y), c.expected, c.tolerance);
  }
}

TEST(LayerMaskSampling, MaskRectMovesTheRasterMask) {
  Layer layer = test::pixel_layer(1);
  layer.set_mask(raster_mask({0, 0, 2, 2}, 255, 0));
  // The rectangle replaces the mask's own bounds: (5, 5) now reads mask pixel (1, 1), though it
  // lies outside the stored 2 by 2 bounds. In turn (0, 0) falls outside and takes the default
  // colour 0.
  EXPECT_EQ(layer_mask_alpha_at(layer, 5, 5, Rect{4, 4, 2, 2}), 1.0f);
  EXPECT_EQ(layer_mask_alpha_at(layer, 0, 0, Rect{4, 4, 2, 2}), 0.0f);
  // A rectangle larger than the pixels still reads only the pixels.
  EXPECT_EQ(layer_mask_alpha_at(layer, 2, 0, Rect{0, 0, 5, 5}), 0.0f);
}

TEST(LayerMaskSampling, ChangedMaskPixelsAreFeatheredAgain) {
  Layer layer = test::pixel_layer(1);
  LayerMask mask = raster_mask({0, 0, 8, 8}, 255, 0);
  mask.feather = 1.5;
  layer.set_mask(mask);
  // This first sample feathers the mask while it is still white. If that result were reused after
  // the pixels change, the second sample would stay above 0.9.
  const float before = layer_mask_alpha_at(layer, 4, 4);
  EXPECT_GT(before, 0.9f);
  layer.mask()->pixels.clear(0);  // advances the content revision
  EXPECT_LT(layer_mask_alpha_at(layer, 4, 4), 0.1f);
}

TEST(LayerMaskSampling, HidesEffects) {
  Layer layer = test::pixel_layer(1);
  EXPECT_FALSE(layer_vector_mask_hides_effects(layer));
  LayerVectorMask mask;
  mask.hides_effects = true;
  layer.set_vector_mask(mask);
  EXPECT_TRUE(layer_vector_mask_hides_effects(layer));
  // Disabling the mask cancels the effect of hides_effects even though that flag is still true.
  mask.disabled = true;
  layer.set_vector_mask(mask);
  EXPECT_FALSE(layer_vector_mask_hides_effects(layer));
}

TEST(LayerMaskSampling, AlphaMaskCoversTheAreaThroughTheMasks) {
  // Only three alphas are set; the pixel at (1, 1) is expected to read as 0 in the second plane
  // below.
  PixelBuffer pixels(2, 2, PixelFormat::rgba8());
  pixels.pixel(0, 0)[3] = 255;
  pixels.pixel(1, 0)[3] = 51;
  pixels.pixel(0, 1)[3] = 255;
  Layer layer(1, "L", pixels);
  layer.set_bounds({10, 20, 2, 2});
  // The mask value is 0 and its default colour 255, so it hides only the row it covers.
  layer.set_mask(raster_mask({10, 21, 2, 1}, 0, 255));  // hides the bottom row

  // Area in coordinates offset by (8, 18): document (10, 20) is area (2, 2).
  const std::vector<float> plane = layer_alpha_mask(layer, {10, 20, 2, 2}, {1, 1, 3, 3}, 8, 18,
                                                    std::nullopt);
  // The plane is listed row by row. Area (1, 1) is document (9, 19), so the first row and column
  // lie outside the layer and are 0. The middle row holds alphas 255 and 51, giving 1 and 0.2, and
  // the last row is hidden by the mask.
  const std::vector<float> expected{0, 0, 0, 0, 1, 0.2f, 0, 0, 0};
  ASSERT_EQ(plane.size(), expected.size());
  for (std::size_t i = 0; i < plane.size(); ++i) EXPECT_NEAR(plane[i], expected[i], 1e-6f) << i;

  // The mask placed elsewhere lets the bottom row through.
  const std::vector<float> moved =
      layer_alpha_mask(layer, {10, 20, 2, 2}, {2, 2, 2, 2}, 8, 18, Rect{0, 0, 2, 1});
  // The moved mask covers only document row 0, so the layer at row 20 gets the default colour 255
  // and keeps its own alphas.
  EXPECT_EQ(moved, (std::vector<float>{1, 0.2f, 1, 0}));

  // An area that misses the layer still yields a full plane of 2 * 3 zeros, whereas an area of
  // zero width yields an empty one.
  EXPECT_EQ(layer_alpha_mask(layer, {10, 20, 2, 2}, {100, 100, 2, 3}, 0, 0, std::nullopt),
            std::vector<float>(6, 0.0f));
  EXPECT_TRUE(layer_alpha_mask(layer, {10, 20, 2, 2}, {0, 0, 0, 5}, 0, 0, std::nullopt).empty());
  // Pixels without an alpha channel count as fully opaque.
  const Layer opaque(2, "rgb", PixelBuffer(1, 1, PixelFormat::rgb8()));
  EXPECT_EQ(layer_alpha_mask(opaque, {0, 0, 1, 1}, {0, 0, 1, 1}, 0, 0, std::nullopt),
            std::vector<float>{1.0f});
}

}  // namespace
}  // namespace kestro
