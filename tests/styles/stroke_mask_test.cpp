// Tests of the stroke band mask: band coverage around hard shapes for every position,
// faint shapes and skirts, opaque pixels, the layer mask weighing the shape, and masks computed in
// parts agreeing with the mask of the whole layer.
#include "styles/stroke_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "model/render_bounds.h"
#include "styles/effect_test_target.h"
#include "styles/whole_blob_mask.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

// An rgba8 layer at `bounds` whose alpha byte at document (x, y) is alpha(x, y).
Layer alpha_layer(Rect bounds, const std::function<std::uint8_t(int, int)>& alpha) {
  Layer layer = shape_layer(bounds);
  for (int y = 0; y < bounds.height; ++y) {
    for (int x = 0; x < bounds.width; ++x) {
      layer.pixels().pixel(x, y)[3] = alpha(bounds.x + x, bounds.y + y);
    }
  }
  return layer;
}

float at(const std::vector<float>& plane, Rect rect, int x, int y) {
  return plane[static_cast<std::size_t>((y - rect.y) * rect.width + (x - rect.x))];
}

std::vector<float> mask_of(const Layer& layer, Rect rect, float size, int position,
                           std::vector<float>* burst = nullptr, bool gate = true) {
  return stroke_alpha_mask(layer.pixels(), layer, layer.bounds(), rect, size,
                           static_cast<LayerStrokePosition>(position), std::nullopt, gate, burst);
}

TEST(StrokeMask, BandsAroundAHardSquare) {
  const Layer square = shape_layer({0, 0, 10, 10});
  const Rect rect{-6, -6, 22, 22};
  struct Case {
    int position;
    float size;
    int x, y;
    float expected;
  };
  const float corner = 4.0f - std::sqrt(10.0f);
  const Case cases[] = {
      // Outside, size 3: pixels within 3 of the square, the corner's anti-aliased ring.
      {0, 3, -1, 5, 1}, {0, 3, -3, 5, 1}, {0, 3, -4, 5, 0}, {0, 3, -3, -1, corner},
      {0, 3, -2, -2, 1}, {0, 3, -3, -3, 0}, {0, 3, 0, 5, 0}, {0, 3, 5, 5, 0},
      // Inside, size 3: the three outer rings.
      {1, 3, 0, 5, 1}, {1, 3, 2, 5, 1}, {1, 3, 3, 5, 0}, {1, 3, 2, 2, 1}, {1, 3, 3, 3, 0},
      {1, 3, -1, 5, 0},
      // Centre, size 4: two rings on either side.
      {2, 4, -2, 5, 1}, {2, 4, -3, 5, 0}, {2, 4, 1, 5, 1}, {2, 4, 2, 5, 0},
      // Outside, size 1: one ring; the corner pixel at distance sqrt 2 gets 2 - sqrt 2.
      {0, 1, -1, 5, 1}, {0, 1, -2, 5, 0}, {0, 1, -1, -1, 2.0f - std::sqrt(2.0f)},
      // Outside, size 2.5: the pixel at distance 3 half; beyond the corner 3.5 - distance,
      // nothing from sqrt 13 on.
      {0, 2.5f, -3, 5, 0.5f}, {0, 2.5f, -2, -2, 3.5f - 2.0f * std::sqrt(2.0f)},
      {0, 2.5f, -3, -1, 3.5f - std::sqrt(10.0f)}, {0, 2.5f, -2, -1, 1}, {0, 2.5f, -3, -2, 0},
      // Inside, size 1.5: the border ring and half the next.
      {1, 1.5f, 0, 5, 1}, {1, 1.5f, 1, 5, 0.5f}, {1, 1.5f, 1, 1, 0.5f}, {1, 1.5f, 2, 5, 0},
      // Centre, size 3: 1.5 on either side.
      {2, 3, -1, 5, 1}, {2, 3, -2, 5, 0.5f}, {2, 3, 0, 5, 1}, {2, 3, 1, 5, 0.5f},
      // Any other position: both sides at the full size.
      {7, 3, -3, 5, 1}, {7, 3, 2, 5, 1}, {7, 3, 3, 5, 0}, {7, 3, -4, 5, 0},
  };
  for (const Case& c : cases) {
    const std::vector<float> mask = mask_of(square, rect, c.size, c.position);
    EXPECT_NEAR(at(mask, rect, c.x, c.y), c.expected, 1e-6f)
        << "position " << c.position << " size " << c.size << " at " << c.x << "," << c.y;
  }
  EXPECT_TRUE(mask_of(square, {0, 0, 0, 5}, 3, 0).empty());
}

TEST(StrokeMask, AFaintShapeIsTakenWhole) {
  // A line of alpha 0.3 is shape all along; its alpha places its edge 0.3 into its pixels,
  // so an outside band of 2 covers the line's clear part, the next pixel fully and the one
  // after by 0.3.
  const Layer line = alpha_layer({0, 0, 10, 11}, [](int, int y) { return y == 5 ? 77 : 0; });
  const Rect rect{-4, -4, 18, 19};
  const std::vector<float> mask = mask_of(line, rect, 2, 0);
  EXPECT_FLOAT_EQ(at(mask, rect, 4, 5), 1.0f - 77.0f / 255.0f);
  EXPECT_FLOAT_EQ(at(mask, rect, 4, 6), 1.0f);
  EXPECT_NEAR(at(mask, rect, 4, 7), 77.0f / 255.0f, 1e-6f);
  EXPECT_FLOAT_EQ(at(mask, rect, 4, 8), 0.0f);
}

TEST(StrokeMask, PartlyCoveredPixelsPlaceTheBandAtTheirEdge) {
  // A shape of mixed alpha (an opaque core, an anti-aliased rim, a faint skirt and clear
  // holes) against a brute-force search in double precision: a pixel of alpha a stands for
  // an edge a into it, so the outer side reaches outer + a_q - d from every pixel q with
  // alpha and the inner side inner + (1 - a_q) - d from every pixel q short of opaque; the
  // band is their best, clamped, the outer side over the clear part of a pixel and the
  // inner side over the covered part.
  const auto alpha = [](int x, int y) -> std::uint8_t {
    const int dx = x - 7;
    const int dy = y - 6;
    const int r2 = dx * dx + dy * dy;
    if (r2 <= 9) return (x + y) % 5 == 0 ? 0 : 255;
    if (r2 <= 20) return static_cast<std::uint8_t>(40 + 37 * ((x * 3 + y) % 6));
    return x > 11 && y < 4 ? 30 : 0;
  };
  const Layer layer = alpha_layer({0, 0, 15, 13}, alpha);
  const Rect rect{-5, -5, 25, 23};
  struct Case {
    int position;
    float size;
  };
  for (const Case c : {Case{0, 2.0f}, Case{1, 3.0f}, Case{2, 3.0f}, Case{0, 1.5f}}) {
    SCOPED_TRACE(c.position * 10 + c.size);
    const std::vector<float> mask = mask_of(layer, rect, c.size, c.position);
    const double outer = c.position == 1 ? 0.0 : c.position == 2 ? c.size / 2.0 : c.size;
    const double inner = c.position == 0 ? 0.0 : c.position == 2 ? c.size / 2.0 : c.size;
    const auto a_at = [&](int x, int y) {
      return x < 0 || y < 0 || x >= 15 || y >= 13 ? 0.0 : alpha(x, y) / 255.0;
    };
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      for (int x = rect.x; x < rect.x + rect.width; ++x) {
        double o = 0.0;
        double n = 0.0;
        for (int qy = rect.y; qy < rect.y + rect.height; ++qy) {
          for (int qx = rect.x; qx < rect.x + rect.width; ++qx) {
            const double d = std::hypot(double(qx - x), double(qy - y));
            const double aq = a_at(qx, qy);
            if (outer > 0.0 && aq > 0.0) o = std::max(o, std::min(1.0, outer + aq - d));
            if (inner > 0.0 && aq < 1.0) n = std::max(n, std::min(1.0, inner + 1.0 - aq - d));
          }
        }
        const double a = a_at(x, y);
        const double expected = std::clamp(n * a + (1.0 - a) * o, 0.0, 1.0);
        EXPECT_NEAR(at(mask, rect, x, y), expected, 2e-6) << x << "," << y;
      }
    }
  }
}

TEST(StrokeMask, FaintSkirtJoinsTheCoreOnlyApartFromIt) {
  // Solid columns up to 0, a skirt of alpha 0.2 from 1 to 8. Skirt pixels within 2 of the
  // solid stay out; at 3 the half level lies within 3 pixels, at 4 it does not; beyond 3 +
  // sqrt 2 they join. The burst plane of an outside stroke reads 1 on the core.
  const Layer blob = alpha_layer({-3, 0, 12, 5}, [](int x, int) { return x <= 0 ? 255 : 51; });
  const Rect rect{-7, -4, 20, 13};
  std::vector<float> burst;
  mask_of(blob, rect, 2, 0, &burst);
  const float expected[] = {1, 1, 2.0f / 3, 1.0f / 3, 2.0f / 3, 1, 1, 1, 1, 1, 2.0f / 3};
  for (int x = -1; x <= 9; ++x) {
    EXPECT_NEAR(at(burst, rect, x, 2), expected[x + 1], 1e-6f) << x;
  }
}

TEST(StrokeMask, OpaquePixelsWithoutAlphaAreShapeEverywhere) {
  PixelBuffer rgb(6, 6, PixelFormat::rgb8());
  Layer layer(1, "rgb", std::move(rgb));
  const Rect rect{-3, -3, 12, 12};
  const std::vector<float> outside = mask_of(layer, rect, 2, 0);
  EXPECT_FLOAT_EQ(at(outside, rect, -1, 3), 1.0f);
  EXPECT_FLOAT_EQ(at(outside, rect, 3, 3), 0.0f);
  const std::vector<float> inside = mask_of(layer, rect, 2, 1);
  EXPECT_FLOAT_EQ(at(inside, rect, 0, 3), 1.0f);
  EXPECT_FLOAT_EQ(at(inside, rect, 1, 3), 1.0f);
  EXPECT_FLOAT_EQ(at(inside, rect, 3, 3), 0.0f);
  EXPECT_FLOAT_EQ(at(inside, rect, -1, 3), 0.0f);
}

TEST(StrokeMask, TheLayerMaskScalesTheShape) {
  // A square whose mask is about 0.1 on its right half strokes like the same square whose
  // pixels there have alpha 26, as Photoshop weighs the shape by its mask; without the mask
  // the whole square is stroked.
  Layer layer = shape_layer({0, 0, 10, 10});
  LayerMask mask;
  mask.bounds = {0, 0, 10, 10};
  mask.pixels = PixelBuffer(10, 10, PixelFormat::gray8());
  mask.pixels.clear(255);
  for (int y = 0; y < 10; ++y) {
    for (int x = 5; x < 10; ++x) mask.pixels.pixel(x, y)[0] = 26;
  }
  layer.mask() = mask;
  const Layer weighed = alpha_layer({0, 0, 10, 10}, [](int x, int) -> std::uint8_t { return x >= 5 ? 26 : 255; });
  const Layer whole = shape_layer({0, 0, 10, 10});
  const Rect rect{-4, -4, 18, 18};
  for (const int position : {0, 1, 2}) {
    for (const float size : {1.5f, 3.0f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " size " << size);
      EXPECT_EQ(mask_of(layer, rect, size, position, nullptr, true), mask_of(weighed, rect, size, position));
      EXPECT_EQ(mask_of(layer, rect, size, position, nullptr, false), mask_of(whole, rect, size, position));
    }
  }
  // Worked: two pixels right of the faint half's edge an outside stroke of 2 reaches
  // 2 + 0.102 - 2 = 0.102 of the pixel.
  const std::vector<float> outside = mask_of(layer, rect, 2, 0, nullptr, true);
  EXPECT_NEAR(at(outside, rect, 11, 5), 26.0f / 255.0f, 1e-6f);
}

TEST(StrokeMask, PartsAgreeWithTheWholeLayer) {
  // An anti-aliased disc, a hard bar and a faint skirt far from both.
  const Layer layer = alpha_layer({0, 0, 60, 48}, [](int x, int y) -> std::uint8_t {
    const double d = std::hypot(x + 0.5 - 20.0, y + 0.5 - 20.0);
    if (d < 12.0) return static_cast<std::uint8_t>(std::lround(std::clamp(12.0 - d, 0.0, 1.0) * 255));
    if (x >= 40 && x < 46 && y >= 4 && y < 40) return 255;
    if (y >= 42 && x >= 10 && x < 50) return static_cast<std::uint8_t>(20 + (x % 7) * 8);
    return 0;
  });
  for (const int position : {0, 1, 2}) {
    for (const float size : {1.5f, 4.0f}) {
      SCOPED_TRACE(testing::Message() << "position " << position << " size " << size);
      const int margin = static_cast<int>(std::ceil(size)) + 1;
      const Rect full = outset_rect(layer.bounds(), margin);
      const auto pos = static_cast<LayerStrokePosition>(position);
      const StrokeMaskRoutes routes =
          stroke_mask_routes(layer.pixels(), layer, layer.bounds(), full, std::nullopt, true);
      std::vector<float> whole_burst;
      const std::vector<float> whole =
          stroke_alpha_mask_in_part(layer.pixels(), layer, layer.bounds(), full, size, pos,
                                    std::nullopt, true, &whole_burst, routes);
      // The whole layer in one part is the plain mask.
      std::vector<float> plain_burst;
      EXPECT_EQ(whole, mask_of(layer, full, size, position, &plain_burst));
      EXPECT_EQ(whole_burst, plain_burst);
      for (int top = full.y; top < full.y + full.height; top += 7) {
        const Rect work = intersect_rect(full, {full.x, top, full.width, 7});
        const Rect part = clipped_mask_bounds(full, work, margin);
        std::vector<float> part_burst;
        const std::vector<float> piece =
            stroke_alpha_mask_in_part(layer.pixels(), layer, layer.bounds(), part, size, pos,
                                      std::nullopt, true, &part_burst, routes);
        EXPECT_EQ(crop_plane(piece, part, work), crop_plane(whole, full, work)) << top;
        EXPECT_EQ(crop_plane(part_burst, part, work), crop_plane(whole_burst, full, work)) << top;
      }
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail
