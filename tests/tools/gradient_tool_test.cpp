// Tests of gradient stops and the gradient tool.
#include "tools/gradient_tool.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace kestro {
namespace {

using test::ToolDocument;

const EditColor kRed{255, 0, 0, 255};
const EditColor kBlue{0, 0, 255, 255};
const EditColor kBlack{0, 0, 0, 255};
const EditColor kWhite{255, 255, 255, 255};

TEST(NormalizedGradientStops, ClampSortAndComplete) {
  // The position -1 is clamped to 0 and sorts ahead of 0.7. Two stops are enough, so none is added
  // at 1.
  const auto two = normalized_gradient_stops({{0.7f, kRed}, {-1.0f, kBlue}});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].position, 0.0f);
  EXPECT_EQ(two[0].color, kBlue);
  EXPECT_EQ(two[1].position, 0.7f);

  const auto one = normalized_gradient_stops({{0.3f, kRed}});
  // A lone stop is completed with a second one of the same colour at 1, so the gradient has that
  // colour throughout.
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[1].position, 1.0f);
  EXPECT_EQ(one[1].color, kRed);
  for (double t : {0.0, 0.5, 1.0}) EXPECT_EQ(gradient_color_at(one, 1.0f, false, t), kRed);

  const auto none = normalized_gradient_stops({});
  // An empty list becomes a ramp whose middle is 255 x 0.5 = 127.5, rounded up to 128.
  EXPECT_EQ(gradient_color_at(none, 1.0f, false, 0.5), (EditColor{128, 128, 128, 255}));
  // Stops that were not normalized may be empty too: the answer is opaque black, even with opacity
  // 0.
  EXPECT_EQ(gradient_color_at({}, 0.0f, false, 0.5), kBlack);
}

TEST(GradientColorAt, EqualPositionsReverseAndOpacity) {
  const auto stops = normalized_gradient_stops({{0.0f, kBlack}, {0.5f, kRed}, {0.5f, kBlue}, {1.0f, kWhite}});
  const EditColor middle = gradient_color_at(stops, 1.0f, false, 0.5);
  // Comparing with stops[1] rather than a named colour keeps the check independent of how the sort
  // orders equal positions.
  EXPECT_EQ(middle, stops[1].color);  // the first of the two in sorted order
  EXPECT_EQ(gradient_color_at(stops, 1.0f, true, 0.0), kWhite);
  EXPECT_EQ(gradient_color_at(stops, 0.5f, false, 1.0).a, 128);
  EXPECT_EQ(gradient_color_at(stops, 1.0f, false, 7.0), kWhite);
}

TEST(DrawGradient, LinearAndRadialPositions) {
  GradientOptions linear;
  linear.stops = {{0.0f, kBlack}, {1.0f, kWhite}};
  ToolDocument doc(20, 12, PixelFormat::rgb8(), {0, 0, 0});
  EXPECT_EQ(draw_gradient(doc.document, doc.id, 0, 0, 10, 0, {}, linear), (Rect{0, 0, 20, 12}));
  EXPECT_EQ(doc.at(0, 7).r, 0);
  // t = 5 / 10 = 0.5 gives 127.5, rounded to 128. The position is taken at x itself, not at the
  // pixel centre, and the row plays no part in a horizontal drag.
  EXPECT_EQ(doc.at(5, 3).r, 128);
  EXPECT_EQ(doc.at(10, 2).r, 255);
  EXPECT_EQ(doc.at(15, 2).r, 255);

  GradientOptions radial = linear;
  radial.type = 1;
  ToolDocument round(20, 12, PixelFormat::rgb8(), {0, 0, 0});
  // The drag starts at the centre (5, 5) and its length, 4, is the radius. The pixel (8, 9) is 3
  // across and 4 down, so 5 away, and 5 / 4 = 1.25.
  draw_gradient(round.document, round.id, 5, 5, 5, 9, {}, radial);
  EXPECT_EQ(round.at(5, 7).r, 128);  // t = 0.5
  EXPECT_EQ(round.at(8, 9).r, 255);  // t = 1.25, clamped

  // A zero-length drag paints the colour at 0 (at 1 reversed).
  radial.reverse = true;
  ToolDocument still(4, 4, PixelFormat::rgb8(), {0, 0, 0});
  draw_gradient(still.document, still.id, 1, 1, 1, 1, {}, radial);
  // With no drag length to divide by, t is taken as 0 everywhere, which reversed is the white stop
  // at 1.
  EXPECT_EQ(still.at(3, 3).r, 255);
}

TEST(DrawGradient, NeverGrowsAndOpacityZeroWritesNothing) {
  ToolDocument doc(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0}, "Layer", {2, 2, 5, 5});
  EditOptions options;
  options.secondary_color = kRed;
  GradientOptions faded;
  faded.opacity = 0.0f;
  const auto before = doc.bytes();
  // The returned rectangle is the area the gradient covers on the layer, not the pixels that
  // changed: it is the full layer even though no byte differs.
  EXPECT_EQ(draw_gradient(doc.document, doc.id, 0, 0, 19, 19, options, faded), (Rect{2, 2, 5, 5}));
  EXPECT_EQ(doc.bytes(), before);
  draw_linear_gradient(doc.document, doc.id, 0, 0, 19, 0, options);
  EXPECT_EQ(doc.layer().bounds(), (Rect{2, 2, 5, 5}));
  // Positions follow the drag and not the layer: x = 2 lies at t = 2/19 and x = 6 at 6/19, so the
  // red of the secondary colour grows between them.
  EXPECT_GT(doc.at(6, 2).r, doc.at(2, 2).r);
}

}  // namespace
}  // namespace kestro
