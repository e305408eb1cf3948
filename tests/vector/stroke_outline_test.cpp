// Stroke coverage: caps, joins, miter limits, dashes and alignment against the exact area of
// the region each stroke should cover, and the degenerate settings.
#include "vector/stroke_outline.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <utility>

#include "vector/exact_area_reference.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

using test::Loop;
using test::Point;

// Loops of the expected region, each turned the same way so that they unite under the
// non-zero rule; holes are turned the other way.
double signed_area(const Loop& loop) {
  double area = 0.0;
  for (std::size_t i = 0; i < loop.size(); ++i) {
    const Point a = loop[i];
    const Point b = loop[(i + 1) % loop.size()];
    area += a[0] * b[1] - a[1] * b[0];
  }
  return area;
}
Loop turned(Loop loop, bool hole = false) {
  if ((signed_area(loop) < 0) != hole) std::reverse(loop.begin(), loop.end());
  return loop;
}
Loop box(double x0, double y0, double x1, double y1) {
  return turned({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}
Loop disc(double x, double y, double r) { return turned(test::circle_loop({x, y}, r)); }

VectorStroke stroke_of(double width, VectorStrokeCap cap = VectorStrokeCap::butt,
                       VectorStrokeJoin join = VectorStrokeJoin::miter, double miter_limit = 10.0) {
  VectorStroke stroke;
  stroke.enabled = true;
  stroke.width = width;
  stroke.cap = cap;
  stroke.join = join;
  stroke.miter_limit = miter_limit;
  return stroke;
}

// The point where the outer offset lines of two segments meeting at b cross (the miter
// tip), for the turn a -> b -> c with half width r.
Point miter_tip(Point a, Point b, Point c, double r) {
  const auto unit = [](double x, double y) {
    const double l = std::hypot(x, y);
    return Point{x / l, y / l};
  };
  const Point d1 = unit(b[0] - a[0], b[1] - a[1]);
  const Point d2 = unit(c[0] - b[0], c[1] - b[1]);
  const double turn = d1[0] * d2[1] - d1[1] * d2[0];
  const double s = turn > 0 ? -1.0 : 1.0;  // the outer side
  const Point n1{-s * d1[1], s * d1[0]};
  const Point n2{-s * d2[1], s * d2[0]};
  // b + r n1 + t d1 = b + r n2 - u d2: solve for t.
  const double dx = r * (n2[0] - n1[0]);
  const double dy = r * (n2[1] - n1[1]);
  const double det = d1[0] * -d2[1] - d1[1] * -d2[0];
  const double t = (dx * -d2[1] - dy * -d2[0]) / det;
  return {b[0] + r * n1[0] + t * d1[0], b[1] + r * n1[1] + t * d1[1]};
}

struct Case {
  std::string name;
  VectorPath path;
  VectorStroke stroke;
  std::vector<Loop> expected;
};

std::vector<Case> cases() {
  using test::path_of;
  using test::polygon;
  const VectorPath line = path_of({polygon({{10, 20.5}, {40, 20.5}}, false)});
  const VectorPath slanted = path_of({polygon({{12.3, 9.1}, {41.7, 33.4}}, false)});
  const VectorPath corner = path_of({polygon({{10, 10.5}, {40.5, 10.5}, {40.5, 40}}, false)});
  const VectorPath sharp = path_of({polygon({{10, 40}, {30, 12}, {50, 40}}, false)});
  const VectorPath square = path_of({test::rectangle(10, 10, 40, 40)});
  const VectorPath there_and_back = path_of({polygon({{10, 20.5}, {40, 20.5}, {25, 20.5}}, false)});
  const VectorPath long_line = path_of({polygon({{10, 20}, {50, 20}}, false)});

  std::vector<Case> list;
  list.push_back({"butt caps", line, stroke_of(5), {box(10, 18, 40, 23)}});
  list.push_back({"square caps", line, stroke_of(5, VectorStrokeCap::square), {box(7.5, 18, 42.5, 23)}});
  list.push_back({"round caps", line, stroke_of(5, VectorStrokeCap::round),
                  {box(10, 18, 40, 23), disc(10, 20.5, 2.5), disc(40, 20.5, 2.5)}});
  {
    // A slanted segment with round caps: a stadium.
    const double dx = 41.7 - 12.3, dy = 33.4 - 9.1, l = std::hypot(dx, dy);
    const double nx = -dy / l * 3.5, ny = dx / l * 3.5;
    list.push_back({"round caps on a slanted segment", slanted, stroke_of(7, VectorStrokeCap::round),
                    {turned({{12.3 + nx, 9.1 + ny}, {41.7 + nx, 33.4 + ny}, {41.7 - nx, 33.4 - ny},
                             {12.3 - nx, 9.1 - ny}}),
                     disc(12.3, 9.1, 3.5), disc(41.7, 33.4, 3.5)}});
  }
  const Loop arm1 = box(10, 7.5, 40.5, 13.5);
  const Loop arm2 = box(37.5, 10.5, 43.5, 40);
  list.push_back({"miter join", corner, stroke_of(6), {arm1, arm2, box(40.5, 7.5, 43.5, 10.5)}});
  list.push_back({"miter over its limit bevels", corner, stroke_of(6, VectorStrokeCap::butt, VectorStrokeJoin::miter, 1.0),
                  {arm1, arm2, turned({{40.5, 10.5}, {40.5, 7.5}, {43.5, 10.5}})}});
  list.push_back({"bevel join", corner, stroke_of(6, VectorStrokeCap::butt, VectorStrokeJoin::bevel),
                  {arm1, arm2, turned({{40.5, 10.5}, {40.5, 7.5}, {43.5, 10.5}})}});
  list.push_back({"round join", corner, stroke_of(6, VectorStrokeCap::butt, VectorStrokeJoin::round),
                  {arm1, arm2, disc(40.5, 10.5, 3)}});
  {
    // A 71 degree turn: its miter reaches 1.72 half widths, inside a limit of 2 but over 1.5.
    const Point a{10, 40}, b{30, 12}, c{50, 40};
    const double r = 2.5;
    const auto side = [r](Point p, Point q) {
      const double dx = q[0] - p[0], dy = q[1] - p[1], l = std::hypot(dx, dy);
      const double nx = -dy / l * r, ny = dx / l * r;
      return turned({{p[0] + nx, p[1] + ny}, {q[0] + nx, q[1] + ny}, {q[0] - nx, q[1] - ny},
                     {p[0] - nx, p[1] - ny}});
    };
    const Point tip = miter_tip(a, b, c, r);
    // The outer corners of the two arms at b.
    const double l = std::hypot(20, 28);
    const Point left{b[0] - r * 28 / l, b[1] - r * 20 / l};
    const Point right{b[0] + r * 28 / l, b[1] - r * 20 / l};
    list.push_back({"sharp miter within its limit", sharp, stroke_of(5, VectorStrokeCap::butt, VectorStrokeJoin::miter, 2.0),
                    {side(a, b), side(b, c), turned({b, left, tip, right})}});
    list.push_back({"sharp miter over its limit", sharp, stroke_of(5, VectorStrokeCap::butt, VectorStrokeJoin::miter, 1.5),
                    {side(a, b), side(b, c), turned({b, left, right})}});
  }
  // The way back lies on the way out; its edge pixels are covered once.
  list.push_back({"a reversal gets no join", there_and_back,
                  stroke_of(4, VectorStrokeCap::butt, VectorStrokeJoin::round), {box(10, 18.5, 40, 22.5)}});
  {
    VectorStroke centre = stroke_of(4);
    VectorStroke inside = centre;
    inside.alignment = 0;
    VectorStroke outside = centre;
    outside.alignment = 2;
    list.push_back({"centre alignment", square, centre, {box(8, 8, 42, 42), turned(box(12, 12, 38, 38), true)}});
    list.push_back({"inside alignment", square, inside, {box(10, 10, 40, 40), turned(box(14, 14, 36, 36), true)}});
    list.push_back({"outside alignment", square, outside, {box(6, 6, 44, 44), turned(box(10, 10, 40, 40), true)}});
  }
  {
    VectorStroke dashed = stroke_of(2);
    dashed.dash_pattern = {2, 1};  // 4 pixels on, 2 off
    std::vector<Loop> dashes;
    for (double x = 10; x < 50; x += 6) dashes.push_back(box(x, 19, std::min(x + 4, 50.0), 21));
    list.push_back({"dashes", long_line, dashed, dashes});

    VectorStroke offset = dashed;
    offset.dash_offset = 1;  // starts 2 pixels into the first dash
    std::vector<Loop> shifted{box(10, 19, 12, 21)};
    for (double x = 14; x < 50; x += 6) shifted.push_back(box(x, 19, std::min(x + 4, 50.0), 21));
    list.push_back({"dashes with an offset", long_line, offset, shifted});

    VectorStroke dots = stroke_of(2, VectorStrokeCap::round);
    dots.dash_pattern = {0, 2};
    std::vector<Loop> discs;
    for (double x = 14; x < 50; x += 4) discs.push_back(disc(x, 20, 1));
    list.push_back({"zero-length dashes with round caps are dots", long_line, dots, discs});

    VectorStroke zeros = stroke_of(2);
    zeros.dash_pattern = {0, 0, -1};
    list.push_back({"a pattern of zeros is solid", long_line, zeros, {box(10, 19, 50, 21)}});
    VectorStroke endless = stroke_of(2);
    endless.dash_pattern = {1, std::numeric_limits<double>::infinity()};
    list.push_back({"an infinite element is solid", long_line, endless, {box(10, 19, 50, 21)}});
  }
  {
    // The dashes of inside and outside strokes end in caps of a stroke one width wide
    // along the middle of the band they keep: on the square (10, 10) - (41, 41), turned
    // clockwise from its top left corner, zero-length dashes every two widths are dots
    // one width across beside the path, and square caps reach half a width past a dash.
    const VectorPath square31 = path_of({test::rectangle(10, 10, 41, 41)});
    // The point `s` pixels along the square's outline, `inset` pixels inside it.
    const auto along = [](double s, double inset) -> Point {
      const int side = std::min(int(s / 31.0), 3);
      const double t = s - 31.0 * side;
      switch (side) {
        case 0: return {10 + t, 10 + inset};
        case 1: return {41 - inset, 10 + t};
        case 2: return {41 - t, 41 - inset};
        default: return {10 + inset, 41 - t};
      }
    };
    VectorStroke dots = stroke_of(2, VectorStrokeCap::round);
    dots.dash_pattern = {0, 2};
    for (const auto& [alignment, name] : {std::pair{0, "inside"}, std::pair{2, "outside"}}) {
      dots.alignment = std::uint8_t(alignment);
      std::vector<Loop> discs;
      for (double s = 4; s < 124; s += 4) {
        const Point centre = along(s, alignment == 0 ? 1.0 : -1.0);
        discs.push_back(disc(centre[0], centre[1], 1));
      }
      list.push_back({std::string("dots of an ") + name + " stroke are one width across", square31, dots, discs});
    }
    VectorStroke squares = stroke_of(2, VectorStrokeCap::square);
    squares.alignment = 0;
    squares.dash_pattern = {1, 3};
    squares.dash_offset = -0.5;  // dashes from 1 to 3 pixels along, then every 8
    std::vector<Loop> boxes;
    for (double s = 0; s < 124; s += 8) {
      const Point a = along(s, 0), b = along(s + 4, 2);
      boxes.push_back(box(std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])));
    }
    list.push_back({"square caps of an inside stroke reach half a width", square31, squares, boxes});
  }
  {
    // Dashes start afresh on every subpath.
    VectorPath two = path_of({polygon({{10, 10}, {30, 10}}, false), polygon({{10, 30}, {30, 30}}, false)});
    VectorStroke dashed = stroke_of(2);
    dashed.dash_pattern = {3, 2};
    std::vector<Loop> dashes;
    for (const double y : {9.0, 29.0}) {
      for (double x = 10; x < 30; x += 10) dashes.push_back(box(x, y, x + 6, y + 2));
    }
    list.push_back({"dashes restart on every subpath", two, dashed, dashes});
  }
  return list;
}

TEST(StrokeOutline, MatchesExactArea) {
  const Rect window{0, 0, 64, 64};
  double worst = 0.0;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const CoverageBuffer raster = rasterize_vector_stroke(c.path, c.stroke, VectorRasterOptions{window});
    const test::CoverageComparison comparison = test::compare_coverage(
        raster, test::exact_coverage(c.expected, window, test::Rule::non_zero).region, window);
    worst = std::max(worst, comparison.max_difference);
    EXPECT_LE(comparison.max_difference, 2.0);
    // Round pieces are polygons whose sides are at most a quarter pixel: 1 % of a one
    // pixel dot's area.
    EXPECT_NEAR(comparison.raster_sum, comparison.exact_sum, 0.015 * comparison.exact_sum);
  }
  std::cout << "stroke table: worst " << worst << "/255\n";
}

// A one pixel wide stroke along a row's middle covers exactly that row; square caps reach
// half a pixel further at each end.
TEST(StrokeOutline, WorkedRow) {
  const VectorPath path = test::path_of({test::polygon({{10, 10.5}, {20, 10.5}}, false)});
  const Rect window{0, 0, 32, 32};
  const CoverageBuffer butt = rasterize_vector_stroke(path, stroke_of(1), VectorRasterOptions{window});
  EXPECT_EQ(butt.bounds, (Rect{10, 10, 10, 1}));
  for (const std::uint8_t b : kestro::test::stored_bytes(butt.coverage)) EXPECT_EQ(b, 255);
  const CoverageBuffer square =
      rasterize_vector_stroke(path, stroke_of(1, VectorStrokeCap::square), VectorRasterOptions{window});
  EXPECT_EQ(square.bounds, (Rect{9, 10, 12, 1}));
  EXPECT_EQ(*square.coverage.pixel(0, 0), 128);
  EXPECT_EQ(*square.coverage.pixel(11, 0), 128);
  EXPECT_EQ(*square.coverage.pixel(5, 0), 255);
}

TEST(StrokeOutline, DegenerateWidthsAndWindowsDrawNothing) {
  const VectorPath path = test::path_of({test::rectangle(10, 10, 20, 20)});
  for (const double width : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(width);
    EXPECT_TRUE(rasterize_vector_stroke(path, stroke_of(width), VectorRasterOptions{{0, 0, 32, 32}})
                    .coverage.empty());
  }
  EXPECT_TRUE(rasterize_vector_stroke(path, stroke_of(2), VectorRasterOptions{{0, 0, 0, 32}}).coverage.empty());
  EXPECT_TRUE(rasterize_vector_stroke(VectorPath{}, stroke_of(2), VectorRasterOptions{{0, 0, 32, 32}})
                  .coverage.empty());
}

}  // namespace
}  // namespace kestro
