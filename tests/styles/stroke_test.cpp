// Tests of stroke preparation and painting: what is prepared and where, the gradient
// geometry, shape-burst taps, masks that hide effects, and the draw alpha the compositor
// asks for equalling what is painted.
#include "styles/stroke.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "color/gradient.h"
#include "model/effects_reference_point.h"
#include "model/layer_mask_sampling.h"
#include "model/render_bounds.h"
#include "styles/effect_test_target.h"

namespace kestro::render_detail {
namespace {

using test::shape_layer;

const Rect kStrokeCanvas{-20, -20, 60, 60};

LayerStroke stroke(float size, std::int32_t position) {
  LayerStroke s;
  s.enabled = true;
  s.size = size;
  s.position = position;
  s.color = {200, 10, 20};
  return s;
}

LayerStyleGradient ramp_gradient(std::int32_t style) {
  LayerStyleGradient g;
  g.style = style;
  g.smoothness = 0;
  g.color_stops = {{0.0f, {0, 0, 0}}, {1.0f, {255, 128, 0}}};
  g.alpha_stops = {{0.0f, 0.2f}, {1.0f, 1.0f}};
  return g;
}

std::optional<PreparedStroke> prepare(const Layer& layer, const LayerStroke& s, Rect clip = kStrokeCanvas) {
  return prepare_stroke_render(layer, layer.pixels(), clip, layer.bounds(), s, std::nullopt,
                               nullptr, 0, nullptr);
}

TEST(Stroke, WhatIsPrepared) {
  const Layer square = shape_layer({0, 0, 10, 10});
  LayerStroke disabled = stroke(3, 0);
  disabled.enabled = false;
  EXPECT_FALSE(prepare(square, disabled));
  EXPECT_FALSE(prepare(square, stroke(0, 0)));
  EXPECT_FALSE(prepare(square, stroke(-2, 0)));
  EXPECT_FALSE(prepare(square, stroke(std::nanf(""), 0)));
  LayerStroke transparent = stroke(3, 0);
  transparent.opacity = 0.0f;
  const auto unpainted = prepare(square, transparent);
  ASSERT_TRUE(unpainted);  // prepared, but paints nothing
  EXPECT_FALSE(plan_prepared_stroke(square, *unpainted, std::nullopt));

  // A clip rect beside the layer meets an outside stroke's reach but not an inside one's.
  const Rect beside{10, 0, 3, 10};
  EXPECT_FALSE(prepare(square, stroke(3, 1), beside));
  const auto outside = prepare(square, stroke(3, 0), beside);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->work_rect, (Rect{10, 0, 3, 10}));
  EXPECT_EQ(outside->mask_rect, (Rect{6, -4, 8, 18}));  // the reach within the clip grown by 4
}

TEST(Stroke, MarginsAndPaintBounds) {
  const Layer square = shape_layer({0, 0, 10, 10});
  struct Case {
    float size;
    int margin;
  };
  for (const Case c : {Case{0.4f, 2}, Case{1.0f, 2}, Case{3.0f, 4}, Case{3.2f, 5}}) {
    const auto prepared = prepare(square, stroke(c.size, 0));
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->mask_rect, outset_rect(square.bounds(), c.margin)) << c.size;
    EXPECT_EQ(prepared->paint_bounds,
              GradientBox::from_rect(outset_rect(square.bounds(), c.margin)))
        << c.size;
  }
  EXPECT_EQ(prepare(square, stroke(3, 1))->paint_bounds, GradientBox::from_rect(square.bounds()));
  EXPECT_EQ(prepare(square, stroke(3, 1))->work_rect, square.bounds());
  // Aligned with the layer, a gradient spans the visible pixels (those at least half
  // covered) with the band around them.
  Layer framed = shape_layer({0, 0, 10, 10}, 0);
  for (int y = 2; y < 6; ++y) {
    for (int x = 3; x < 8; ++x) framed.pixels().pixel(x, y)[3] = 255;
  }
  framed.pixels().pixel(1, 1)[3] = 127;
  LayerStroke gradient = stroke(3, 0);
  gradient.gradient_fill = true;
  gradient.gradient = ramp_gradient(0);
  EXPECT_EQ(prepare(framed, gradient)->paint_bounds, (GradientBox{0.0, -1.0, 11.0, 10.0}));
  gradient.gradient.align = false;
  EXPECT_EQ(prepare(framed, gradient)->paint_bounds, (GradientBox{-4.0, -4.0, 18.0, 18.0}));
}

TEST(Stroke, ShapeBurstTakesThreeTapsAcrossTheBand) {
  const Layer square = shape_layer({0, 0, 10, 10});
  for (const bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    LayerStroke burst = stroke(4, 0);
    burst.gradient_fill = true;
    burst.gradient = ramp_gradient(5);
    burst.gradient.reverse = reverse;
    const auto prepared = prepare(square, burst);
    ASSERT_TRUE(prepared);
    EXPECT_TRUE(prepared->shape_burst);
    const auto paint = plan_prepared_stroke(square, *prepared, std::nullopt);
    ASSERT_TRUE(paint);
    EXPECT_EQ(paint->field, DissolveField::stroke);
    const auto plane_at = [&](const std::vector<float>& plane, int x, int y) {
      const Rect m = prepared->mask_rect;
      return plane[static_cast<std::size_t>((y - m.y) * m.width + (x - m.x))];
    };
    // Next to the shape the band position is 0.8, at the band's outer full pixel 0.2; one
    // band pixel is 1 / 5.
    struct Case {
      int x;
      float position;
    };
    for (const Case c : {Case{-1, 0.8f}, Case{-4, 0.2f}}) {
      EXPECT_NEAR(plane_at(prepared->mask->distance, c.x, 5), c.position, 1e-6f);
      float t[3] = {c.position - 0.2f, c.position, c.position + 0.2f};
      for (float& v : t) v = clamp_unit(reverse ? 1.0f - v : v);
      const LayerStyleGradient& g = burst.gradient;
      const float opacity = (gradient_stop_opacity(g, t[1], true) * 2 +
                             gradient_stop_opacity(g, t[0], true)) +
                            gradient_stop_opacity(g, t[2], true);
      EXPECT_NEAR(test::paint_alpha(paint, c.x, 5), opacity * 0.25f, 1e-5f) << c.x;
      const RgbColor c0 = gradient_color(g, t[0], true);
      const RgbColor c1 = gradient_color(g, t[1], true);
      const RgbColor c2 = gradient_color(g, t[2], true);
      const std::size_t i = static_cast<std::size_t>((5 - paint->area.y) * paint->area.width +
                                                     (c.x - paint->area.x));
      EXPECT_EQ(paint->colors[i].r, (c0.r + 2 * c1.r + c2.r + 2) / 4);
      EXPECT_EQ(paint->colors[i].g, (c0.g + 2 * c1.g + c2.g + 2) / 4);
    }
  }
}

TEST(Stroke, LinearGradientSpansTheGrownBounds) {
  // An outside stroke of size 3 around a 10 x 10 square; the gradient runs from left to
  // right over the bounds grown by the margin of 4, (-4, -4, 18, 18): from x = -4 (t = 0,
  // black at opacity 0.2) to x = 14 (t = 1, orange at opacity 1), a pixel measured at its
  // left edge, t = (x + 4) / 18.
  const Layer square = shape_layer({0, 0, 10, 10});
  LayerStroke s = stroke(3, 0);
  s.gradient_fill = true;
  s.gradient = ramp_gradient(0);
  s.gradient.angle = 0.0f;
  s.gradient.align = false;
  const auto prepared = prepare(square, s);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->paint_bounds, (GradientBox{-4.0, -4.0, 18.0, 18.0}));
  const auto paint = plan_prepared_stroke(square, *prepared, std::nullopt);
  ASSERT_TRUE(paint);
  for (int x = -3; x <= 12; ++x) {
    const float alpha = test::paint_alpha(paint, x, 5);
    if (x >= 0 && x < 10) {
      EXPECT_EQ(alpha, -1.0f) << x;  // the shape itself: no band
      continue;
    }
    const double t = (x + 4) / 18.0;
    const std::size_t i = static_cast<std::size_t>((5 - paint->area.y) * paint->area.width +
                                                   (x - paint->area.x));
    EXPECT_NEAR(paint->colors[i].r, 255.0 * t, 0.51) << x;
    EXPECT_NEAR(paint->colors[i].g, 128.0 * t, 0.51) << x;
    EXPECT_NEAR(alpha, 0.2 + 0.8 * t, 1e-5) << x;
  }
  const std::size_t left = static_cast<std::size_t>((5 - paint->area.y) * paint->area.width +
                                                    (-3 - paint->area.x));
  const std::size_t right = left + 15;
  EXPECT_LT(paint->colors[left].r, 30);
  EXPECT_GT(paint->colors[right].r, 225);
  EXPECT_LT(test::paint_alpha(paint, -3, 5), 0.35f);
  EXPECT_GT(test::paint_alpha(paint, 12, 5), 0.9f);
}

TEST(Stroke, PatternStrokeTakesTheTileLaidFromTheReferencePoint) {
  // A 3 x 2 tile of distinct colours, one pixel half transparent; the stroke's phase (1, 0)
  // plus the layer's reference point (2, 3) puts tile pixel (0, 0) at canvas (3, 3), so at
  // 100 % canvas pixel (x, y) shows tile pixel ((x - 3) mod 3, (y - 3) mod 2).
  PatternStore store;
  PatternResource water;
  water.id = "water";
  water.tile = PixelBuffer(3, 2, PixelFormat::rgba8());
  const std::uint8_t texels[2][3][4] = {
      {{10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 128}},
      {{100, 110, 120, 255}, {130, 140, 150, 255}, {160, 170, 180, 255}}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      for (int c = 0; c < 4; ++c) water.tile.pixel(x, y)[c] = texels[y][x][c];
    }
  }
  store.adopt(water);
  Layer square = shape_layer({0, 0, 10, 10});
  set_layer_effects_reference_point(square, 2.0, 3.0);
  LayerStroke s = stroke(2, 0);
  s.pattern_fill = true;
  s.pattern.pattern_id = "water";
  s.pattern.phase_x = 1.0f;
  const auto prepared = prepare_stroke_render(square, square.pixels(), kStrokeCanvas,
                                              square.bounds(), s, std::nullopt, nullptr, 0, &store);
  ASSERT_TRUE(prepared);
  const auto paint = plan_prepared_stroke(square, *prepared, std::nullopt);
  ASSERT_TRUE(paint);
  int checked = 0;
  for (int y = -2; y < 12; ++y) {
    for (int x = -2; x < 12; ++x) {
      const bool band = x < 0 || y < 0 || x >= 10 || y >= 10;
      const float alpha = test::paint_alpha(paint, x, y);
      if (!band) {
        EXPECT_EQ(alpha, -1.0f);
        continue;
      }
      const int tx = ((x - 3) % 3 + 3) % 3;
      const int ty = ((y - 3) % 2 + 2) % 2;
      const std::uint8_t* texel = texels[ty][tx];
      const std::size_t i = static_cast<std::size_t>((y - paint->area.y) * paint->area.width +
                                                     (x - paint->area.x));
      // The band is full within 2 pixels of the square's nearest pixel and fades over the
      // third, so the corners are rounded.
      const double dx = std::max({0 - x, x - 9, 0});
      const double dy = std::max({0 - y, y - 9, 0});
      const double coverage = std::clamp(3.0 - std::hypot(dx, dy), 0.0, 1.0);
      EXPECT_EQ(paint->colors[i], (RgbColor{texel[0], texel[1], texel[2]})) << x << "," << y;
      EXPECT_NEAR(alpha, coverage * texel[3] / 255.0, 1e-6) << x << "," << y;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 14 * 14 - 100);

  // Not linked with the layer, the phase alone places the tile: pixel (0, 0) at (1, 0).
  s.pattern.link_with_layer = false;
  const auto unlinked = prepare_stroke_render(square, square.pixels(), kStrokeCanvas,
                                              square.bounds(), s, std::nullopt, nullptr, 0, &store);
  ASSERT_TRUE(unlinked);
  const auto unlinked_paint = plan_prepared_stroke(square, *unlinked, std::nullopt);
  const std::size_t corner = static_cast<std::size_t>((-2 - unlinked_paint->area.y) *
                                                          unlinked_paint->area.width +
                                                      (-2 - unlinked_paint->area.x));
  EXPECT_EQ(unlinked_paint->colors[corner], (RgbColor{10, 20, 30}));  // tile (-3 mod 3, -2 mod 2)

  // A pattern the store does not hold, or no store: nothing is drawn, as for a pattern
  // overlay.
  s.pattern.pattern_id = "missing";
  EXPECT_FALSE(prepare_stroke_render(square, square.pixels(), kStrokeCanvas, square.bounds(), s,
                                     std::nullopt, nullptr, 0, &store));
  s.pattern.pattern_id = "water";
  EXPECT_FALSE(prepare(square, s));
}

TEST(Stroke, DrawAlphaEqualsWhatIsPainted) {
  Layer layer = shape_layer({0, 0, 12, 12});
  layer.set_opacity(0.6f);
  LayerMask mask;
  mask.bounds = {-5, -5, 22, 22};
  mask.pixels = PixelBuffer(22, 22, PixelFormat::gray8());
  mask.pixels.clear(255);
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 8; ++x) mask.pixels.pixel(x, y)[0] = 128;
  }
  layer.mask() = mask;
  struct Case {
    const char* name;
    bool gradient;
    std::int32_t style;
    bool hides;
  };
  for (const Case c : {Case{"colour", false, 0, false}, Case{"linear", true, 0, false},
                       Case{"radial", true, 1, true}, Case{"burst", true, 5, true}}) {
    SCOPED_TRACE(c.name);
    layer.layer_style().layer_mask_hides_effects = c.hides;
    LayerStroke s = stroke(3, 2);
    s.opacity = 0.7f;
    s.gradient_fill = c.gradient;
    s.gradient = ramp_gradient(c.style);
    const auto prepared = prepare(layer, s);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(prepared->effects_hidden, c.hides);
    const auto paint = plan_prepared_stroke(layer, *prepared, std::nullopt);
    ASSERT_TRUE(paint);
    const Rect m = prepared->mask_rect;
    int painted = 0;
    for (int y = paint->area.y; y < paint->area.y + paint->area.height; ++y) {
      for (int x = paint->area.x; x < paint->area.x + paint->area.width; ++x) {
        float e = prepared->mask->mask[static_cast<std::size_t>((y - m.y) * m.width + (x - m.x))];
        if (c.hides && e > 0.0f) e = e * layer_mask_alpha_at(layer, x, y);
        const float alpha = test::paint_alpha(paint, x, y);
        if (!(e > 0.0f)) {
          EXPECT_EQ(alpha, -1.0f) << x << "," << y;
          continue;
        }
        ++painted;
        EXPECT_EQ(alpha, prepared_stroke_draw_alpha(*prepared, layer, x, y, e)) << x << "," << y;
      }
    }
    EXPECT_GT(painted, 40);
    if (!c.gradient) {
      // A fully covered band pixel: layer opacity x stroke opacity, halved where a hiding
      // mask is at one half.
      EXPECT_FLOAT_EQ(test::paint_alpha(paint, 0, 6), 0.6f * 0.7f);
      EXPECT_FLOAT_EQ(test::paint_alpha(paint, 11, 6), 0.6f * 0.7f);
    } else if (c.hides) {
      EXPECT_FLOAT_EQ(prepared_stroke_draw_alpha(*prepared, layer, 0, 6, 128.0f / 255.0f) * 2.0f,
                      prepared_stroke_draw_alpha(*prepared, layer, 0, 6, 256.0f / 255.0f));
    }
  }
}

}  // namespace
}  // namespace kestro::render_detail
