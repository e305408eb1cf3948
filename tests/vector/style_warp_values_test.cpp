// Every warp style's control mesh against a model built point by point from the table of
// styles, at bends of both signs, horizontal and vertical, and the two distortions after
// it; and the sense of the arc warps shown on the warped surface itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "vector/style_warp.h"
#include "vector/warp_mesh.h"

namespace kestro {
namespace {

// Control points are stored row by row, point (i, j) at index i * columns + j. The row builders
// only append, in reading order, while `rows` is set by hand, so it has to match the number of
// rows appended before `mirror` or a distortion walks the mesh. The default of four columns fits
// the four points that `straight` and `arc` each add.
struct WarpModel {
  int columns = 4, rows = 0;
  std::vector<double> xs, ys;

  void point(double x, double y) { xs.push_back(x), ys.push_back(y); }
  void straight(double W, double y) {
    for (int j = 0; j < 4; ++j) point(W * j / 3.0, y);
  }
  // The cubic arc through (x0, y) and (x1, y) leaving the chord at theta.
  void arc(double x0, double x1, double y, double theta, bool up) {
    // The chord fixes the radius, and the arc spans twice theta. Theta must not be zero, since its
    // sine divides here. For a chord of 210 and theta of pi/2, r is 105 and k is 140, so both
    // handles point straight up or down by 140.
    const double r = (x1 - x0) / (2 * std::sin(theta));
    const double k = 4.0 / 3.0 * std::tan(theta / 2) * r;
    const double s = up ? -k : k;
    point(x0, y), point(x0 + k * std::cos(theta), y + s * std::sin(theta));
    point(x1 - k * std::cos(theta), y + s * std::sin(theta)), point(x1, y);
  }
  void grid(double W, double H, int c, int r) {
    columns = c, rows = r;
    xs.clear(), ys.clear();
    for (int i = 0; i < r; ++i) {
      for (int j = 0; j < c; ++j) point(W * j / (c - 1), H * i / (r - 1));
    }
  }
  double& x(int i, int j) { return xs[std::size_t(i * columns + j)]; }
  double& y(int i, int j) { return ys[std::size_t(i * columns + j)]; }
  // Flips the mesh top to bottom within height H. Reversing the row order along with y keeps row 0
  // the top one, and the copy is needed because rows are overwritten while others are still read.
  void mirror(double H) {
    WarpModel m = *this;
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        x(i, j) = m.x(rows - 1 - i, j);
        y(i, j) = H - m.y(rows - 1 - i, j);
      }
    }
  }
};

WarpModel warp_model_horizontal(const std::string& style, double bend, double W, double H) {
  // Bends beyond 100 either way act as 100, so -150 gives the mesh of -100. The angle uses the
  // magnitude and runs up to pi/2; the shift d keeps the sign and reaches 2 H at full bend.
  const double b = std::clamp(bend, -100.0, 100.0), a = std::fabs(b);
  const double th = std::numbers::pi * a / 200, d = b * H / 50;
  WarpModel m;
  const bool flat = a < 1e-9;
  if (style == "warpArc" || style == "warpArcLower" || style == "warpArcUpper" || style == "warpArch" ||
      style == "warpBulge") {
    // At zero bend the arc's radius would be a division by zero, so the flat grid stands in for
    // it.
    if (flat) {
      m.grid(W, H, 4, 2);
      return m;
    }
    m.rows = 2;
    if (style == "warpArc") {
      // The top arc shares its centre with the bottom one and has a radius larger by H. With W =
      // 210, H = 90 and bend 100 it runs from x = -90 to 300 at y = 90, radius 195 against 105.
      m.arc(-H * std::sin(th), W + H * std::sin(th), (1 - std::cos(th)) * H, th, true);
      m.arc(0, W, H, th, true);
      if (b < 0) m.mirror(H);
    } else if (style == "warpArch" || style == "warpBulge") {
      m.arc(0, W, 0, th, b > 0);
      m.arc(0, W, H, th, style == "warpArch" ? b > 0 : !(b > 0));
    } else {
      // Built as the lower form: straight top, bottom bowing down for a positive bend. The mirror
      // then gives the upper form, whose top bows up for the same sign.
      m.straight(W, 0);
      m.arc(0, W, H, th, b < 0);
      if (style == "warpArcUpper") m.mirror(H);
    }
    return m;
  }
  if (style == "warpShellLower" || style == "warpShellUpper") {
    if (flat) {
      m.grid(W, H, 4, 4);
      return m;
    }
    m.rows = 4;
    m.straight(W, 0), m.straight(W, H / 3);
    if (b > 0) {
      const double t = 2 * H / 3;
      // The sides keep their length H but swing outwards by th about the top corners. This row's
      // ends lie two thirds of the way along them, and the bottom arc starts at their tips.
      m.point(-t * std::sin(th), t * std::cos(th)), m.point(W / 3, t), m.point(2 * W / 3, t);
      m.point(W + t * std::sin(th), t * std::cos(th));
      m.arc(-H * std::sin(th), W + H * std::sin(th), H * std::cos(th), th, false);
    } else {
      const double t = H / 3;
      // For a negative bend the bottom corners stay put, and the row's ends are measured from
      // them, H / 3 along a line tilted outwards by th.
      m.point(-t * std::sin(th), H - t * std::cos(th)), m.point(W / 3, 2 * H / 3), m.point(2 * W / 3, 2 * H / 3);
      m.point(W + t * std::sin(th), H - t * std::cos(th));
      m.arc(0, W, H, th, true);
    }
    if (style == "warpShellUpper") m.mirror(H);
    return m;
  }
  if (style == "warpFlag") {
    m.grid(W, H, 4, 2);
    for (int i = 0; i < 2; ++i) m.y(i, 1) -= d, m.y(i, 2) += d;
  } else if (style == "warpWave") {
    m.grid(W, H, 4, 3);
    m.y(1, 1) += d, m.y(1, 2) -= d;
  } else if (style == "warpFish") {
    m.grid(W, H, 4, 2);
    m.y(0, 1) -= d, m.y(0, 2) += d, m.y(1, 1) += d, m.y(1, 2) -= d;
  } else if (style == "warpRise") {
    m.grid(W, H, 4, 2);
    m.y(0, 0) += d, m.y(0, 1) += d, m.y(1, 0) += d, m.y(1, 1) += d;
  } else if (style == "warpFisheye") {
    m.grid(W, H, 4, 4);
    const double corner[4][4] = {{1, 1, 0, 0}, {1, 2, W, 0}, {2, 1, 0, H}, {2, 2, W, H}};
    for (const auto& c : corner) {
      const int i = int(c[0]), j = int(c[1]);
      // The bend is a fraction of the way to the corner: 50 lands on it, 100 goes as far again
      // beyond, and negative bends move away. At bend 37 and W = 210, x of point (1, 1) goes from
      // 70 to 18.2.
      m.x(i, j) += (c[2] - m.x(i, j)) * b / 50;
      m.y(i, j) += (c[3] - m.y(i, j)) * b / 50;
    }
  } else if (style == "warpInflate" || style == "warpSqueeze") {
    m.grid(W, H, 3, 3);
    const double e = b * H / 200, f = b * W / 200;
    // Only the sideways shift changes sign between the two styles; the top and bottom middles move
    // alike in both.
    const double sign = style == "warpInflate" ? 1 : -1;
    m.y(0, 1) -= e, m.y(2, 1) += e, m.x(1, 0) -= sign * f, m.x(1, 2) += sign * f;
  } else if (style == "warpTwist") {
    m.grid(W, H, 4, 4);
    const double hx = W * a / 100, hy = H * a / 100;
    // The four inner points move clockwise on screen for a positive bend and anticlockwise for a
    // negative one. The shifts use the magnitude, so the sign only picks the set of moves.
    if (b > 0) m.x(1, 1) += hx, m.y(1, 2) += hy, m.x(2, 2) -= hx, m.y(2, 1) -= hy;
    if (b < 0) m.y(1, 1) += hy, m.x(1, 2) -= hx, m.y(2, 2) -= hy, m.x(2, 1) += hx;
  }
  return m;
}

WarpModel warp_model(const std::string& style, double bend, bool vertical, double W, double H) {
  if (!vertical || style == "warpTwist") return warp_model_horizontal(style, bend, W, H);
  // A vertical warp is the horizontal one of the box with its sides swapped, then transposed: old
  // rows become columns, and x and y trade places.
  const WarpModel h = warp_model_horizontal(style, bend, H, W);
  WarpModel m;
  m.columns = h.rows, m.rows = h.columns;
  for (int r = 0; r < m.rows; ++r) {
    for (int c = 0; c < m.columns; ++c) {
      const std::size_t k = std::size_t(c * h.columns + r);
      m.point(h.ys[k], h.xs[k]);
    }
  }
  return m;
}

// Rows are scaled before columns, and the order matters because the column centres come from
// points the first pass has moved.
void warp_model_distort(WarpModel& m, double horizontal, double vertical) {
  const double v = std::clamp(vertical, -100.0, 100.0), h = std::clamp(horizontal, -100.0, 100.0);
  if (v != 0 && m.rows >= 2) {
    for (int i = 0; i < m.rows; ++i) {
      // The factor runs evenly from 1 - v / 100 in the first row to 1 + v / 100 in the last: -20
      // on two rows gives 1.2 and 0.8.
      const double f = 1 + (2.0 * i / (m.rows - 1) - 1) * v / 100;
      // The centre is the midpoint of the row's two ends, taken before the loop moves them.
      const double cx = (m.x(i, 0) + m.x(i, m.columns - 1)) / 2, cy = (m.y(i, 0) + m.y(i, m.columns - 1)) / 2;
      for (int j = 0; j < m.columns; ++j) m.x(i, j) = cx + (m.x(i, j) - cx) * f, m.y(i, j) = cy + (m.y(i, j) - cy) * f;
    }
  }
  if (h != 0 && m.columns >= 2) {
    for (int j = 0; j < m.columns; ++j) {
      const double f = 1 + (2.0 * j / (m.columns - 1) - 1) * h / 100;
      const double cx = (m.x(0, j) + m.x(m.rows - 1, j)) / 2, cy = (m.y(0, j) + m.y(m.rows - 1, j)) / 2;
      for (int i = 0; i < m.rows; ++i) m.x(i, j) = cx + (m.x(i, j) - cx) * f, m.y(i, j) = cy + (m.y(i, j) - cy) * f;
    }
  }
}

TEST(StyleWarpValues, EveryStyleMatchesItsTableModel) {
  const char* styles[] = {"warpArc",        "warpArcLower",   "warpArcUpper", "warpArch",   "warpBulge",
                          "warpShellLower", "warpShellUpper", "warpFlag",     "warpWave",   "warpFish",
                          "warpRise",       "warpFisheye",    "warpInflate",  "warpSqueeze", "warpTwist"};
  const struct {
    double bend;
    bool vertical;
    double horizontal, vertical_distortion;
  } settings[] = {{37, false, 0, 0}, {-64, false, 0, 0}, {100, false, 0, 0}, {-150, false, 0, 0},
                  {23, true, 0, 0},  {-81, true, 0, 0},  {45, false, 30, -20}, {-12.5, true, -70, 40}};
  // Unequal sides make a mix-up of width and height show in the vertical cases.
  const double W = 210, H = 90;
  for (const char* style : styles) {
    for (const auto& s : settings) {
      SCOPED_TRACE(std::string(style) + " bend " + std::to_string(s.bend) + (s.vertical ? " vertical" : ""));
      std::optional<WarpMeshGrid> got = generate_style_warp_mesh(style, s.bend, s.vertical, W, H);
      ASSERT_TRUE(got);
      apply_warp_distortion(*got, s.horizontal, s.vertical_distortion);
      WarpModel want = warp_model(style, s.bend, s.vertical, W, H);
      warp_model_distort(want, s.horizontal, s.vertical_distortion);
      ASSERT_EQ(got->columns, want.columns);
      ASSERT_EQ(got->rows, want.rows);
      ASSERT_EQ(got->xs.size(), want.xs.size());
      for (std::size_t k = 0; k < want.xs.size(); ++k) {
        EXPECT_NEAR(got->xs[k], want.xs[k], 1e-9) << "point " << k;
        EXPECT_NEAR(got->ys[k], want.ys[k], 1e-9) << "point " << k;
      }
    }
  }
}

// The sense of the warps on the surface: a positive arc lifts the middle of the top edge
// above the corners (y smaller, image y pointing down), a positive flag raises the left
// half of the middle line and lowers the right, and a positive rise lifts the left end.
TEST(StyleWarpValues, PositiveBendsLiftWhereTheStylesSay) {
  const double W = 200, H = 100;
  const auto at = [&](const char* style, double bend, double u, double v) {
    return evaluate_warp_mesh(*generate_style_warp_mesh(style, bend, false, W, H), u, v);
  };
  EXPECT_LT(at("warpArc", 50, 0.5, 0).second, at("warpArc", 50, 0, 0).second);
  // With a negative bend the wide arc is the bottom row, so the sag is looked for at v = 1.
  EXPECT_GT(at("warpArc", -50, 0.5, 1).second, at("warpArc", -50, 0, 1).second);
  // Flag: P(i, 1) moves up by d and P(i, 2) down, so at u = 1/3 the cubic is d x 4/9 x ... up.
  const double d = 30.0 * H / 50;  // bend 30
  // The cubic's two inner weights at u = 0.25, times the shifts -d and d. With d = 60 this is
  // -16.875, and as both rows move alike the middle line goes from 50 to 33.125.
  const double quarter = 3 * 0.25 * 0.75 * 0.75 * -d + 3 * 0.25 * 0.25 * 0.75 * d;
  EXPECT_NEAR(at("warpFlag", 30, 0.25, 0.5).second, 50 + quarter, 1e-9);
  EXPECT_LT(quarter, 0);
  EXPECT_NEAR(at("warpRise", 30, 0, 0).second, d, 1e-9);
  // Only the two left columns are shifted, so the right corner keeps its height.
  EXPECT_NEAR(at("warpRise", 30, 1, 0).second, 0, 1e-9);
}

}  // namespace
}  // namespace kestro
