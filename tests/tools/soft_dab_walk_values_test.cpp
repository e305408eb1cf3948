// The dabs of the retouching brushes (clone, heal) and of mask painting against a model of
// the walk: where the dabs fall along the stroke and the linear falloff each gives the
// pixels it reaches, visit by visit in stroke order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "tools/soft_dab_walk.h"

namespace kestro {
namespace {

// column and row count from the top-left corner of the area, not of the document, and coverage is
// what the selection gives there.
struct SoftWalkVisit {
  int column, row;
  double falloff;
  float coverage;
};

std::vector<SoftWalkVisit> soft_walk_model(const std::vector<std::pair<double, double>>& points, int size,
                                           int softness, Rect area,
                                           const std::function<float(int, int)>& selection) {
  const int r = std::max(size, 1) / 2;
  // A one-pixel brush has r = 0; the floor of 0.5 keeps the division below defined and still lets
  // the dab reach the pixel under it.
  const double reach = std::max(double(r), 0.5);
  const double hard = 1.0 - softness / 100.0;
  const double feather = std::max(1.0 - hard, 0.001);
  std::vector<SoftWalkVisit> visits;
  const auto dab = [&](double a, double b) {
    // Rows run before columns, and the scan square is generous, as the distance test decides what
    // is reached. The order matters because the test compares the visits one by one.
    for (int v = int(std::floor(b - r)); v <= int(std::ceil(b + r)); ++v) {
      if (v < area.y || v >= area.y + area.height) continue;
      for (int u = int(std::floor(a - r)); u <= int(std::ceil(a + r)); ++u) {
        if (u < area.x || u >= area.x + area.width) continue;
        const double t = std::hypot(u + 0.5 - a, v + 0.5 - b) / reach;
        if (t > 1.0) continue;
        const float coverage = selection ? selection(u, v) : 1.0f;
        if (!(coverage > 0.0f)) continue;
        // For softness 60 the dab is full up to t = 0.4 and then falls linearly: t = 0.7 gives 0.3
        // / 0.6 = 0.5.
        visits.push_back({u - area.x, v - area.y, t <= hard ? 1.0 : (1.0 - t) / feather, coverage});
      }
    }
  };
  // The first point gets its own dab; segments then count from k = 1, so a shared point is not
  // dabbed twice.
  dab(points[0].first, points[0].second);
  const double step = std::max(1.0, 0.3 * r);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const auto [x0, y0] = points[i - 1];
    const auto [x1, y1] = points[i];
    // Size 14 has r = 7 and a step of 2.1; the 31.5 pixels from (10, 10) to (40.5, 18) need 16
    // dabs, the last on the end point.
    const int count = std::max(1, int(std::ceil(std::hypot(x1 - x0, y1 - y0) / step)));
    for (int k = 1; k <= count; ++k) dab(x0 + (x1 - x0) * k / count, y0 + (y1 - y0) * k / count);
  }
  return visits;
}

TEST(SoftDabWalkValues, VisitsMatchTheModelInStrokeOrder) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> points;
    int size, softness;
    Rect area;
    bool selection;
  };
  const Case cases[] = {
      {"hard, one dab", {{20.3, 15.7}}, 9, 0, {0, 0, 60, 40}, false},
      {"soft stroke of three points", {{10.0, 10.0}, {40.5, 18.0}, {25.0, 33.25}}, 14, 60, {0, 0, 60, 40}, false},
      {"fully soft, clipped area", {{5.0, 30.0}, {55.0, 5.0}}, 20, 100, {12, 6, 30, 22}, false},
      {"small brush, short steps", {{30.0, 20.0}, {31.5, 20.5}, {36.0, 26.0}}, 3, 30, {0, 0, 60, 40}, false},
      {"with a soft selection", {{15.0, 20.0}, {45.0, 22.0}}, 12, 50, {0, 0, 60, 40}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditOptions options;
    options.size = c.size;
    options.softness = c.softness;
    std::function<float(int, int)> selection;
    if (c.selection) {
      // Rises from -1 to 1 across x = 10 to 30, halved on even rows. Columns up to 20 give zero or
      // less and must yield no visit; at x = 25 odd rows give 0.5 and even rows 0.25.
      selection = [](int x, int y) { return float(std::clamp((x - 20) / 10.0, -1.0, 1.0) * ((y % 2) ? 1.0 : 0.5)); };
      options.selection_coverage = selection;
    }
    std::vector<SoftWalkVisit> got;
    walk_soft_dabs(c.points, options, c.area, [&](int column, int row, double falloff, float coverage) {
      got.push_back({column, row, falloff, coverage});
    });
    const std::vector<SoftWalkVisit> want = soft_walk_model(c.points, c.size, c.softness, c.area, selection);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(std::tie(got[i].column, got[i].row), std::tie(want[i].column, want[i].row)) << "visit " << i;
      ASSERT_NEAR(got[i].falloff, want[i].falloff, 1e-12) << "visit " << i;
      ASSERT_EQ(got[i].coverage, want[i].coverage) << "visit " << i;
    }
  }
}

}  // namespace
}  // namespace kestro
