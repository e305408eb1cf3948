// Tests of gradient position, colour, opacity, noise and dither.
#include "color/gradient.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace kestro {
namespace {

LayerStyleGradient black_to_white() {
  LayerStyleGradient g;
  g.color_stops = {{0.0f, {0, 0, 0}, 0.5f, 0}, {1.0f, {255, 255, 255}, 0.5f, 0}};
  return g;
}

TEST(Gradient, LinearPositionByBasis) {
  LayerStyleGradient g;
  g.angle = 0.0f;
  const Rect rect{0, 0, 100, 10};
  // Side to side: the ends lie on the rectangle's left and right edges and a pixel counts
  // from its left edge; snapped: the centre snaps to 50.5.
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 0, 5, GradientSpanBasis::side_to_side), 0.0f);
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 99, 5, GradientSpanBasis::side_to_side), 0.99f);
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 0, 5, GradientSpanBasis::snapped_extent), 0.0f);
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 99, 5, GradientSpanBasis::snapped_extent), 0.99f);
  g.reverse = true;
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 0, 5, GradientSpanBasis::side_to_side), 1.0f);
  EXPECT_NEAR(gradient_position(g, rect, 99, 5, GradientSpanBasis::side_to_side), 0.01f, 1e-6f);
  // Outside the rectangle the position is clamped.
  EXPECT_FLOAT_EQ(gradient_position(g, rect, 500, 5, GradientSpanBasis::side_to_side), 0.0f);
}

// Shape fills put the ends of the gradient on whole pixels (rounded down) and measure a
// pixel at its top-left corner; the figures are those of Photoshop's shape layers.
TEST(Gradient, SideToSideEndsLieOnWholePixels) {
  struct Case {
    const char* what;
    std::int32_t style;
    float angle;
    float scale;
    Rect rect;
    int x, y;
    float t;
  };
  const Case cases[] = {
      // Ends (0, 25) and (32, 6) instead of (0, 25.24) and (32, 6.76).
      {"linear at 30 degrees", 0, 30.0f, 1.0f, {0, 0, 32, 32}, 16, 15, 0.5068592f},
      // Ends (16, 32) and (16, 0): the cosine's rounding does not tilt the ramp.
      {"linear at 90 degrees, left", 0, 90.0f, 1.0f, {0, 0, 32, 32}, 0, 5, 0.84375f},
      {"linear at 90 degrees, right", 0, 90.0f, 1.0f, {0, 0, 32, 32}, 31, 5, 0.84375f},
      // Centre (48, 16), end (64, 6).
      {"radial", 1, 30.0f, 1.0f, {32, 0, 32, 32}, 58, 16, 0.5299989f},
      // Centre (80, 116), end (84, 124): the direction turns to atan 2 = 63.4 degrees.
      {"angle, at the end", 2, -60.0f, 0.5f, {64, 100, 32, 32}, 84, 124, 0.0f},
      {"angle, a quarter turn on", 2, -60.0f, 0.5f, {64, 100, 32, 32}, 88, 112, 0.75f},
      // Centre and end in one pixel: the exact half-pixel radius keeps positions finite.
      {"radial scaled into a pixel, centre", 1, 0.0f, 0.01f, {0, 0, 10, 10}, 5, 5, 0.0f},
      {"radial scaled into a pixel, beside", 1, 0.0f, 0.01f, {0, 0, 10, 10}, 6, 5, 1.0f},
  };
  for (const Case& c : cases) {
    LayerStyleGradient g;
    g.style = c.style;
    g.angle = c.angle;
    g.scale = c.scale;
    EXPECT_NEAR(gradient_position(g, c.rect, c.x, c.y, GradientSpanBasis::side_to_side), c.t, 1e-6f)
        << c.what;
  }
}

// A box whose edges fall between pixels, such as a path's bounds: the ends are found from
// the edges as they are, then moved down to whole pixels.
TEST(Gradient, PositionOverABoxWithFractionalEdges) {
  struct Case {
    const char* what;
    std::int32_t style;
    float angle;
    GradientBox box;
    GradientSpanBasis basis;
    int x, y;
    float t;
  };
  const GradientBox path{0.92, 0.928, 28.686, 28.686};
  const GradientBox strip{2.5, 3.25, 10.25, 6.25};
  const Case cases[] = {
      // Centre (15.263, 15.271), half chord 20.28 along (0.707, 0.707): ends (0.92, 0.928)
      // and (29.606, 29.614), moved to (0, 0) and (29, 29); t = (x + y - 29) / 58 + 0.5.
      {"linear at -45 degrees", 0, -45.0f, path, GradientSpanBasis::side_to_side, 10, 12,
       0.3793103f},
      {"linear at -45 degrees, further on", 0, -45.0f, path, GradientSpanBasis::side_to_side,
       20, 20, 0.6896552f},
      // Snapped: centre (floor(7.625) + 0.5, floor(6.375) + 0.5) = (7.5, 6.5), radius
      // floor(10.25 / 2) = 5; the pixel centre (10.5, 6.5) lies 3 from it.
      {"radial, snapped", 1, 0.0f, strip, GradientSpanBasis::snapped_extent, 10, 6, 0.6f},
  };
  for (const Case& c : cases) {
    LayerStyleGradient g;
    g.style = c.style;
    g.angle = c.angle;
    EXPECT_NEAR(gradient_position(g, c.box, c.x, c.y, c.basis), c.t, 1e-6f) << c.what;
  }
  // A box made from a Rect gives what the Rect gives.
  LayerStyleGradient g;
  g.angle = 30.0f;
  EXPECT_EQ(gradient_position(g, GradientBox::from_rect({0, 0, 32, 32}), 16, 15,
                              GradientSpanBasis::side_to_side),
            gradient_position(g, Rect{0, 0, 32, 32}, 16, 15, GradientSpanBasis::side_to_side));
}

// A placement that says its positions repeat down the columns (or along the rows) gives, at
// every pixel, the bits of the position at the same column in another row (or the same row in
// another column); it says so for linear gradients laid straight across or down (or near enough
// that their whole-pixel ends lie so), in either direction, reversed or not; and a row of
// positions is the positions one by one.
TEST(Gradient, PlacementsAlongOneAxisRepeatTheirPositions) {
  const std::array<GradientBox, 3> boxes{GradientBox{-40.0, 7.0, 121.0, 33.0},
                                         GradientBox{1000.25, -300.5, 57.75, 400.0},
                                         GradientBox{0.0, 0.0, 1.0, 1.0}};
  int said = 0;
  for (const int style : {0, 1, 2, 3, 4, 5}) {
    for (const float angle : {0.0f, 90.0f, 180.0f, -90.0f, 270.0f, 45.0f, 0.5f}) {
      for (const bool reverse : {false, true}) {
        for (const GradientBox& box : boxes) {
          LayerStyleGradient g;
          g.style = style;
          g.angle = angle;
          g.reverse = reverse;
          g.offset_x = 12.5f;
          g.offset_y = -30.0f;
          g.scale = 0.8f;
          const GradientPlacement placement(g, box, GradientSpanBasis::side_to_side);
          const bool linear = style == 0 || style == 5;
          const bool straight = std::fmod(angle, 90.0f) == 0.0f;
          // (Over a box too small for whole-pixel ends, the ends keep the angle's rounding.)
          const bool one_axis = placement.same_down_columns() || placement.same_along_rows();
          EXPECT_TRUE(!one_axis || linear);
          if (box.width > 1.0 && linear && straight) {
            EXPECT_TRUE(one_axis) << style << " " << angle;
          }
          said += placement.same_down_columns() + placement.same_along_rows();
          const int x0 = int(box.x) - 20;
          const int y0 = int(box.y) - 20;
          std::array<float, 200> row{};
          for (int y = y0; y < y0 + int(box.height) + 40; y += 3) {
            placement.row_positions(x0, y, int(row.size()), row.data());
            for (int i = 0; i < int(row.size()); ++i) {
              const auto bits = [](float t) { return std::bit_cast<std::uint32_t>(t); };
              const float t = placement.position(x0 + i, y);
              ASSERT_EQ(bits(row[std::size_t(i)]), bits(t));
              if (placement.same_down_columns()) {
                ASSERT_EQ(bits(placement.position(x0 + i, y0 - 7)), bits(t));
              }
              if (placement.same_along_rows()) {
                ASSERT_EQ(bits(placement.position(x0 - 9, y)), bits(t));
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(said, 0);
}

TEST(Gradient, PositionByStyle) {
  LayerStyleGradient g;
  g.angle = 0.0f;
  const Rect rect{10, 20, 40, 40};  // snapped centre (30.5, 40.5), span 40, d = 20
  const auto at = [&](int style, int x, int y) {
    g.style = style;
    return gradient_position(g, rect, x, y, GradientSpanBasis::snapped_extent);
  };
  EXPECT_FLOAT_EQ(at(1, 30, 40), 0.0f);                        // radial, at the centre
  EXPECT_FLOAT_EQ(at(1, 40, 40), 0.5f);                        // radial, 10 along
  EXPECT_NEAR(at(1, 36, 48), 0.5f, 1e-6f);                     // radial, 6 and 8 away
  EXPECT_FLOAT_EQ(at(2, 30, 40), 0.25f);                       // angle, at the centre
  EXPECT_NEAR(at(2, 30, 50), 0.25f, 1e-6f);                    // angle, straight down
  EXPECT_NEAR(at(2, 20, 40), 0.5f, 1e-6f);                     // angle, straight left
  EXPECT_NEAR(at(2, 30, 30), 0.75f, 1e-6f);                    // angle, straight up
  EXPECT_FLOAT_EQ(at(3, 20, 40), 0.5f);                        // reflected
  EXPECT_FLOAT_EQ(at(4, 35, 45), 0.5f);                        // diamond
  EXPECT_FLOAT_EQ(at(5, 40, 40), at(0, 40, 40));               // shape burst as linear
  EXPECT_FLOAT_EQ(at(9, 40, 40), 0.0f);                        // unknown style
  // 90 degrees runs upward: the top row is the end of the gradient.
  g.style = 0;
  g.angle = 90.0f;
  EXPECT_NEAR(gradient_position(g, rect, 30, 20, GradientSpanBasis::snapped_extent), 1.0f, 1e-6f);
}

TEST(Gradient, ColourOfStops) {
  LayerStyleGradient g = black_to_white();
  EXPECT_EQ(gradient_color(g, 0.25f, false), (RgbColor{64, 64, 64}));
  g.color_stops[1].midpoint = 0.25f;
  EXPECT_EQ(gradient_color(g, 0.25f, false), (RgbColor{128, 128, 128}));
  g.interpolation = 2;
  g.color_stops[1].midpoint = 0.5f;
  EXPECT_EQ(gradient_color(g, 0.5f, false), (RgbColor{188, 188, 188}));
  g.interpolation = 1;
  EXPECT_EQ(gradient_color(g, 0.5f, false), (RgbColor{99, 99, 99}));
  // Asked for the smoothness curve, Oklab follows it too: for two stops the lightness at
  // 0.25 becomes 0.25 / 2 + 3 x 0.25^2 / 2 - 0.25^3 = 0.203125, a grey of linear value
  // 0.203125^3, encoded 22.66; without it the lightness 0.25 gives 33.5. The middle stays.
  EXPECT_EQ(gradient_color(g, 0.25f, true), (RgbColor{23, 23, 23}));
  EXPECT_EQ(gradient_color(g, 0.25f, false), (RgbColor{34, 34, 34}));
  EXPECT_EQ(gradient_color(g, 0.5f, true), (RgbColor{99, 99, 99}));
  g.smoothness = 0;
  EXPECT_EQ(gradient_color(g, 0.25f, true), (RgbColor{34, 34, 34}));

  LayerStyleGradient none;
  EXPECT_EQ(gradient_color(none, 0.5f, false), (RgbColor{128, 128, 128}));

  // Before the first and after the last stop: exactly that stop's colour, by any method.
  LayerStyleGradient inner;
  inner.color_stops = {{0.2f, {10, 200, 30}, 0.5f, 0}, {0.8f, {250, 5, 99}, 0.5f, 0}};
  for (int method : {0, 1, 2, 3}) {
    inner.interpolation = method;
    EXPECT_EQ(gradient_color(inner, 0.1f, true), (RgbColor{10, 200, 30})) << method;
    EXPECT_EQ(gradient_color(inner, 0.9f, true), (RgbColor{250, 5, 99})) << method;
  }
}

TEST(Gradient, SmoothnessBendsClassicSegments) {
  LayerStyleGradient g;
  g.color_stops = {{0.0f, {0, 0, 0}, 0.5f, 0},
                   {0.5f, {200, 200, 200}, 0.5f, 0},
                   {1.0f, {0, 0, 0}, 0.5f, 0}};
  // Catmull-Rom through 0, 0, 200, 0 at f = 0.5 gives 112.5; the straight line 100.
  g.smoothness = 4096;
  EXPECT_EQ(gradient_color(g, 0.25f, false), (RgbColor{113, 113, 113}));
  g.smoothness = 0;
  EXPECT_EQ(gradient_color(g, 0.25f, true), (RgbColor{100, 100, 100}));
  // Two stops bend only when smoothing is asked for: with the ends as their own
  // neighbours the Catmull-Rom ramp is (f + 3f² − 2f³)/2, 0.203125 at f = 0.25.
  LayerStyleGradient two = black_to_white();
  EXPECT_EQ(gradient_color(two, 0.25f, false), (RgbColor{64, 64, 64}));
  EXPECT_EQ(gradient_color(two, 0.25f, true), (RgbColor{52, 52, 52}));
  // Over linear-light values (method 3) the same ramp gives 0.203125 of white in linear
  // light: 1.055 x 0.203125^(1/2.4) - 0.055 = 0.48803 of 255.
  two.interpolation = 3;
  EXPECT_EQ(gradient_color(two, 0.25f, true), (RgbColor{124, 124, 124}));
  EXPECT_EQ(gradient_color(two, 0.5f, true), (RgbColor{188, 188, 188}));
}

// The curve never leaves the range of the segment's two stops, as in Photoshop's gradients:
// Catmull-Rom through 239, 239, 245, 0 at f = 0.5 overshoots to 257.3; it stays at 245.
TEST(Gradient, SmoothingStaysBetweenTheSegmentsStops) {
  LayerStyleGradient g;
  g.color_stops = {{0.0f, {239, 10, 239}, 0.5f, 0},
                   {0.5f, {245, 0, 245}, 0.5f, 0},
                   {1.0f, {0, 255, 0}, 0.5f, 0}};
  // Green through 10, 10, 0, 255 undershoots to -10.9 and stays at 0.
  EXPECT_EQ(gradient_color(g, 0.25f, true), (RgbColor{245, 0, 245}));
  // Through 239, 245, 0, 0 at f = 0.5: 122.875 (green 126.875), inside the segment.
  EXPECT_EQ(gradient_color(g, 0.75f, true), (RgbColor{123, 127, 123}));
}

TEST(Gradient, Opacity) {
  LayerStyleGradient g;
  EXPECT_EQ(gradient_stop_opacity(g, 0.3f, true), 1.0f);
  g.alpha_stops = {{0.0f, 1.0f, 0.5f}, {1.0f, 0.0f, 0.5f}};
  EXPECT_FLOAT_EQ(gradient_stop_opacity(g, 0.25f, false), 0.75f);
  EXPECT_FLOAT_EQ(gradient_stop_opacity(g, 0.25f, true), 0.796875f);
  g.smoothness = 0;
  EXPECT_FLOAT_EQ(gradient_stop_opacity(g, 0.25f, true), 0.75f);
  g.type = 1;
  EXPECT_EQ(gradient_stop_opacity(g, 0.3f, false), 1.0f);
}

TEST(Gradient, NoiseChannelsFollowSeedRoughnessAndRange) {
  LayerStyleGradient g;
  g.type = 1;
  g.noise.roughness = 0;
  g.noise.minimum = {20, 0, 50, 10};
  g.noise.maximum = {60, 100, 50, 30};
  g.noise.transparency = true;
  // Roughness 0 flattens every octave to 0.5: the middle of each channel's range.
  EXPECT_EQ(gradient_color(g, 0.37f, false), (RgbColor{102, 128, 128}));
  EXPECT_FLOAT_EQ(gradient_stop_opacity(g, 0.9f, false), 0.2f);

  g.noise.roughness = 4096;
  g.noise.minimum = {0, 0, 0, 0};
  g.noise.maximum = {100, 100, 100, 100};
  g.noise.seed = 7;
  const RgbColor a = gradient_color(g, 0.4f, false);
  EXPECT_EQ(gradient_color(g, 0.4f, false), a);
  bool varies = false;
  for (int i = 0; i < 20; ++i) {
    varies = varies || gradient_color(g, i / 20.0f, false) != a;
  }
  EXPECT_TRUE(varies);
  g.noise.seed = 8;
  bool seed_matters = false;
  for (int i = 0; i < 20; ++i) {
    LayerStyleGradient other = g;
    other.noise.seed = 7;
    seed_matters = seed_matters || gradient_color(g, i / 20.0f, false) !=
                                       gradient_color(other, i / 20.0f, false);
  }
  EXPECT_TRUE(seed_matters);
}

TEST(Gradient, NoiseColourModels) {
  LayerStyleGradient g;
  g.type = 1;
  g.noise.roughness = 0;  // every channel 0.5 of its range
  g.noise.minimum = {0, 100, 100, 0};
  g.noise.maximum = {0, 100, 100, 100};
  g.noise.color_model = 0;
  EXPECT_EQ(gradient_color(g, 0.5f, false), (RgbColor{0, 255, 255}));
  g.noise.color_model = 1;  // hue 0, full saturation and brightness: red
  EXPECT_EQ(gradient_color(g, 0.5f, false), (RgbColor{255, 0, 0}));
  g.noise.minimum = {100, 50, 50, 0};
  g.noise.maximum = {100, 50, 50, 100};
  g.noise.color_model = 2;  // Oklab L = 1, a = b = 0: white
  EXPECT_EQ(gradient_color(g, 0.5f, false), (RgbColor{255, 255, 255}));
}

TEST(Gradient, Dither) {
  LayerStyleGradient g;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      ASSERT_EQ(apply_gradient_dither(g, {0, 128, 255}, x, y), (RgbColor{0, 128, 255}));
    }
  }
  g.dither = true;
  LayerStyleGradient dithered_ramp = black_to_white();
  dithered_ramp.dither = true;
  int offsets[4] = {0, 0, 0, 0};
  for (int y = -8; y < 24; ++y) {
    for (int x = -8; x < 24; ++x) {
      const RgbColor c = apply_gradient_dither(g, {0, 128, 255}, x, y);
      const int offset = c.g - 128;
      ASSERT_GE(offset, -1);
      ASSERT_LE(offset, 2);
      ++offsets[offset + 1];
      EXPECT_EQ(c.r, std::max(0, offset));
      EXPECT_EQ(c.b, std::min(255, 255 + offset));
      const auto grey = static_cast<std::uint8_t>(128 + offset);
      EXPECT_EQ(gradient_color_dithered(dithered_ramp, 0.5f, x, y, false),
                (RgbColor{grey, grey, grey}));
    }
  }
  for (int count : offsets) {
    EXPECT_GT(count, 150);  // all four offsets occur, about evenly
  }
}

}  // namespace
}  // namespace kestro
