// Tests of the mask coverage plane against hand values and the per-pixel mask sampler.
#include "render/mask_coverage_plane.h"

#include <gtest/gtest.h>

#include <random>

#include "model/layer_mask_sampling.h"
#include "model/layer_vector_mask.h"
#include "support/document_builders.h"

namespace kestro::render_detail {
namespace {

// Builds layers with vector and raster masks and compares build_mask_coverage_plane with expected
// coverage for each pixel of a rect. The plane is a row-major list of floats starting at the
// rect's top left corner, 1 where the layer shows fully and 0 where it is hidden. The first tests
// use hand values for densities, fills, areas and disabled masks. The last draws random masks and
// expects exactly what layer_mask_alpha_at returns. The small triangle here supplies a path that
// is not empty.
VectorPath triangle() {
  VectorPath path;
  path.subpaths.push_back({{{0, 0}, {4, 0}, {0, 4}}, true, 1, 0});
  return path;
}

// An empty path hides nothing unless inverted, when it hides everything. The raster's area and the
// fill around it keep their defaults here, and tests that need them set them afterwards.
LayerVectorMask vector_mask(bool non_empty_path, bool invert, std::uint8_t density,
                            Rect raster_bounds = {}, std::uint8_t raster_value = 0) {
  LayerVectorMask mask;
  if (non_empty_path) mask.path = triangle();
  mask.invert = invert;
  mask.density = density;
  mask.raster.bounds = raster_bounds;
  // Pixels are allocated only for a raster that has some; the random test also passes widths and
  // heights of 0.
  if (!raster_bounds.empty()) {
    mask.raster.pixels = PixelBuffer(raster_bounds.width, raster_bounds.height, PixelFormat::gray8());
    mask.raster.pixels.clear(raster_value);
  }
  return mask;
}

TEST(MaskCoveragePlane, UniformCases) {
  struct Case {
    const char* name;
    std::optional<LayerVectorMask> vector;
    std::optional<LayerMask> raster;
    float expected;  // every entry of the 4 x 4 rect at (20, 20), away from any raster
  };
  // Density weakens hiding: a mask value c counts as 1 - density/255 x (1 - c). A hidden pixel (c
  // = 0) at density 128 therefore keeps 1 - 128/255, about 0.498, and at density 0 it shows fully.
  const Case cases[] = {
      {"empty path", vector_mask(false, false, 255), {}, 1.0f},
      {"empty inverted path", vector_mask(false, true, 255), {}, 0.0f},
      {"empty inverted path, density 0", vector_mask(false, true, 0), {}, 1.0f},
      {"path without raster, density 128",
       vector_mask(true, false, 128),
       {},
       1.0f - 128.0f / 255.0f},
      {"raster default 0", {}, test::uniform_mask({0, 0, 2, 2}, 255, 0), 0.0f},
      {"raster default 255", {}, test::uniform_mask({0, 0, 2, 2}, 0, 255), 1.0f},
      {"raster default 0 at density 128",
       {},
       test::uniform_mask({0, 0, 2, 2}, 255, 0, 128),
       1.0f - 128.0f / 255.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layer contains the whole sampled rect, and each case sets only one kind of mask, so the
    // coverage comes from that mask alone.
    Layer layer = test::solid_layer(1, {0, 0, 30, 30}, {1, 2, 3});
    if (c.vector) layer.set_vector_mask(*c.vector);
    if (c.raster) layer.set_mask(*c.raster);
    for (float v : build_mask_coverage_plane(layer, {20, 20, 4, 4}, std::nullopt)) {
      EXPECT_NEAR(v, c.expected, 1e-6f);
    }
  }
}

// A raster drawn for the area {0, 0, 10, 10}, 0 at {2, 2, 2, 2} and filled with 255 around
// it in the area, at density 128: 1 - 128/255 on the raster and beyond the area (where the
// path hides), 1 elsewhere in the area.
TEST(MaskCoveragePlane, TheFillStandsForTheAreaAroundTheRaster) {
  LayerVectorMask mask = vector_mask(true, true, 128, {2, 2, 2, 2}, 0);
  mask.raster.area = {0, 0, 10, 10};
  mask.raster.beyond[0] = 255;
  Layer layer = test::solid_layer(1, {0, 0, 30, 30}, {1, 2, 3});
  layer.set_vector_mask(mask);
  // Reaches two pixels past the area on each side, so the plane crosses both the raster's edges
  // and the area's.
  const Rect rect{-2, -2, 14, 14};
  const std::vector<float> plane = build_mask_coverage_plane(layer, rect, std::nullopt);
  const float d = 128.0f / 255.0f;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const bool raster = x >= 2 && x < 4 && y >= 2 && y < 4;
      const bool area = x >= 0 && x < 10 && y >= 0 && y < 10;
      // A raster value of 0 and the hiding path both come out as 1 - d, because the density
      // applies to either; the fill of 255 hides nothing.
      const float expected = raster || !area ? 1.0f - d : 1.0f;
      // The 14 is the rect's width, and subtracting the rect's corner turns document coordinates
      // into an index.
      ASSERT_NEAR(plane[std::size_t(y - rect.y) * 14 + std::size_t(x - rect.x)], expected, 1e-6f)
          << x << "," << y;
    }
  }
}

// A raster reaching past the area it was drawn for ({0, 0, 10, 10}), 200 at {7, 7, 6, 6}:
// read in the area only; beyond it the path hides, whatever the raster holds there.
TEST(MaskCoveragePlane, ARasterReachingPastItsAreaIsReadInItOnly) {
  // The raster spans 7..12 on both axes but the area ends at 9, so only its first three columns
  // and rows may be read.
  LayerVectorMask mask = vector_mask(true, false, 255, {7, 7, 6, 6}, 200);
  mask.raster.area = {0, 0, 10, 10};
  mask.raster.beyond[0] = 255;
  Layer layer = test::solid_layer(1, {0, 0, 30, 30}, {1, 2, 3});
  layer.set_vector_mask(mask);
  const Rect rect{-1, -1, 15, 15};
  const std::vector<float> plane = build_mask_coverage_plane(layer, rect, std::nullopt);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const bool area = x >= 0 && x < 10 && y >= 0 && y < 10;
      const bool raster = x >= 7 && y >= 7;
      // The area is tested first, which is why the raster test above needs only its lower edges.
      // Inside the area but off the raster, the fill of 255 gives 1.
      const float expected = !area ? 0.0f : raster ? 200.0f / 255.0f : 1.0f;
      ASSERT_NEAR(plane[std::size_t(y - rect.y) * 15 + std::size_t(x - rect.x)], expected, 1e-6f)
          << x << "," << y;
    }
  }
}

TEST(MaskCoveragePlane, DisabledMasksAndEmptyRect) {
  Layer layer = test::solid_layer(1, {0, 0, 8, 8}, {1, 2, 3});
  // If enabled, this inverted empty path would hide the whole layer, and so would the raster of
  // zeros below. A result of 1 therefore shows that both are skipped.
  LayerVectorMask hidden = vector_mask(false, true, 255);
  hidden.disabled = true;
  layer.set_vector_mask(hidden);
  LayerMask mask = test::uniform_mask({0, 0, 8, 8}, 0);
  mask.disabled = true;
  layer.set_mask(mask);
  for (float v : build_mask_coverage_plane(layer, {0, 0, 8, 8}, std::nullopt)) EXPECT_EQ(v, 1.0f);
  // One zero dimension is enough to give a plane with no entries.
  EXPECT_TRUE(build_mask_coverage_plane(layer, {0, 0, 0, 8}, std::nullopt).empty());
}

// Random masks (vector rasters, densities, placements, feathers) against the per-pixel
// sampler of the document model, over rects that straddle every edge.
TEST(MaskCoveragePlane, AgreesWithPerPixelSampling) {
  // The fixed seed repeats the same masks on each run of a build, so the round number in the trace
  // is enough to find a failure again.
  std::mt19937 random(11);
  const auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    Layer layer = test::solid_layer(1, {0, 0, 24, 24}, {1, 2, 3});
    // About half the rounds have a vector mask. The raster mask below is set in each round, so
    // these rounds also check how the two combine.
    if (pick(0, 1) == 1) {
      LayerVectorMask vector = vector_mask(pick(0, 1) == 1, pick(0, 1) == 1,
                                           static_cast<std::uint8_t>(pick(0, 255)),
                                           {pick(-4, 10), pick(-4, 10), pick(0, 12), pick(0, 12)},
                                           static_cast<std::uint8_t>(pick(0, 255)));
      // Half of them stand for the area they were drawn for, filled around the raster.
      if (pick(0, 1) == 1) {
        // The area is drawn independently of the raster, so it may contain it, cut it, miss it or
        // be empty.
        vector.raster.area = {pick(-6, 4), pick(-6, 4), pick(0, 24), pick(0, 24)};
        vector.raster.beyond[0] = static_cast<std::uint8_t>(pick(0, 1) == 1 ? 255 : pick(0, 255));
      }
      layer.set_vector_mask(vector);
    }
    LayerMask mask;
    mask.bounds = {pick(-6, 12), pick(-6, 12), pick(1, 14), pick(1, 14)};
    mask.pixels = PixelBuffer(mask.bounds.width, mask.bounds.height, PixelFormat::gray8());
    for (std::uint8_t& byte : mask.pixels.mutable_bytes())
      byte = static_cast<std::uint8_t>(pick(0, 255));
    mask.default_color = static_cast<std::uint8_t>(pick(0, 255));
    // Full density is drawn half the time, since a purely random byte would seldom reach 255.
    mask.density = pick(0, 1) == 1 ? 255 : static_cast<std::uint8_t>(pick(0, 255));
    mask.feather = pick(0, 2) == 0 ? 2.5 : 0.0;
    layer.set_mask(mask);
    std::optional<Rect> placement;
    // The placement's size is drawn separately from the mask's bounds, so the two usually differ.
    if (pick(0, 2) == 0) placement = Rect{pick(-4, 8), pick(-4, 8), pick(1, 16), pick(1, 16)};
    const Rect rect{pick(-8, 8), pick(-8, 8), pick(1, 24), pick(1, 24)};
    const std::vector<float> plane = build_mask_coverage_plane(layer, rect, placement);
    // This has to come before the loops: a failed ASSERT ends the test, so a short plane is never
    // indexed past its end.
    ASSERT_EQ(plane.size(), static_cast<std::size_t>(rect.width * rect.height));
    for (int y = 0; y < rect.height; ++y) {
      for (int x = 0; x < rect.width; ++x) {
        const int dx = rect.x + x;
        const int dy = rect.y + y;
        const float expected = placement ? layer_mask_alpha_at(layer, dx, dy, *placement)
                                         : layer_mask_alpha_at(layer, dx, dy);
        // Exact equality, not nearness, lets a caller take some weights from a plane and sample
        // the rest without a visible step.
        ASSERT_EQ(plane[static_cast<std::size_t>(y * rect.width + x)], expected)
            << "at " << dx << ", " << dy;
      }
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail
