// Tests of bevel and emboss shading: its gates, where highlight and shadow fall for every
// style, technique and direction, hand-computed lit values, the light's altitude, the
// gloss contour and the dissolve grain.
#include "styles/bevel_shading.h"

#include <gtest/gtest.h>

#include "color/dissolve.h"
#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

const Rect kCanvas{-20, -20, 60, 60};

LayerBevelEmboss shading_bevel(std::int32_t style, std::int32_t technique = 1, float size = 4.0f) {
  LayerBevelEmboss b;
  b.enabled = true;
  b.style = style;
  b.technique = technique;
  b.size = size;
  b.angle = 90.0f;
  b.altitude = 30.0f;
  return b;
}

std::optional<BevelPaint> plan(const Layer& layer, const LayerBevelEmboss& b,
                               const std::vector<LayerStroke>* strokes = nullptr) {
  return plan_bevel_emboss(layer, layer.pixels(), kCanvas, layer.bounds(), b, std::nullopt,
                           nullptr, 0, nullptr, strokes);
}

struct Lit {
  std::uint8_t tone = BevelPaint::none;
  float alpha = 0.0f;
};

Lit lit(const std::optional<BevelPaint>& paint, int x, int y, int step = 0) {
  if (!paint || !paint->area.contains(x, y)) return {};
  const std::size_t i =
      static_cast<std::size_t>((y - paint->area.y) * paint->area.width + (x - paint->area.x)) *
          static_cast<std::size_t>(paint->steps) +
      static_cast<std::size_t>(step);
  return {paint->tones[i], paint->alpha[i]};
}

std::vector<LayerStroke> outside_stroke() {
  LayerStroke s;
  s.enabled = true;
  s.size = 3.0f;
  return {s};
}

TEST(BevelShading, Gates) {
  const Layer square = shape_layer({0, 0, 20, 20});
  LayerBevelEmboss off = shading_bevel(0);
  off.enabled = false;
  EXPECT_FALSE(plan(square, off));
  EXPECT_FALSE(plan(square, shading_bevel(0, 1, 0.0f)));
  EXPECT_FALSE(plan(square, shading_bevel(0, 1, -1.0f)));
  LayerBevelEmboss dark = shading_bevel(0);
  dark.highlight_opacity = 0.0f;
  dark.shadow_opacity = -1.0f;
  EXPECT_FALSE(plan(square, dark));
  const std::vector<LayerStroke> none;
  std::vector<LayerStroke> unusable = outside_stroke();
  unusable[0].opacity = 0.0f;
  EXPECT_FALSE(plan(square, shading_bevel(4)));
  EXPECT_FALSE(plan(square, shading_bevel(4), &none));
  EXPECT_FALSE(plan(square, shading_bevel(4), &unusable));
  // A style outside 0..4 computes its mask but paints nothing.
  const auto unknown = plan(square, shading_bevel(9));
  ASSERT_TRUE(unknown);
  for (const std::uint8_t tone : unknown->tones) EXPECT_EQ(tone, BevelPaint::none);
  // Inner bevels stay on the layer; the others reach the size plus two beyond it.
  EXPECT_EQ(plan(square, shading_bevel(0))->area, square.bounds());
  EXPECT_EQ(plan(square, shading_bevel(1))->area, (Rect{-6, -6, 32, 32}));
}

TEST(BevelShading, LightFromAboveLightsTopEdges) {
  const Layer square = shape_layer({0, 0, 20, 20});
  const std::vector<LayerStroke> strokes = outside_stroke();
  struct Case {
    const char* name;
    std::int32_t style;
    int top_y, bottom_y;  // a pixel on the upper slope and one on the lower slope (column 10)
    bool top_lit;         // whether the top pixel gets the highlight with direction up
    int step;
  };
  const Case cases[] = {
      {"inner", 0, 1, 18, true, 0},          {"outer", 1, -2, 21, true, 0},
      {"emboss inside", 2, 0, 19, true, 0},  {"emboss outside", 2, -1, 20, true, 0},
      {"pillow inside", 3, 0, 19, true, 1},  {"pillow outside", 3, -1, 20, false, 0},
      {"stroke emboss", 4, -3, 22, true, 0},
  };
  for (const Case& c : cases) {
    for (const std::int32_t technique : {0, 1, 2}) {
      for (const bool up : {true, false}) {
        SCOPED_TRACE(testing::Message() << c.name << " technique " << technique << " up " << up);
        LayerBevelEmboss b = shading_bevel(c.style, technique);
        b.direction_up = up;
        const auto paint = plan(square, b, &strokes);
        ASSERT_TRUE(paint);
        const bool top_highlight = c.top_lit == up;
        const Lit top = lit(paint, 10, c.top_y, c.step);
        const Lit bottom = lit(paint, 10, c.bottom_y, c.step);
        EXPECT_EQ(top.tone, top_highlight ? BevelPaint::highlight : BevelPaint::shadow);
        EXPECT_EQ(bottom.tone, top_highlight ? BevelPaint::shadow : BevelPaint::highlight);
        EXPECT_GT(top.alpha, 0.0f);
        EXPECT_GT(bottom.alpha, 0.0f);
      }
    }
  }
  // Angle 0 lights from the right.
  LayerBevelEmboss right = shading_bevel(0);
  right.angle = 0.0f;
  const auto paint = plan(square, right);
  EXPECT_EQ(lit(paint, 18, 10).tone, BevelPaint::highlight);
  EXPECT_EQ(lit(paint, 1, 10).tone, BevelPaint::shadow);
  // Flat inside under a linear gloss contour: nothing.
  EXPECT_EQ(lit(paint, 10, 10).tone, BevelPaint::none);
}

TEST(BevelShading, HandComputedLitValues) {
  // Inner chisel of size 4 on an opaque 20 x 20 square, light at 90 degrees, altitude 30:
  // at (10, 1) the heights above and below are 0.625 and 0.875 and those beside equal, so
  // gy = -0.25 x k with k = contour gain x depth / 2 x size; the highlight alpha is
  // (shade - 0.5) / 0.5 x 0.75 with shade = (0.866 x -gy + 0.5) / sqrt(gy^2 + 1).
  const Layer square = shape_layer({0, 0, 20, 20});
  struct Case {
    const char* name;
    float depth;
    bool linear_contour;
    float range;
    float alpha;
  };
  for (const Case c : {Case{"depth 1", 1.0f, false, 0.5f, 0.5017679f},
                       Case{"contour range 0.5", 1.0f, true, 0.5f, 0.6988887f},
                       Case{"depth 0.1", 0.1f, false, 0.5f, 0.0639351f},
                       Case{"depth 50 counts as 10", 50.0f, false, 0.5f, 0.6708988f},
                       Case{"contour range 0.005", 1.0f, true, 0.005f, 0.5637754f}}) {
    SCOPED_TRACE(c.name);
    LayerBevelEmboss b = shading_bevel(0);
    b.depth = c.depth;
    b.contour.enabled = c.linear_contour;
    b.contour.range = c.range;
    const Lit at = lit(plan(square, b), 10, 1);
    EXPECT_EQ(at.tone, BevelPaint::highlight);
    EXPECT_NEAR(at.alpha, c.alpha, 2e-5f);
  }
}

TEST(BevelShading, Altitude) {
  const Layer square = shape_layer({0, 0, 20, 20});
  // Straight overhead every slope turns away from the light; flat ground is not drawn.
  LayerBevelEmboss overhead = shading_bevel(0);
  overhead.altitude = 120.0f;
  auto paint = plan(square, overhead);
  EXPECT_EQ(lit(paint, 10, 1).tone, BevelPaint::shadow);
  EXPECT_EQ(lit(paint, 10, 18).tone, BevelPaint::shadow);
  EXPECT_EQ(lit(paint, 1, 10).tone, BevelPaint::shadow);
  EXPECT_EQ(lit(paint, 10, 10).tone, BevelPaint::none);
  // At the horizon a slope facing the light gets its shade (0.5 / sqrt 1.25), one facing
  // away full shadow.
  LayerBevelEmboss horizon = shading_bevel(0);
  horizon.altitude = -5.0f;
  paint = plan(square, horizon);
  EXPECT_EQ(lit(paint, 10, 1).tone, BevelPaint::highlight);
  EXPECT_NEAR(lit(paint, 10, 1).alpha, 0.4472136f * 0.75f, 1e-5f);
  EXPECT_EQ(lit(paint, 10, 18).tone, BevelPaint::shadow);
  EXPECT_FLOAT_EQ(lit(paint, 10, 18).alpha, 0.75f);
}

TEST(BevelShading, WeightsOfTheStyles) {
  // Half-covered pixels on the square's left edge.
  Layer layer = shape_layer({0, 0, 20, 20});
  for (int y = 0; y < 20; ++y) layer.pixels().pixel(0, y)[3] = 128;
  layer.set_opacity(0.8f);
  const float a = 128.0f / 255.0f;
  // Outer bevels draw nothing over opaque pixels, inner bevels nothing over transparent
  // ones.
  EXPECT_EQ(lit(plan(layer, shading_bevel(1)), 3, 10).tone, BevelPaint::none);
  EXPECT_EQ(lit(plan(layer, shading_bevel(0)), -2, 10).tone, BevelPaint::none);
  // A pillow emboss lights a half-covered pixel twice with opposite signs, each at half
  // weight.
  LayerBevelEmboss pillow = shading_bevel(3);
  pillow.angle = 0.0f;
  const auto paint = plan(layer, pillow);
  ASSERT_EQ(paint->steps, 2);
  const Lit outside = lit(paint, 0, 10, 0);
  const Lit inside = lit(paint, 0, 10, 1);
  EXPECT_NE(outside.tone, BevelPaint::none);
  EXPECT_NE(inside.tone, BevelPaint::none);
  EXPECT_NE(outside.tone, inside.tone);
  EXPECT_LE(outside.alpha, (1.0f - a) * 0.75f * 0.8f + 1e-6f);
  EXPECT_LE(inside.alpha, a * 0.75f * 0.8f + 1e-6f);
}

TEST(BevelShading, GlossContour) {
  const Layer square = shape_layer({0, 0, 20, 20});
  LayerBevelEmboss b = shading_bevel(2, 1, 4.0f);
  b.gloss_contour.points = {{0, 0}, {128, 220}, {255, 255}};  // lifts the flat level
  const auto paint = plan(square, b);
  EXPECT_EQ(lit(paint, 10, 10).tone, BevelPaint::highlight);  // flat inside: lifted
  EXPECT_EQ(lit(paint, 10, -4).tone, BevelPaint::none);      // flat outside: never drawn
}

TEST(BevelShading, DissolvePaintsWithTheBevelsGrain) {
  const Layer square = shape_layer({0, 0, 20, 20});
  LayerBevelEmboss b = shading_bevel(0);
  b.highlight_mode = BlendMode::dissolve;
  b.shadow_mode = BlendMode::dissolve;
  b.shadow_opacity = 0.0f;
  const auto paint = plan(square, b);
  test::EffectTestTarget target(kCanvas);
  render_bevel_emboss(target, square, square.pixels(), kCanvas, square.bounds(), b, std::nullopt,
                      nullptr, 0, nullptr, nullptr);
  std::size_t expected = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const Lit at = lit(paint, x, y);
      if (at.tone == BevelPaint::highlight &&
          dissolve_coverage(x, y, at.alpha, DissolveField::bevel_emboss) > 0.0f) {
        ++expected;
      }
    }
  }
  EXPECT_GT(expected, 5u);
  ASSERT_EQ(target.writes.size(), expected);
  for (const test::TargetWrite& w : target.writes) {
    EXPECT_EQ(w.mode, BlendMode::normal);
    EXPECT_EQ(w.alpha, 1.0f);
  }
}

}  // namespace
}  // namespace kestro::render_detail
