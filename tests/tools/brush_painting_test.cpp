// Tests of brush dabs, segments, lines and strokes.
#include "tools/brush_painting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "tool_test_support.h"

namespace kestro {
namespace {

using test::ToolDocument;

// Dabs, segments, lines and strokes are painted on small one-layer documents and the resulting
// alpha is checked pixel by pixel. Most tests start from the transparent canvas made here, so any
// alpha above 0 was put there by the brush, and `painted` collects exactly those pixels.
// Half-opaque colours reveal whether overlapping parts were painted once or built up. The
// rectangle returned by a paint call is checked against the pixels it touched, and is empty when
// nothing was painted.
ToolDocument transparent(int w = 100, int h = 80) {
  return ToolDocument(w, h, PixelFormat::rgba8(), {0, 0, 0, 0});
}

// The size is a diameter and the colour's alpha acts as the opacity. Tests that need a square tip
// or hooks set them on the returned options.
EditOptions brush(int size, int softness = 0, EditColor color = {0, 0, 0, 255}) {
  EditOptions options;
  options.size = size;
  options.softness = softness;
  options.color = color;
  return options;
}

// Every pixel of the canvas whose alpha differs from 0, with its alpha.
std::vector<std::pair<std::pair<int, int>, int>> painted(const ToolDocument& doc) {
  // Positions are canvas coordinates, row by row. The list stands for brush marks only on a canvas
  // that began fully transparent.
  std::vector<std::pair<std::pair<int, int>, int>> out;
  for (int y = 0; y < doc.document.height(); ++y) {
    for (int x = 0; x < doc.document.width(); ++x) {
      if (doc.at(x, y).a != 0) out.push_back({{x, y}, doc.at(x, y).a});
    }
  }
  return out;
}

TEST(PaintBrushDab, RoundHardDabCoversPixelsWithinTheRadius) {
  ToolDocument doc = transparent();
  const Rect changed = paint_brush_dab(doc.document, doc.id, 50.5, 50.5, brush(12), false);
  int count = 0;
  for (int y = 40; y < 62; ++y) {
    for (int x = 40; x < 62; ++x) {
      // Distances run from the whole-number pixel position to the centre, with no half-pixel
      // shift, and the radius of 6 is inclusive.
      const double d2 = (x - 50.5) * (x - 50.5) + (y - 50.5) * (y - 50.5);
      EXPECT_EQ(doc.at(x, y).a, d2 <= 36.0 ? 255 : 0) << x << "," << y;
      count += d2 <= 36.0;
    }
  }
  // The loop looks only at a window around the dab; the equal totals show that nothing was painted
  // outside it.
  EXPECT_EQ(int(painted(doc).size()), count);
  // Pixels 45 to 56 lie within 6 of 50.5, the outermost 5.5 away, which gives 12 columns and rows.
  EXPECT_EQ(changed, (Rect{45, 45, 12, 12}));
}

TEST(PaintBrushDab, OnePixelTips) {
  struct Case {
    const char* name;
    bool square;
    double x;
    bool paints;
  };
  // At 10.5 in both directions no pixel is close enough for the round tip. The square tip has
  // pixels 10 and 11 equally near and must take only the first, so that it stays one pixel wide.
  const Case cases[] = {{"round on the pixel", false, 10.0, true},
                        {"round between pixels", false, 10.5, false},
                        {"square on the pixel", true, 10.0, true},
                        {"square between pixels", true, 10.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = transparent();
    EditOptions options = brush(1);
    options.square_tip = c.square;
    const Rect changed = paint_brush_dab(doc.document, doc.id, c.x, c.x, options, false);
    EXPECT_EQ(changed, c.paints ? (Rect{10, 10, 1, 1}) : Rect{});
    EXPECT_EQ(painted(doc).size(), c.paints ? 1u : 0u);
  }
}

TEST(PaintBrushDab, SoftEdgeFallsOffBySmootherstep) {
  ToolDocument doc = transparent();
  paint_brush_dab(doc.document, doc.id, 50, 50, brush(20, 100), false);
  EXPECT_EQ(doc.at(50, 50).a, 255);
  // Distance 5 of radius 10 is t = 0.5, where smootherstep is 6/32 - 15/16 + 10/8 = 0.5; half of
  // 255 rounds up to 128.
  EXPECT_EQ(doc.at(55, 50).a, 128);  // half coverage at half the radius
  EXPECT_EQ(doc.at(50, 40).a, 0);    // nothing at the radius
  EXPECT_GT(doc.at(52, 50).a, doc.at(57, 50).a);
}

TEST(PaintBrushSegment, RoundCapsuleIsPaintedOnce) {
  ToolDocument doc = transparent();
  const EditColor half_red{255, 0, 0, 128};
  paint_brush_segment(doc.document, doc.id, 10.0, 10.0, 30.0, 10.0, brush(9, 0, half_red), false);
  const auto pixels = painted(doc);
  ASSERT_FALSE(pixels.empty());
  for (const auto& [at, alpha] : pixels) {
    // Stamped dabs would overlap along the segment and raise the alpha above 128, so an even 128
    // means the whole shape was filled in one go.
    EXPECT_EQ(alpha, 128) << at.first << "," << at.second;
    // The horizontal distance is to the nearest point of the segment: 0 between x = 10 and 30, and
    // measured from the closer end beyond them.
    const double dx = at.first < 10 ? at.first - 10.0 : at.first > 30 ? at.first - 30.0 : 0.0;
    const double dy = at.second - 10.0;
    // Size 9 reaches 4 pixels from the line, half the size rounded down, so row 14 is painted and
    // row 15 is not.
    EXPECT_LE(dx * dx + dy * dy, 16.0);
  }
  EXPECT_EQ(doc.at(20, 14).a, 128);
  EXPECT_EQ(doc.at(20, 15).a, 0);
  EXPECT_EQ(doc.at(6, 10).a, 128);
}

TEST(PaintBrushSegment, SquareTipsStampDabsThatBuildUp) {
  ToolDocument doc = transparent();
  EditOptions options = brush(16, 0, {255, 0, 0, 128});
  options.square_tip = true;
  std::vector<double> centres;
  // The hook runs once for each dab, so recording its x gives the dab centres in order. It returns
  // the colour unchanged.
  options.dab_color = [&](double x, double, const EditOptions& o) {
    centres.push_back(x);
    return o.color;
  };
  paint_brush_segment(doc.document, doc.id, 20.0, 40.0, 40.0, 40.0, options, false);
  ASSERT_EQ(centres.size(), 11u);  // length 20, step 2: t = 0, 0.1, ..., 1
  for (int i = 0; i <= 10; ++i) EXPECT_DOUBLE_EQ(centres[std::size_t(i)], 20.0 + 2.0 * i);
  EXPECT_GT(doc.at(30, 40).a, 128);  // several dabs overlap there
  EXPECT_EQ(doc.at(12, 40).a, 128);  // only the first dab reaches its left edge

  // A segment of length 0 is one dab.
  centres.clear();
  // Without a length there is nothing to divide into steps, yet a single dab must still appear.
  paint_brush_segment(doc.document, doc.id, 70.0, 20.0, 70.0, 20.0, options, false);
  EXPECT_EQ(centres.size(), 1u);
}

TEST(PaintBrushSegment, OnePixelTipsDrawBresenhamLines) {
  ToolDocument doc = transparent();
  draw_line(doc.document, doc.id, 2, 3, 8, 5, brush(1), false);
  // The line climbs 2 rows over 6 columns, a third of a row each: y is 3, 3.33, 3.67, 4, 4.33,
  // 4.67, 5, rounded to the nearest row.
  const std::set<std::pair<int, int>> expected = {{2, 3}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 5}, {8, 5}};
  std::set<std::pair<int, int>> got;
  for (const auto& [at, alpha] : painted(doc)) got.insert(at);
  EXPECT_EQ(got, expected);
}

TEST(PaintBrushSegment, GrowsWhenPaintingButNeverWhenErasing) {
  ToolDocument doc(50, 50, PixelFormat::rgb8(), {1, 2, 3}, "Background", {10, 10, 10, 10});
  paint_brush_segment(doc.document, doc.id, 5.0, 5.0, 8.0, 5.0, brush(4), false);
  // The segment with radius 2 starts at 3, 3, and the old layer ends at 20, so the union is 17
  // wide and high.
  EXPECT_EQ(doc.layer().bounds(), (Rect{3, 3, 17, 17}));
  EXPECT_EQ(doc.layer().pixels().format(), PixelFormat::rgb8());
  EXPECT_EQ(doc.at(19, 4), (EditColor{255, 255, 255, 255}));  // new area of a background
  EXPECT_EQ(doc.at(5, 5), (EditColor{0, 0, 0, 255}));

  const Rect before = doc.layer().bounds();
  // The line runs well past the layer on both sides, but erasing has nothing to remove there, so
  // the bounds stay put. The rgb8 layer does gain an alpha channel, because erased pixels need
  // one.
  const Rect erased = paint_brush_segment(doc.document, doc.id, 0.0, 0.0, 40.0, 40.0, brush(4), true);
  EXPECT_EQ(doc.layer().bounds(), before);
  EXPECT_EQ(doc.layer().pixels().format(), PixelFormat::rgba8());
  EXPECT_FALSE(erased.empty());
  EXPECT_EQ(doc.at(12, 12).a, 0);
  EXPECT_EQ(doc.at(12, 12).r, 1);  // erasing keeps the colour bytes
}

TEST(PaintBrushSegment, OffCanvasAndNonFiniteInputChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double x0, y0, x1, y1;
    int size;
  };
  // Each case has its bad value in the first point, which lets the same table serve the dab call
  // below. Size 1 sends the last case through line drawing.
  const Case cases[] = {{"outside", -500, -500, -200, -100, 12},
                        {"NaN", nan, 5, 10, 10, 12},
                        {"infinite", inf, 0, 10, 10, 12},
                        {"NaN line", 0, nan, 10, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = transparent();
    const auto before = doc.bytes();
    EXPECT_EQ(paint_brush_segment(doc.document, doc.id, c.x0, c.y0, c.x1, c.y1, brush(c.size), false),
              Rect{});
    EXPECT_EQ(paint_brush_dab(doc.document, doc.id, c.x0, c.y0, brush(c.size), false), Rect{});
    // The bytes are compared as well, since an empty rectangle alone would not prove that the
    // layer was left alone.
    EXPECT_EQ(doc.bytes(), before);
  }
}

TEST(PaintBrushSegment, FarOffEndsPaintOnlyTheCrossingPart) {
  struct Case {
    const char* name;
    int size;
    bool square;
  };
  // The three tips take different paths: a filled capsule, stamped dabs and a pixel line.
  const Case cases[] = {{"round", 6, false}, {"square", 6, true}, {"line", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = transparent();
    EditOptions options = brush(c.size);
    options.square_tip = c.square;
    const Rect changed =
        paint_brush_segment(doc.document, doc.id, -1e15, 40.0, 1e15, 40.0, options, false);
    EXPECT_EQ(changed.x, 0);
    EXPECT_EQ(changed.width, 100);
    EXPECT_EQ(doc.at(0, 40).a, 255);
    EXPECT_EQ(doc.at(99, 40).a, 255);
  }
}

TEST(PaintBrushStroke, HalfOpacityStrokeIsUniformWhereItsPartsOverlap) {
  // The last part runs back towards the start, and neighbouring parts share their joints, so many
  // pixels are covered more than once.
  const std::vector<std::pair<double, double>> points = {{20, 20}, {40, 25}, {45, 50}, {20, 40}};
  for (bool erase : {false, true}) {
    SCOPED_TRACE(erase ? "erase" : "paint");
    ToolDocument doc = erase ? ToolDocument(100, 80, PixelFormat::rgba8(), {0, 0, 255, 255})
                             : transparent();
    const Rect changed =
        paint_brush_stroke(doc.document, doc.id, points, brush(12, 0, {255, 0, 0, 128}), erase);
    int inside = 0;
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 100; ++x) {
        const EditColor c = doc.at(x, y);
        const bool touched = erase ? c.a != 255 : c.a != 0;
        if (!touched) continue;
        ++inside;
        EXPECT_TRUE(changed.contains(x, y));
        // Painting leaves 128, and erasing leaves 255 - 128 = 127. Parts painted one by one would
        // go beyond these values where they overlap.
        EXPECT_EQ(c.a, erase ? 127 : 128) << x << "," << y;
        EXPECT_EQ(c.r, erase ? 0 : 255);
      }
    }
    // This keeps the test from passing when nothing was touched, since the loop skips such pixels.
    EXPECT_GT(inside, 600);
  }
}

TEST(PaintBrushStroke, SoftStrokeKeepsTheStrongestCoverage) {
  ToolDocument one = transparent();
  ToolDocument two = transparent();
  const EditOptions soft = brush(20, 100, {0, 0, 0, 200});
  // Painting the same segment twice in one stroke is painting it once.
  const std::vector<std::pair<double, double>> once = {{30, 30}, {60, 30}};
  const std::vector<std::pair<double, double>> back_and_forth = {{30, 30}, {60, 30}, {30, 30}, {60, 30}};
  paint_brush_stroke(one.document, one.id, once, soft, false);
  paint_brush_stroke(two.document, two.id, back_and_forth, soft, false);
  // Soft edges are where repeated passes would show: adding coverage would darken them, while
  // taking the maximum leaves them as they were.
  EXPECT_EQ(one.bytes(), two.bytes());
}

TEST(PaintBrushDab, HooksTakePartInTheWalk) {
  ToolDocument doc = transparent();
  EditOptions options = brush(5);
  int rows = 0;
  int observed = 0;
  options.row_done = [&rows] { ++rows; };
  // The observer receives the options by reference and is called before the pixel is written, so
  // its green replaces the brush's black.
  options.pixel_observer = [&observed](int, int, float, EditOptions& o) {
    ++observed;
    o.color = {0, 255, 0, 255};  // reaches this dab's writes
  };
  options.pixel_filter = [](int x, int) { return x != 10; };
  options.selection_coverage = [](int, int y) { return y == 9 ? 0.5f : 1.0f; };
  paint_brush_dab(doc.document, doc.id, 10, 10, options, false);
  EXPECT_EQ(rows, 5);
  // All 13 are counted although the filter rejects the 5 in column 10, so the observer also sees
  // pixels that are not painted.
  EXPECT_EQ(observed, 13);  // the pixels of a radius-2 disc
  EXPECT_EQ(doc.at(10, 10).a, 0);
  EXPECT_EQ(doc.at(11, 10), (EditColor{0, 255, 0, 255}));
  // Row 9 has a selection coverage of 0.5, and 0.5 x 255 = 127.5 rounds up to 128.
  EXPECT_EQ(doc.at(11, 9).a, 128);
}

}  // namespace
}  // namespace kestro
