// Tests of tip-image brushes: spacing, dynamics, flips, texture and the airbrush.
#include "tools/brush_tip.h"

#include <gtest/gtest.h>

#include <vector>

#include "tool_test_support.h"
#include "tools/brush_painting.h"

namespace kestro {
namespace {

using test::ToolDocument;

// A w x h tip, fully opaque, with its origin at the centre.
BrushTipImage solid_tip(int w, int h) {
  BrushTipImage tip;
  tip.width = w;
  tip.height = h;
  // Half the size puts the origin in the middle of a pixel for odd sides and between two for even
  // ones: 3 wide gives 1.5, the middle of column 1.
  tip.origin_x = w / 2.0;
  tip.origin_y = h / 2.0;
  tip.alpha.assign(std::size_t(w) * h, 255);
  return tip;
}

// Records where dabs land by hooking the per-dab colour callback. The callback hands back the
// options' own colour, so logging does not change what is painted.
struct DabLog {
  std::vector<std::pair<double, double>> centres;

  void attach(EditOptions& options) {
    // The lambda keeps a pointer to this log, so the log must stay alive and in place while the
    // options are used to paint.
    options.dab_color = [this](double x, double y, const EditOptions& o) {
      centres.push_back({x, y});
      return o.color;
    };
  }
};

TEST(PaintTipSegment, SpacingCarriesOverBetweenSegments) {
  ToolDocument doc(100, 100, PixelFormat::rgba8(), {0, 0, 0, 0});
  const BrushTipImage tip = solid_tip(3, 3);
  EditOptions options;
  options.tip = &tip;
  options.size = 10;  // spacing 0.25 x 10 = 2.5 pixels
  DabLog log;
  log.attach(options);
  // Carries the leftover distance and the dab count from one segment to the next, so the two calls
  // that follow must share it.
  BrushTipStrokeState state;
  // The segment is 6 long: dabs fall at 0, 2.5 and 5, the next would fall at 7.5, and 7.5 - 6 =
  // 1.5 is left for the following segment.
  paint_brush_segment(doc.document, doc.id, 10.0, 20.0, 16.0, 20.0, options, false, state);
  ASSERT_EQ(log.centres.size(), 3u);
  EXPECT_DOUBLE_EQ(log.centres[0].first, 10.0);
  EXPECT_DOUBLE_EQ(log.centres[1].first, 12.5);
  EXPECT_DOUBLE_EQ(log.centres[2].first, 15.0);
  EXPECT_DOUBLE_EQ(state.distance_to_next, 1.5);
  log.centres.clear();
  // The leftover 1.5 is used up along the new direction, so the first dab is at y = 20 + 1.5 and
  // the shared corner is not stamped again.
  paint_brush_segment(doc.document, doc.id, 16.0, 20.0, 16.0, 30.0, options, false, state);
  ASSERT_FALSE(log.centres.empty());
  EXPECT_DOUBLE_EQ(log.centres[0].second, 21.5);
  EXPECT_EQ(state.context.dab_index, 3 + int(log.centres.size()));

  // Spacing below one pixel is raised to one pixel.
  options.size = 4;
  options.spacing = 0.05;
  log.centres.clear();
  // A new state puts a dab on the start point. The spacing 0.05 x 4 = 0.2 becomes 1, so 5 pixels
  // take dabs at 50 to 55, both ends included: 6.
  BrushTipStrokeState fresh;
  paint_tip_segment(doc.document, doc.id, 50.0, 50.0, 55.0, 50.0, options, false, fresh);
  EXPECT_EQ(log.centres.size(), 6u);
}

TEST(PaintTipSegment, SameSeedRepeatsAStrokeAndAnotherSeedDoesNot) {
  const BrushTipImage tip = solid_tip(9, 5);
  // Each call builds its own document and state, which leaves the seed as the one difference
  // between runs. The three segments share a state so that the random sequence runs on through the
  // stroke.
  const auto stroke = [&tip](std::uint32_t seed) {
    ToolDocument doc(120, 90, PixelFormat::rgba8(), {0, 0, 0, 0});
    EditOptions options;
    options.tip = &tip;
    options.size = 8;
    options.color = {200, 40, 10, 255};
    options.dynamics.size_jitter = 0.6;
    options.dynamics.angle_jitter = 1.0;
    options.dynamics.scatter = 1.5;
    options.dynamics.opacity_jitter = 0.5;
    options.dynamics.count = 3;
    options.dynamics.count_jitter = 0.5;
    options.dynamics.color_enabled = true;
    options.dynamics.hue_jitter = 0.4;
    options.dynamics.rng_seed = seed;
    BrushTipStrokeState state;
    const double points[][2] = {{20, 20}, {60, 30}, {90, 70}, {30, 60}};
    for (int i = 1; i < 4; ++i) {
      paint_brush_segment(doc.document, doc.id, points[i - 1][0], points[i - 1][1], points[i][0],
                          points[i][1], options, false, state);
    }
    return doc.bytes();
  };
  const auto first = stroke(7);
  EXPECT_EQ(stroke(7), first);
  EXPECT_NE(stroke(8), first);
}

TEST(PaintTipDab, FlipMirrorsTheTipAboutItsOrigin) {
  BrushTipImage tip;
  tip.width = 5;
  tip.height = 1;
  tip.origin_x = 2.5;
  tip.origin_y = 0.5;
  // Column 0 has its middle at 0.5, 2 left of the origin, so a dab at x = 10 marks pixel 8 and its
  // mirror image marks pixel 12.
  tip.alpha = {255, 0, 0, 0, 0};  // only the left end
  for (double flip : {1.0, -1.0}) {
    SCOPED_TRACE(flip);
    ToolDocument doc(20, 10, PixelFormat::rgba8(), {0, 0, 0, 0});
    EditOptions options;
    options.tip = &tip;
    const TipDabTransform transform{1.0, 0.0, 1.0, 1.0, flip, 1.0};
    paint_tip_dab(doc.document, doc.id, 10.0, 5.0, options, false, transform, 1.0f, nullptr);
    EXPECT_EQ(doc.at(flip > 0 ? 8 : 12, 5).a, 255);
    EXPECT_EQ(doc.at(flip > 0 ? 12 : 8, 5).a, 0);
  }
}

TEST(PaintTipDab, GridTextureDrawsBrightLines) {
  ToolDocument doc(40, 40, PixelFormat::rgba8(), {0, 0, 0, 0});
  const BrushTipImage tip = solid_tip(30, 30);
  EditOptions options;
  options.tip = &tip;
  options.dynamics.texture_enabled = true;
  options.dynamics.texture_kind = 1;
  options.dynamics.texture_depth = 1.0;
  paint_tip_dab(doc.document, doc.id, 20.0, 20.0, options, false, TipDabTransform{}, 1.0f, nullptr);
  // 6-pixel cells: columns and rows 0 and 1 of each are lines (0.95), the rest 0.28.
  EXPECT_EQ(doc.at(12, 12).a, 242);
  // The cells are counted from the canvas origin, not from the dab: 13 mod 6 = 1 is a line, while
  // 14 and 15 leave 2 and 3. The alphas are 0.95 x 255 = 242 and 0.28 x 255 = 71.
  EXPECT_EQ(doc.at(13, 15).a, 242);
  EXPECT_EQ(doc.at(14, 15).a, 71);
  EXPECT_EQ(doc.at(17, 16).a, 71);
  EXPECT_EQ(doc.at(18, 16).a, 242);
}

TEST(PaintTipSegment, ShouldStopEndsTheSegment) {
  ToolDocument doc(300, 20, PixelFormat::rgba8(), {0, 0, 0, 0});
  const BrushTipImage tip = solid_tip(1, 1);
  EditOptions options;
  options.tip = &tip;
  options.size = 1;
  int asked = 0;
  // Answers yes on the second request. The expected 129 dabs, out of the 300 the full segment
  // would take, place that request 128 dabs after the first one.
  options.should_stop = [&asked](Rect) { return ++asked == 2; };
  DabLog log;
  log.attach(options);
  BrushTipStrokeState state;
  paint_tip_segment(doc.document, doc.id, 0.0, 10.0, 299.0, 10.0, options, false, state);
  EXPECT_EQ(log.centres.size(), 1u + 128u);
  EXPECT_DOUBLE_EQ(state.distance_to_next, 1.0);
}

TEST(PaintTipSegment, FarOffSegmentsWalkOnlyTheCanvas) {
  ToolDocument doc(50, 20, PixelFormat::rgba8(), {0, 0, 0, 0});
  const BrushTipImage tip = solid_tip(2, 2);
  EditOptions options;
  options.tip = &tip;
  options.size = 1;
  DabLog log;
  log.attach(options);
  BrushTipStrokeState state;
  state.started = true;
  // At a spacing of one pixel this segment would take about 2e12 dabs, so the bound of 200 holds
  // only if the part off the canvas is skipped by arithmetic instead of being walked.
  paint_tip_segment(doc.document, doc.id, -1e12, 10.0, 1e12, 10.0, options, false, state);
  EXPECT_LT(log.centres.size(), 200u);
  EXPECT_EQ(doc.at(0, 10).a, 255);
  EXPECT_EQ(doc.at(49, 10).a, 255);
  EXPECT_GE(state.distance_to_next, 0.0);
  EXPECT_LE(state.distance_to_next, 1.0);
}

TEST(PaintStationaryAirbrushDab, StampsOneVariedDabWithoutScatter) {
  ToolDocument doc(60, 60, PixelFormat::rgba8(), {0, 0, 0, 0});
  const BrushTipImage tip = solid_tip(5, 5);
  EditOptions options;
  options.tip = &tip;
  options.dynamics.scatter = 10.0;
  // Full opacity jitter makes each dab's strength unpredictable, so the test asks for some alpha
  // at the centre and not for a value.
  options.dynamics.opacity_jitter = 1.0;
  DabLog log;
  log.attach(options);
  BrushTipStrokeState state;
  for (int i = 0; i < 3; ++i) paint_stationary_airbrush_dab(doc.document, doc.id, 30.0, 30.0, options, state);
  ASSERT_EQ(log.centres.size(), 3u);
  for (const auto& c : log.centres) EXPECT_EQ(c, (std::pair<double, double>{30.0, 30.0}));
  EXPECT_EQ(state.context.dab_index, 3);
  EXPECT_GT(doc.at(30, 30).a, 0);
}

}  // namespace
}  // namespace kestro
