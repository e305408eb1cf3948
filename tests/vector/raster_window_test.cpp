// A drawing over any window is the part of a larger drawing that the window holds, and a path
// moved by whole pixels draws the same drawing moved by as much, wherever it stands: fills
// and strokes of seeded random paths (curves, sharp turns, holes, combined shapes, dashes,
// every join, cap and alignment) against their drawing over a window holding all of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vector/detail/raster_edges.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

// A closed subpath of `count` knots around (cx, cy), some of them curved, at radii between
// r / 3 and r.
PathSubpath random_loop(std::mt19937& random, double cx, double cy, double r, int count,
                        std::int32_t group, std::uint8_t operation) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  PathSubpath subpath;
  for (int k = 0; k < count; ++k) {
    const double angle = 6.283185307179586 * (k + 0.8 * unit(random)) / count;
    const double radius = r * (0.33 + 0.67 * unit(random));
    const double x = cx + radius * std::cos(angle);
    const double y = cy + radius * std::sin(angle);
    PathAnchor a{x, y, x, y, x, y, false};
    if (unit(random) < 0.6) {
      const double hx = (unit(random) - 0.5) * r * 0.8;
      const double hy = (unit(random) - 0.5) * r * 0.8;
      a = {x, y, x - hx, y - hy, x + hx, y + hy, true};
    }
    subpath.anchors.push_back(a);
  }
  subpath.closed = true;
  subpath.shape_group = group;
  subpath.operation = operation;
  return subpath;
}

// Points on the path drawing grid (1/256 pixel) plus odd sixteenths, so that a whole-pixel
// move keeps them exactly where the grid puts them.
VectorPath random_path(std::mt19937& random, double cx, double cy) {
  std::uniform_int_distribution<int> knots(3, 9);
  std::uniform_int_distribution<int> groups(1, 3);
  std::uniform_int_distribution<int> operation(0, 3);
  VectorPath path;
  const int count = groups(random);
  for (int g = 0; g < count; ++g) {
    const double dx = (g - 1) * 9.3;
    path.subpaths.push_back(random_loop(random, cx + dx, cy - dx / 2, 26.0, knots(random), g,
                                        static_cast<std::uint8_t>(g == 0 ? 1 : operation(random))));
    if (g == 0 && random() % 2 == 0) {  // a hole in the first shape
      path.subpaths.push_back(random_loop(random, cx + 2.1, cy + 1.7, 9.0, 4, g, 1));
    }
  }
  return path;
}

VectorStroke random_stroke(std::mt19937& random) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  VectorStroke stroke;
  stroke.enabled = true;
  stroke.width = 0.5 + 9.0 * unit(random);
  stroke.alignment = static_cast<std::uint8_t>(random() % 3);
  stroke.join = static_cast<VectorStrokeJoin>(random() % 3);
  stroke.cap = static_cast<VectorStrokeCap>(random() % 3);
  stroke.miter_limit = 1.0 + 6.0 * unit(random);
  if (random() % 3 == 0) stroke.dash_pattern = {2.0, 1.5, 0.5, 1.0};
  stroke.dash_offset = unit(random) * 3.0;
  return stroke;
}

void move_path(VectorPath& path, int dx, int dy) {
  for (PathSubpath& subpath : path.subpaths) {
    for (PathAnchor& a : subpath.anchors) {
      a.x += dx;
      a.in_x += dx;
      a.out_x += dx;
      a.y += dy;
      a.in_y += dy;
      a.out_y += dy;
    }
  }
}

// The first pixel where `part` differs from `whole` (moved by (dx, dy)) inside `window`, or
// an empty text.
std::string first_difference(const CoverageBuffer& whole, const CoverageBuffer& part, Rect window,
                             int dx = 0, int dy = 0) {
  for (int y = window.y; y < window.y + window.height; ++y) {
    for (int x = window.x; x < window.x + window.width; ++x) {
      const int want = render_detail::coverage_at(whole, std::int64_t{x} - dx, std::int64_t{y} - dy);
      const int got = render_detail::coverage_at(part, x, y);
      if (want != got) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got) +
               " against " + std::to_string(want);
      }
    }
  }
  for (int y = part.bounds.y; y < part.bounds.y + part.bounds.height && !part.coverage.empty(); ++y) {
    for (int x = part.bounds.x; x < part.bounds.x + part.bounds.width; ++x) {
      if (!window.contains(x, y) && render_detail::coverage_at(part, x, y) != 0) return "a pixel outside the window";
    }
  }
  return {};
}

using Draw = CoverageBuffer (*)(const VectorPath&, const VectorStroke&, Rect);

CoverageBuffer draw_fill(const VectorPath& path, const VectorStroke&, Rect clip) {
  return rasterize_vector_path(path, VectorRasterOptions{clip});
}

CoverageBuffer draw_stroke(const VectorPath& path, const VectorStroke& stroke, Rect clip) {
  return rasterize_vector_stroke(path, stroke, VectorRasterOptions{clip});
}

struct Drawing {
  const char* name;
  Draw draw;
};

const Drawing kDrawings[] = {{"fill", draw_fill}, {"stroke", draw_stroke}};

TEST(RasterWindow, ADrawingOverAWindowIsThePartOfAnyLargerDrawing) {
  std::mt19937 random(20261215);
  std::uniform_int_distribution<int> corner(-70, 40);
  std::uniform_int_distribution<int> side(1, 90);
  for (const Drawing& drawing : kDrawings) {
    for (int round = 0; round < 60; ++round) {
      // Paths around the origin, so that windows cut them on every side and at every sign.
      const VectorPath path = random_path(random, -12.37 + round % 5, 6.81 - round % 3);
      const VectorStroke stroke = random_stroke(random);
      const Rect all{-120, -120, 240, 240};
      const CoverageBuffer whole = drawing.draw(path, stroke, all);
      for (int w = 0; w < 8; ++w) {
        const Rect window{corner(random), corner(random), side(random), side(random)};
        const CoverageBuffer part = drawing.draw(path, stroke, window);
        ASSERT_EQ(first_difference(whole, part, window), "")
            << drawing.name << ", round " << round << ", window " << window.x << ", " << window.y << ", "
            << window.width << " x " << window.height;
      }
    }
  }
}

TEST(RasterWindow, APathMovedByWholePixelsDrawsTheSameDrawingMoved) {
  std::mt19937 random(1215);
  std::uniform_int_distribution<int> step(-160, 160);
  for (const Drawing& drawing : kDrawings) {
    for (int round = 0; round < 60; ++round) {
      const VectorPath path = random_path(random, 3.53 + round % 7, -4.19 + round % 4);
      const VectorStroke stroke = random_stroke(random);
      const Rect window{-300, -300, 600, 600};
      const CoverageBuffer before = drawing.draw(path, stroke, window);
      const int dx = step(random);
      const int dy = step(random);
      VectorPath moved = path;
      move_path(moved, dx, dy);
      const Rect moved_window{window.x + dx, window.y + dy, window.width, window.height};
      const CoverageBuffer after = drawing.draw(moved, stroke, moved_window);
      ASSERT_EQ(first_difference(before, after, moved_window, dx, dy), "")
          << drawing.name << ", round " << round << ", moved by " << dx << ", " << dy;
    }
  }
}

}  // namespace
}  // namespace kestro
