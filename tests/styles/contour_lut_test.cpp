// Tests of contour lookup tables: the linear test, the spline pieces and sampling.
#include "styles/contour_lut.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestro {
namespace {

// Checks how contour points become a 256-entry byte table and how that table is read back. Points
// go through this helper into the linearity check or the table builder, and the results are
// compared with hand-worked entries or with the identity ramp. Sampling is tested apart from
// building, on a table filled by hand.
StyleContour contour(std::vector<StyleContourPoint> points) {
  StyleContour c;
  c.points = std::move(points);
  return c;
}

std::array<unsigned char, 256> identity() {
  std::array<unsigned char, 256> table{};
  for (std::size_t i = 0; i < 256; ++i) {
    table[i] = static_cast<unsigned char>(i);
  }
  return table;
}

// The check looks at the stored points, not at the curve they draw: reversed ends and a third
// point on the diagonal fail it, though the reversed ends still build the identity table. No
// points count as linear.
TEST(ContourLut, LinearTest) {
  struct Case {
    const char* name;
    StyleContour contour;
    bool linear;
  };
  const Case cases[] = {
      {"no points", contour({}), true},
      {"the default line", contour({{0, 0, false}, {255, 255, true}}), true},
      {"reversed", contour({{255, 255, false}, {0, 0, false}}), false},
      {"three points on the diagonal",
       contour({{0, 0, false}, {128, 128, false}, {255, 255, false}}), false},
      {"a bent line", contour({{0, 0, false}, {255, 200, false}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(style_contour_is_linear(c.contour), c.linear);
  }
}

TEST(ContourLut, IdentityTables) {
  // Fewer than two distinct x positions cannot define a curve, so zero points, one point or two
  // points sharing x = 40 give the identity. The last contour shows that point order does not
  // matter.
  for (const StyleContour& c :
       {contour({}), contour({{40, 90, false}}), contour({{40, 90, false}, {40, 10, true}}),
        contour({{0, 0, false}, {255, 255, false}}), contour({{255, 255, false}, {0, 0, false}})}) {
    EXPECT_EQ(build_style_contour_lut(c), identity());
  }
}

TEST(ContourLut, WorkedTables) {
  const auto smooth =
      build_style_contour_lut(contour({{0, 0, false}, {128, 255, false}, {255, 0, false}}));
  for (int i = 124; i <= 132; ++i) {
    EXPECT_EQ(smooth[static_cast<std::size_t>(i)], 255) << i;
  }
  // A natural cubic spline gives about 238.3 here; straight pieces would give 199.
  EXPECT_EQ(smooth[100], 238);

  const auto cornered =
      build_style_contour_lut(contour({{0, 0, false}, {128, 255, true}, {255, 0, false}}));
  EXPECT_EQ(cornered[0], 0);
  // The corner flag on the middle point splits the curve into straight pieces: 64 x 255 / 128 =
  // 127.5, rounded up.
  EXPECT_EQ(cornered[64], 128);
  EXPECT_EQ(cornered[128], 255);
  EXPECT_EQ(cornered[255], 0);
  EXPECT_EQ(cornered[2], 4);

  const auto ends = build_style_contour_lut(contour({{50, 100, false}, {200, 20, false}}));
  // Entries outside the points hold the nearest end's value, 100 before x = 50 and 20 after x =
  // 200.
  EXPECT_EQ(ends[0], 100);
  EXPECT_EQ(ends[50], 100);
  EXPECT_EQ(ends[125], 60);
  EXPECT_EQ(ends[200], 20);
  EXPECT_EQ(ends[255], 20);

  // Clamped before use: (-10, 300) acts as (0, 255).
  EXPECT_EQ(build_style_contour_lut(contour({{-10, 300, false}, {255, 0, false}})),
            build_style_contour_lut(contour({{0, 255, false}, {255, 0, false}})));
}

TEST(ContourLut, Sampling) {
  std::array<unsigned char, 256> table{};
  table[0] = 10;
  table[127] = 100;
  table[128] = 200;
  table[255] = 51;
  struct Case {
    float t;
    bool interpolate;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // At t = 0.5 the position is 127.5: interpolation averages 100 and 200, while nearest lookup
  // rounds up to entry 128. Values outside 0..1 clamp to the end entries, and NaN reads entry 0.
  for (const Case c : {Case{1.0f, true, 51 / 255.0f}, Case{1.0f, false, 51 / 255.0f},
                       Case{7.0f, true, 51 / 255.0f}, Case{-0.5f, false, 10 / 255.0f},
                       Case{0.5f, false, 200 / 255.0f}, Case{0.5f, true, 150 / 255.0f},
                       Case{nan, true, 10 / 255.0f}, Case{nan, false, 10 / 255.0f},
                       Case{std::numeric_limits<float>::infinity(), false, 51 / 255.0f}}) {
    EXPECT_FLOAT_EQ(sample_style_contour_lut(table, c.t, c.interpolate), c.expected)
        << c.t << " " << c.interpolate;
  }
}

}  // namespace
}  // namespace kestro
