// Tests of shape coverage and drawing.
#include "tools/shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tool_test_support.h"

namespace kestro {
namespace {

using test::ToolDocument;

EditOptions shape_options(bool filled, int size, int softness = 0, int corner = 0) {
  EditOptions options;
  options.filled = filled;
  options.size = size;
  options.softness = softness;
  options.corner_radius = corner;
  return options;
}

TEST(ShapePixelCoverage, WorkedValues) {
  struct Case {
    const char* name;
    Rect rect;
    EditOptions options;
    ShapeKind kind;
    int x, y;
    float coverage;
  };
  // Distances run from pixel centres to the edge. For size 4 the outline reaches 2 pixels to
  // either side: pixel -2 has its centre 1.5 out and is full, pixel -3 is 2.5 out and gets
  // nothing. In the soft case the ramp is 2 wide; pixel 2 lies 2.5 from the edge, 0.5 past the
  // band, so the ramp stands at 0.5 - 0.5 / 2 = 0.25, and smootherstep of 0.25 is 0.103515625.
  const Case cases[] = {
      {"1x1 filled", {3, 3, 1, 1}, shape_options(true, 12), ShapeKind::rectangle, 3, 3, 1.0f},
      {"inside the edge", {0, 0, 10, 10}, shape_options(true, 12), ShapeKind::rectangle, 0, 0, 1.0f},
      {"outside the edge", {0, 0, 10, 10}, shape_options(true, 12), ShapeKind::rectangle, 10, 5, 0.0f},
      {"outline band centre", {0, 0, 20, 20}, shape_options(false, 4), ShapeKind::rectangle, 0, 10, 1.0f},
      {"outline band outer edge", {0, 0, 20, 20}, shape_options(false, 4), ShapeKind::rectangle, -2, 10, 1.0f},
      {"outline band past the edge", {0, 0, 20, 20}, shape_options(false, 4), ShapeKind::rectangle, -3, 10, 0.0f},
      {"outline inside the band", {0, 0, 20, 20}, shape_options(false, 4), ShapeKind::rectangle, 3, 10, 0.0f},
      {"soft outline ramp", {0, 0, 20, 20}, shape_options(false, 4, 100), ShapeKind::rectangle, 2, 10, 0.103515625f},
      {"ellipse centre", {0, 0, 20, 10}, shape_options(true, 1), ShapeKind::ellipse, 10, 5, 1.0f},
      {"ellipse corner", {0, 0, 20, 10}, shape_options(true, 1), ShapeKind::ellipse, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShapeCoverageParams p = make_shape_coverage_params(c.rect, c.options, c.kind);
    EXPECT_FLOAT_EQ(shape_pixel_coverage(p, c.x, c.y), c.coverage);
  }
  // A radius of 100 is limited to half the shorter side, 6 / 2 = 3, the largest that still fits
  // the box.
  const ShapeCoverageParams rounded =
      make_shape_coverage_params({0, 0, 10, 6}, shape_options(true, 1, 0, 100), ShapeKind::rectangle);
  EXPECT_EQ(rounded.corner_radius, 3.0);
  EXPECT_EQ(make_shape_coverage_params({0, 0, 10, 6}, shape_options(false, 4, 100), ShapeKind::rectangle)
                .edge_width,
            2.0);
}

TEST(ShapePixelCoverage, EllipseOutlineFollowsTheExactDistance) {
  // An outline of width 2 around an ellipse of semi-axes 40 and 15, against the distance to
  // a dense sampling of the curve: full within 0.5 of it, nothing from 1.5 on.
  const ShapeCoverageParams p =
      make_shape_coverage_params({0, 0, 80, 30}, shape_options(false, 2), ShapeKind::ellipse);
  for (int y = -3; y < 34; ++y) {
    for (int x = -3; x < 84; ++x) {
      double nearest = 1e9;
      for (int i = 0; i < 4000; ++i) {
        const double t = i * 2.0 * std::numbers::pi / 4000.0;
        nearest = std::min(nearest, std::hypot(x + 0.5 - 40 - 40 * std::cos(t), y + 0.5 - 15 - 15 * std::sin(t)));
      }
      const float c = shape_pixel_coverage(p, x, y);
      // Half the width is 1 and the hard ramp is one pixel wide, so coverage falls from full at
      // 0.5 to zero at 1.5. Pixels in between have partial values and go unchecked.
      if (nearest < 0.49) {
        EXPECT_EQ(c, 1.0f) << x << "," << y;
      } else if (nearest > 1.51) {
        EXPECT_EQ(c, 0.0f) << x << "," << y;
      }
    }
  }
}

TEST(DrawRectangle, HardEdgesAndThinOutlines) {
  ToolDocument doc(30, 30, PixelFormat::rgba8(), {0, 0, 0, 0});
  const Rect changed = draw_rectangle(doc.document, doc.id, {5, 6, 10, 8}, shape_options(true, 12), false);
  EXPECT_EQ(changed, (Rect{3, 4, 14, 12}));  // the region with its margin
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The sides run along pixel borders, so the nearest centres lie half a pixel in or out, just
      // where the one-pixel ramp reaches full or zero. The hard edge therefore has no partly
      // covered pixels.
      const bool inside = x >= 5 && x < 15 && y >= 6 && y < 14;
      EXPECT_EQ(doc.at(x, y).a, inside ? 255 : 0) << x << "," << y;
    }
  }

  // Unfilled, size 1, no corner radius: traced by the brush along the edge pixels.
  ToolDocument thin(30, 30, PixelFormat::rgba8(), {0, 0, 0, 0});
  draw_rectangle(thin.document, thin.id, {5, 6, 10, 8}, shape_options(false, 1), false);
  int count = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      const bool edge = (x == 5 || x == 14) && y >= 6 && y <= 13;
      const bool top_bottom = (y == 6 || y == 13) && x >= 5 && x <= 14;
      EXPECT_EQ(thin.at(x, y).a, edge || top_bottom ? 255 : 0) << x << "," << y;
      count += thin.at(x, y).a != 0;
    }
  }
  // Two rows of 10 plus two columns of 6 between them: the corners are counted once.
  EXPECT_EQ(count, 32);
}

TEST(DrawEllipse, ThinOutlineStaysNearItsRectangle) {
  ToolDocument doc(10, 10, PixelFormat::rgba8(), {0, 0, 0, 0});
  const Rect changed = draw_ellipse(doc.document, doc.id, {0, 0, 1, 1}, shape_options(false, 1), false);
  EXPECT_FALSE(changed.empty());
  // The intersection equals changed just when changed lies wholly in the 3 by 3 corner, so the
  // outline may spill at most two pixels beyond its one-pixel rectangle.
  EXPECT_EQ(intersect_rect(changed, {0, 0, 3, 3}), changed);
}

TEST(DrawEllipse, ErasingAddsAlphaAndKeepsColour) {
  ToolDocument doc(20, 20, PixelFormat::rgb8(), {40, 50, 60});
  // The last argument selects erasing. The RGB layer has nowhere to store transparency, so it has
  // to become RGBA first: the centre gets alpha 0 with its colour kept, and pixels outside the
  // ellipse become opaque.
  draw_ellipse(doc.document, doc.id, {2, 2, 16, 16}, shape_options(true, 1), true);
  EXPECT_EQ(doc.layer().pixels().format(), PixelFormat::rgba8());
  EXPECT_EQ(doc.at(10, 10), (EditColor{40, 50, 60, 0}));
  EXPECT_EQ(doc.at(0, 0), (EditColor{40, 50, 60, 255}));
}

TEST(DrawRectangle, NothingToDraw) {
  struct Case {
    const char* name;
    Rect rect;
    bool preserve;
  };
  const Case cases[] = {{"zero width", {5, 5, 0, 4}, false},
                        {"off the canvas", {100, 100, 5, 5}, false},
                        {"preserved transparency", {2, 2, 5, 5}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layer covers a quarter of the canvas and is fully transparent. The unchanged bounds show
    // that a call with nothing to paint leaves the layer's extent alone, and with transparency
    // preserved there is no opaque pixel to paint.
    ToolDocument doc(20, 20, PixelFormat::rgba8(), {0, 0, 0, 0}, "Layer", {0, 0, 10, 10});
    EditOptions options = shape_options(true, 4);
    options.preserve_transparency = c.preserve;
    const auto before = doc.bytes();
    EXPECT_EQ(draw_rectangle(doc.document, doc.id, c.rect, options, false), Rect{});
    EXPECT_EQ(doc.bytes(), before);
    EXPECT_EQ(doc.layer().bounds(), (Rect{0, 0, 10, 10}));
  }
}

}  // namespace
}  // namespace kestro
