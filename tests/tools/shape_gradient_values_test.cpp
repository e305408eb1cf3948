// Shapes and gradients against models written from their definitions: the shape coverage
// from an exact distance to the ellipse found by a dense search rather than bisection, the
// rounded box as a rectangle grown by a disc, and gradient colours with uneven stops,
// painted over a busy layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "busy_tool_document.h"
#include "paint_reference.h"
#include "tool_test_support.h"
#include "tools/gradient_tool.h"
#include "tools/shapes.h"

namespace kestro {
namespace {

using test::ToolDocument;

constexpr int kShapeW = 56;
constexpr int kShapeH = 44;

// Distance from (u, v) to the ellipse with semi-axes a, b: the nearest of 720 points of
// the curve, refined by golden-section search around it.
double shape_model_ellipse_distance(double a, double b, double u, double v) {
  const auto dist = [&](double t) { return std::hypot(a * std::cos(t) - u, b * std::sin(t) - v); };
  const int n = 720;
  int best = 0;
  // A point inside an ellipse can have two local nearest points on the curve, and the
  // golden-section search below settles on whichever its bracket holds. Scanning the whole curve
  // first picks the right one.
  for (int i = 1; i < n; ++i) {
    if (dist(2 * std::numbers::pi * i / n) < dist(2 * std::numbers::pi * best / n)) best = i;
  }
  double lo = 2 * std::numbers::pi * (best - 1) / n, hi = 2 * std::numbers::pi * (best + 1) / n;
  // About 0.618. Each round keeps that share of the bracket, so 100 rounds shrink it below what a
  // double can resolve.
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 100; ++i) {
    const double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo);
    if (dist(m1) < dist(m2)) hi = m2; else lo = m1;
  }
  return dist((lo + hi) / 2);
}

// size is the full outline width in pixels, softness a percentage and corner a radius. Filled
// shapes still need size, because the width of their soft edge is derived from it; ellipses ignore
// corner.
struct ShapeModel {
  bool ellipse, filled;
  Rect rect;
  int size, softness, corner;
};

// Builds a signed distance d from the pixel centre to the painted area, negative inside, and turns
// it into coverage with one ramp shared by the four shape variants.
double shape_model_coverage(const ShapeModel& s, int x, int y) {
  const double cx = s.rect.x + s.rect.width * 0.5, cy = s.rect.y + s.rect.height * 0.5;
  const double hw = std::max(s.rect.width * 0.5, 0.5), hh = std::max(s.rect.height * 0.5, 0.5);
  const double hs = s.size < 2 ? 0.5 : s.size * 0.5;
  // The ramp is softness percent of half the outline width, but at least one pixel. Size 12 with
  // softness 80 gives 6 * 0.8 = 4.8; softness 0 gives 1.
  const double e = std::max(1.0, hs * std::clamp(s.softness, 0, 100) / 100.0);
  const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
  double d;
  if (s.ellipse) {
    if (s.filled) {
      // A filled ellipse takes the first-order distance, the implicit equation's value over its
      // gradient length 2q, where the outline takes the exact one. At the centre the gradient
      // vanishes, so the shorter semi-axis stands in for the depth.
      const double q = std::hypot(dx / (hw * hw), dy / (hh * hh));
      d = 2 * q <= 1e-12 ? -std::min(hw, hh) : ((dx / hw) * (dx / hw) + (dy / hh) * (dy / hh) - 1) / (2 * q);
    } else {
      d = shape_model_ellipse_distance(hw, hh, dx, dy) - hs;
    }
  } else {
    // The box shrunk by the corner radius, grown back by a disc of that radius.
    const double rho = std::clamp(double(std::max(s.corner, 0)), 0.0, std::min(hw, hh));
    const double ix = hw - rho, iy = hh - rho;
    const double ox = std::fabs(dx) - ix, oy = std::fabs(dy) - iy;
    // Outside the inner box this is the straight distance to it, inside it the negative distance
    // to the nearest side. For the 33 by 27 box with corner 9 the inner half-sizes are 7.5 and
    // 4.5, so the centre gives -4.5, and less rho -13.5, half the height.
    const double to_inner = ox > 0 || oy > 0 ? std::hypot(std::max(ox, 0.0), std::max(oy, 0.0))
                                             : std::max(ox, oy);
    d = to_inner - rho;
    if (!s.filled) d = std::fabs(d) - hs;
  }
  // Coverage is one half on the edge itself, full from e / 2 inside and zero from e / 2 outside.
  const double t = std::clamp(0.5 - d / std::max(e, 0.001), 0.0, 1.0);
  return test::reference_smootherstep(t);
}

TEST(ShapeValues, CoverageAndPixelsMatchTheModel) {
  const ShapeModel cases[] = {
      {true, false, {6, 8, 40, 12}, 6, 50, 0},     // flat ellipse outline: ends far from the first-order guess
      {true, false, {10, 4, 15, 34}, 3, 100, 0},   // tall ellipse outline
      {true, true, {5, 5, 37, 29}, 12, 80, 0},     // filled ellipse, soft
      {false, true, {8, 6, 33, 27}, 10, 60, 9},    // filled rounded rectangle
      {false, false, {4, 10, 45, 21}, 5, 40, 7},   // rounded outline
      {false, false, {12, 12, 20, 14}, 8, 0, 0},   // square-cornered outline, hard
  };
  for (const ShapeModel& s : cases) {
    SCOPED_TRACE(std::string(s.ellipse ? "ellipse " : "rectangle ") + (s.filled ? "filled" : "outline") +
                 " size " + std::to_string(s.size));
    EditOptions options;
    options.filled = s.filled;
    options.size = s.size;
    options.softness = s.softness;
    options.corner_radius = s.corner;
    options.color = {20, 200, 240, 210};
    const ShapeCoverageParams params =
        make_shape_coverage_params(s.rect, options, s.ellipse ? ShapeKind::ellipse : ShapeKind::rectangle);
    std::vector<std::uint8_t> expected = test::reference_busy_rgba(kShapeW, kShapeH);
    for (int y = 0; y < kShapeH; ++y) {
      for (int x = 0; x < kShapeW; ++x) {
        const double want = shape_model_coverage(s, x, y);
        ASSERT_NEAR(shape_pixel_coverage(params, x, y), want, 2e-5) << x << "," << y;
        test::reference_paint(&expected[(std::size_t(y) * kShapeW + x) * 4], options.color, want);
      }
    }
    ToolDocument doc = test::busy_tool_document(kShapeW, kShapeH);
    if (s.ellipse) {
      draw_ellipse(doc.document, doc.id, s.rect, options, false);
    } else {
      draw_rectangle(doc.document, doc.id, s.rect, options, false);
    }
    test::expect_rgba_within_one(doc, expected);
  }
}

// Needs a non-empty list sorted by position. Positions outside the stops take the nearest end
// colour; opacity scales the alpha after mixing.
EditColor gradient_model_color(const std::vector<GradientStop>& sorted, float opacity, bool reverse, double t) {
  if (reverse) t = 1 - t;
  t = std::clamp(t, 0.0, 1.0);
  EditColor c = sorted.front().color;
  if (t >= sorted.back().position) c = sorted.back().color;
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted.front().position >= t || t >= sorted.back().position) break;
    // The first stop at or beyond t closes the interval. For t = 0.4 that is the stop at 0.5, so u
    // = (0.4 - 0.35) / 0.15 = 1/3 and red mixes 220 towards 40 to give 160.
    if (sorted[i].position < t) continue;
    const GradientStop& a = sorted[i - 1];
    const GradientStop& b = sorted[i];
    const double u = std::clamp((t - a.position) / double(std::max(b.position - a.position, 0.0001f)), 0.0, 1.0);
    const auto mix = [&](int p, int q) { return std::uint8_t(test::reference_byte(p + (q - p) * u)); };
    c = {mix(a.color.r, b.color.r), mix(a.color.g, b.color.g), mix(a.color.b, b.color.b), mix(a.color.a, b.color.a)};
    break;
  }
  c.a = std::uint8_t(test::reference_byte(std::clamp(double(opacity), 0.0, 1.0) * c.a));
  return c;
}

TEST(GradientValues, PixelsMatchTheStopModel) {
  // Uneven, unsorted stops whose colours and alphas all differ.
  const std::vector<GradientStop> stops = {{0.8f, {250, 240, 20, 255}},
                                           {0.0f, {10, 20, 200, 200}},
                                           {0.35f, {220, 30, 40, 90}},
                                           {0.5f, {40, 180, 60, 255}}};
  // The tool receives the unsorted stops and the model the sorted copy, so a tool relying on the
  // caller's order would fail.
  std::vector<GradientStop> sorted = stops;
  std::sort(sorted.begin(), sorted.end(), [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
  struct Case {
    const char* name;
    int type;
    bool reverse;
    float opacity;
    int x0, y0, x1, y1;
  };
  const Case cases[] = {{"linear, slanted", 0, false, 1.0f, 5, 30, 48, 8},
                        {"linear, reversed, faded", 0, true, 0.6f, 40, 5, 12, 40},
                        {"radial", 1, false, 1.0f, 20, 18, 45, 30},
                        {"radial, reversed", 1, true, 0.85f, 30, 22, 30, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolDocument doc = test::busy_tool_document(kShapeW, kShapeH);
    EditOptions options;
    // Coverage runs from 0.4 to 1.0 in a pattern of seven steps, so pixels are weighted
    // differently from their neighbours yet none is left out.
    options.selection_coverage = [](int x, int y) { return float(0.4 + 0.6 * ((x * 3 + y) % 7) / 6.0); };
    GradientOptions gradient;
    gradient.type = c.type;
    gradient.reverse = c.reverse;
    gradient.opacity = c.opacity;
    gradient.stops = stops;
    draw_gradient(doc.document, doc.id, c.x0, c.y0, c.x1, c.y1, options, gradient);

    std::vector<std::uint8_t> expected = test::reference_busy_rgba(kShapeW, kShapeH);
    const double vx = c.x1 - c.x0, vy = c.y1 - c.y0;
    for (int y = 0; y < kShapeH; ++y) {
      for (int x = 0; x < kShapeW; ++x) {
        // Linear: the pixel's projection onto the drag, 0 at its start and 1 at its end. Radial:
        // the distance from the start in drag lengths. In the last case the drag is 20 pixels
        // long, so (30, 17) has t = 0.25, reversed to 0.75.
        const double t = c.type == 0 ? ((x - c.x0) * vx + (y - c.y0) * vy) / (vx * vx + vy * vy)
                                     : std::hypot(x - c.x0, y - c.y0) / std::hypot(vx, vy);
        const EditColor color = gradient_model_color(sorted, c.opacity, c.reverse, t);
        if (color.a == 0) continue;
        test::reference_paint(&expected[(std::size_t(y) * kShapeW + x) * 4], color,
                              double(options.selection_coverage(x, y)));
      }
    }
    test::expect_rgba_within_one(doc, expected);
  }
}

}  // namespace
}  // namespace kestro
