// The pixels of brush dabs and segments against a model of the tip written from its
// definition: the soft edge's smootherstep, elliptic and square tips turned by their angle,
// the capsule of a round segment and the build-up of stamped square dabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "busy_tool_document.h"
#include "paint_reference.h"
#include "tool_test_support.h"
#include "tools/brush_painting.h"

namespace kestro {
namespace {

using test::ToolDocument;

// Paints with the real brush and compares the bytes with a double-precision model that starts from
// the same busy pixels. The model gives a coverage per pixel, which the reference paint or erase
// step then blends into the expected image. A dab takes its coverage from the offset to its
// centre, and a round segment or stroke from the distance to its line, blended once. Square
// segments are instead replayed dab by dab, since each dab there is blended over the last.
// Document and expected image must both have the size set here.
constexpr int kBrushW = 64;
constexpr int kBrushH = 56;

// An aggregate filled by position in the tests, so the field order matters: {21, 100} is size 21
// with softness 100. Softness and roundness are percentages and the angle is in degrees.
struct BrushTipModel {
  int size = 12;
  int softness = 0;
  int roundness = 100;
  double angle = 0.0;
  bool square = false;
};

// Coverage of the pixel offset (dx, dy) from a dab centre.
double brush_model_coverage(const BrushTipModel& tip, double dx, double dy) {
  // The radius is halved in integers, so sizes 12 and 13 both give 6.
  const int R = std::max(tip.size, 1) / 2;
  const double r = std::clamp(tip.roundness, 1, 100);
  // The half-width across the tip: size 30 at roundness 40 gives 15 x 0.4 = 6. The floor of 0.5
  // keeps very flat tips from vanishing between pixels.
  const double minor = std::max(R * r / 100.0, 0.5);
  // Coverage at distance d along a radius of R: solid up to I, then a fade of width F down to 0 at
  // R.
  const auto edge = [&](double d) {
    if (d > R) return 0.0;
    if (tip.softness <= 0) return 1.0;
    // The fade is at least one pixel wide. Size 13 at softness 5 has R = 6, and 0.3 is raised to
    // 1, so the tip is solid to 5 and fades out at 6.
    const double F = std::max(R * std::min(tip.softness, 100) / 100.0, 1.0);
    const double I = std::max(R - F, 0.0);
    if (d <= I) return 1.0;
    return 1.0 - test::reference_smootherstep(std::clamp((d - I) / F, 0.0, 1.0));
  };
  const double th = tip.angle * std::numbers::pi / 180.0;
  // Turns the offset into the tip's own axes, u along it and v across it. An offset lying in the
  // direction of the angle gets v = 0.
  const double u = dx * std::cos(th) + dy * std::sin(th);
  const double v = -dx * std::sin(th) + dy * std::cos(th);
  if (tip.square) {
    const double axis = std::fmod(std::fabs(tip.angle), 90.0);
    // A hard, full square at a multiple of 90 degrees is a plain box. The remainder is tested near
    // both 0 and 90 because rounding can leave it just below 90.
    if (tip.softness <= 0 && tip.roundness >= 99 && (axis < 1e-9 || axis > 89.999999999)) {
      // Open on one side and closed on the other, so the box holds exactly 2R + 1 pixels per axis
      // wherever the centre falls. Size 9 at 20.5 has R = 4 and covers 16 to 24.
      return (dx > -1 - R && dx <= R && dy > -1 - R && dy <= R) ? 1.0 : 0.0;
    }
    // The larger of the two scaled offsets is 1 on the outline of the rectangle. Multiplying by R
    // lets edge() treat it like a radius, so the fade narrows along the shorter side.
    const double m = std::max(std::fabs(u) / R, std::fabs(v) / minor);
    return m > 1.0 ? 0.0 : edge(m * R);
  }
  if (tip.roundness >= 99) return edge(std::hypot(dx, dy));
  // The same scaling for an ellipse: with R = 15 and a minor radius of 6, an offset of 3 across
  // the tip counts as 0.5 x 15 = 7.5.
  return edge(std::sqrt(u * u / (R * R) + v * v / (minor * minor)) * R);
}

// Every byte of the document against the model painted with `coverage(x, y)`.
template <class Coverage>
void expect_brush_pixels(const ToolDocument& doc, EditColor color, bool erase, Coverage coverage) {
  std::vector<std::uint8_t> expected = test::reference_busy_rgba(kBrushW, kBrushH);
  int wrong = 0;
  for (int y = 0; y < kBrushH; ++y) {
    for (int x = 0; x < kBrushW; ++x) {
      std::uint8_t* want = &expected[(std::size_t(y) * kBrushW + x) * 4];
      // The coverage is rounded to float before blending, because the comparison is exact and a
      // double could tip a byte over a rounding edge.
      const double c = double(float(coverage(x, y)));
      if (erase) {
        test::reference_erase(want, color, c);
      } else {
        test::reference_paint(want, color, c);
      }
      const EditColor got = doc.at(x, y);
      const bool same = got.r == want[0] && got.g == want[1] && got.b == want[2] && got.a == want[3];
      // The order of the operands matters: the counter grows for differing pixels alone. Messages
      // stop after five, but the count goes on for the final check.
      if (!same && ++wrong <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(got.r) << " " << int(got.g)
                      << " " << int(got.b) << " " << int(got.a) << " expected " << int(want[0]) << " "
                      << int(want[1]) << " " << int(want[2]) << " " << int(want[3]) << " (coverage "
                      << c << ")";
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

EditOptions brush_options_of(const BrushTipModel& tip, EditColor color) {
  EditOptions o;
  o.size = tip.size;
  o.softness = tip.softness;
  o.roundness = tip.roundness;
  o.angle = tip.angle;
  o.square_tip = tip.square;
  o.color = color;
  return o;
}

TEST(BrushValues, DabsMatchTheTipModel) {
  struct Case {
    const char* name;
    BrushTipModel tip;
    double x, y;
    EditColor color;
    bool erase;
  };
  const Case cases[] = {
      {"soft round, feather over the whole radius", {21, 100}, 30.3, 25.6, {200, 60, 30, 255}, false},
      {"half soft round, hard core", {16, 50}, 20.0, 30.0, {10, 220, 90, 180}, false},
      {"slightly soft, feather of one pixel", {13, 5}, 40.5, 12.25, {0, 0, 0, 255}, false},
      {"soft elliptic turned +30", {30, 30, 40, 30.0}, 32.5, 30.25, {250, 250, 0, 230}, false},
      {"soft elliptic turned -30", {30, 30, 40, -30.0}, 32.5, 30.25, {250, 250, 0, 230}, false},
      {"soft square turned 20", {20, 40, 70, 20.0, true}, 25.2, 27.7, {40, 0, 255, 255}, false},
      {"hard square on the axes", {9, 0, 100, 0.0, true}, 20.5, 20.5, {255, 255, 255, 255}, false},
      {"soft round eraser", {21, 60}, 30.0, 28.0, {0, 0, 0, 200}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = test::busy_tool_document(kBrushW, kBrushH);
    paint_brush_dab(doc.document, doc.id, c.x, c.y, brush_options_of(c.tip, c.color), c.erase);
    // Pixels are sampled at their integer coordinates with no half-pixel shift: for a centre at
    // 30.3, pixel 30 lies 0.3 to the left.
    expect_brush_pixels(doc, c.color, c.erase,
                        [&](int x, int y) { return brush_model_coverage(c.tip, x - c.x, y - c.y); });
  }
}

// The brush tip's angle turns it clockwise on screen (y down): a tip at +30 degrees lies
// along the direction (cos 30, sin 30), so the pixel 10 along that line is inside and its
// mirror across the x axis is not.
TEST(BrushValues, TipAngleTurnsTowardsPositiveY) {
  ToolDocument doc(64, 64, PixelFormat::rgba8(), {0, 0, 0, 0});
  // The half-axes are 15 and 3. The offset (9, 5) is about 0.2 off the long axis and so inside,
  // while (9, -5) is about 8.8 off it and outside.
  const BrushTipModel tip{30, 0, 20, 30.0};
  paint_brush_dab(doc.document, doc.id, 32.0, 32.0, brush_options_of(tip, {0, 0, 0, 255}), false);
  EXPECT_EQ(doc.at(32 + 9, 32 + 5).a, 255);  // (10 cos 30, 10 sin 30) rounded
  EXPECT_EQ(doc.at(32 + 9, 32 - 5).a, 0);
  EXPECT_EQ(doc.at(32 - 9, 32 - 5).a, 255);
}

// Distance from (px, py) to the segment, the round segment's capsule.
double brush_segment_distance(double px, double py, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double l2 = dx * dx + dy * dy;
  // A segment of no length would divide by zero, so it is measured from its start point, which
  // makes the capsule a plain dab.
  double t = l2 <= 0x1p-52 ? 0.0 : ((px - x0) * dx + (py - y0) * dy) / l2;
  // Clamping to the ends is what rounds off the capsule beyond them.
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// Each pixel is blended once with the coverage at its distance from the line. Overlapping dabs
// would build up instead, which the translucent diagonal case would show.
TEST(BrushValues, RoundSegmentsPaintTheirCapsuleOnce) {
  struct Case {
    const char* name;
    int size, softness;
    double x0, y0, x1, y1;
    EditColor color;
    bool erase;
  };
  const Case cases[] = {
      {"soft diagonal", 15, 70, 10.2, 12.5, 40.7, 30.1, {255, 0, 128, 160}, false},
      {"hard steep", 10, 0, 50.0, 5.0, 44.5, 50.0, {0, 0, 255, 255}, false},
      {"soft point", 12, 100, 20.4, 40.4, 20.4, 40.4, {90, 90, 90, 255}, false},
      {"soft eraser", 14, 40, 5.0, 50.0, 58.0, 8.0, {0, 0, 0, 255}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = test::busy_tool_document(kBrushW, kBrushH);
    const BrushTipModel tip{c.size, c.softness};
    paint_brush_segment(doc.document, doc.id, c.x0, c.y0, c.x1, c.y1, brush_options_of(tip, c.color),
                        c.erase);
    expect_brush_pixels(doc, c.color, c.erase, [&](int x, int y) {
      const double d = brush_segment_distance(x, y, c.x0, c.y0, c.x1, c.y1);
      // The distance stands in for dx with dy at 0, which works because a round tip depends on the
      // length of the offset alone.
      return brush_model_coverage(tip, d, 0.0);
    });
  }
}

// Square and elliptic tips stamp a dab every max(size / 8, 1) pixels, each composited over
// the result of the one before.
TEST(BrushValues, StampedSegmentsBuildUpDabByDab) {
  const BrushTipModel tip{16, 50, 60, 25.0, true};
  // A low alpha keeps the build-up visible, as pixels under several dabs are still far from
  // saturated.
  const EditColor color{255, 200, 0, 90};
  const double x0 = 12.0, y0 = 14.0, x1 = 43.0, y1 = 38.5;
  ToolDocument doc = test::busy_tool_document(kBrushW, kBrushH);
  paint_brush_segment(doc.document, doc.id, x0, y0, x1, y1, brush_options_of(tip, color), false);

  std::vector<std::uint8_t> expected = test::reference_busy_rgba(kBrushW, kBrushH);
  const double length = std::hypot(x1 - x0, y1 - y0);
  // The length is about 39.5, so k = 20 and the dabs are slightly less than 2 apart. Rounding up
  // lets a dab land on both ends, 21 in all.
  const int k = int(std::ceil(length / 2.0));  // step max(16 x 0.125, 1) = 2
  for (int i = 0; i <= k; ++i) {
    const double t = double(i) / k;
    const double cx = x0 + t * (x1 - x0), cy = y0 + t * (y1 - y0);
    for (int y = 0; y < kBrushH; ++y) {
      for (int x = 0; x < kBrushW; ++x) {
        const double c = double(float(brush_model_coverage(tip, x - cx, y - cy)));
        // Dabs must be blended in path order into the same buffer, as each one works on bytes
        // already rounded by the one before.
        test::reference_paint(&expected[(std::size_t(y) * kBrushW + x) * 4], color, c);
      }
    }
  }
  int wrong = 0;
  for (int y = 0; y < kBrushH; ++y) {
    for (int x = 0; x < kBrushW; ++x) {
      const std::uint8_t* want = &expected[(std::size_t(y) * kBrushW + x) * 4];
      const EditColor got = doc.at(x, y);
      wrong += got.r != want[0] || got.g != want[1] || got.b != want[2] || got.a != want[3];
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A whole stroke gives each pixel the strongest coverage of its parts, applied once.
TEST(BrushValues, StrokeTakesTheStrongestCoverageOfItsParts) {
  const BrushTipModel tip{18, 80};
  const EditColor color{30, 200, 100, 200};
  const std::vector<std::pair<double, double>> points = {{10.5, 10.0}, {50.0, 20.5}, {20.0, 45.0}};
  ToolDocument doc = test::busy_tool_document(kBrushW, kBrushH);
  paint_brush_stroke(doc.document, doc.id, points, brush_options_of(tip, color), false);
  expect_brush_pixels(doc, color, false, [&](int x, int y) {
    // Starts from the dab at the first point and takes the maximum over the segments. Around the
    // corner at (50, 20.5) two capsules overlap, and blending both would paint those pixels twice.
    double best = brush_model_coverage(tip, x - points[0].first, y - points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const double d = brush_segment_distance(x, y, points[i - 1].first, points[i - 1].second,
                                              points[i].first, points[i].second);
      best = std::max(best, brush_model_coverage(tip, d, 0.0));
    }
    return best;
  });
}

}  // namespace
}  // namespace kestro
