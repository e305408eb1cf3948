// Warp surface grids, projective maps and bilinear cell inversion.
#include "vector/warp_surface_grid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kestro {
namespace {

// Samples a warp patch into a vertex grid that pairs each target position with a source image
// point, and inverts single bilinear cells. Both builders reject bad sizes first, estimate the
// target extent with Box, turn it into cell counts with cell_count, and hand sample_grid a
// callable that places one vertex. They differ in that callable: one sends the patch point through
// a projective map, the other through an affine map over part of the parameter range. Conditions
// written as !(a > b) are deliberate in effect, since they also reject NaN. No state is kept
// between calls.
constexpr double kProjectiveEpsilon = 1e-12;
constexpr double kCellEpsilon = 1e-9;
constexpr double kCellUpper = 1.000000001;

// The tolerance lets a point on an edge shared by two cells survive rounding. NaN fails both
// comparisons and counts as outside.
bool in_cell_range(double value) { return value >= -kCellEpsilon && value <= kCellUpper; }

// ceil(extent / step) clamped to 8..max(max_cells, 8). A NaN or infinite extent gets the
// largest count.
std::int32_t cell_count(double extent, double step, int max_cells) {
  const int upper = std::max(max_cells, kMinWarpGridCells);
  const double cells = std::ceil(extent / step);
  // Catches NaN and infinity before the integer cast below, which is undefined for values that do
  // not fit. An extent of 1000 with step 50 gives 20 cells; an extent of 100 gives 2, raised to 8.
  if (!(cells < upper)) return upper;
  return std::max(static_cast<std::int32_t>(std::max(cells, 0.0)), kMinWarpGridCells);
}

// A grid of cells_across x cells_down cells whose vertex at the fractions (fu, fv) of the
// grid lands at place(fu, fv) and carries the source point (fu, fv) x the source size.
template <typename Place>
WarpSurfaceGrid sample_grid(std::int32_t cells_across, std::int32_t cells_down,
                            double source_width, double source_height, const Place& place) {
  WarpSurfaceGrid grid;
  grid.columns = cells_across + 1;
  grid.rows = cells_down + 1;
  const std::size_t count = static_cast<std::size_t>(grid.columns) * grid.rows;
  grid.x.reserve(count);
  grid.y.reserve(count);
  grid.source_x.reserve(count);
  grid.source_y.reserve(count);
  for (std::int32_t r = 0; r <= cells_down; ++r) {
    // Dividing the index, instead of adding up a step, makes the last row and column land on
    // exactly 1.0.
    const double fv = double(r) / cells_down;
    for (std::int32_t c = 0; c <= cells_across; ++c) {
      const double fu = double(c) / cells_across;
      const auto [x, y] = place(fu, fv);
      grid.x.push_back(x);
      grid.y.push_back(y);
      grid.source_x.push_back(fu * source_width);
      grid.source_y.push_back(fv * source_height);
    }
  }
  return grid;
}

// Bounding box that starts inside out, so the first point added sets all four sides. A NaN
// coordinate loses each comparison and leaves its sides as they were.
struct Box {
  double min_x = std::numeric_limits<double>::infinity();
  double min_y = std::numeric_limits<double>::infinity();
  double max_x = -std::numeric_limits<double>::infinity();
  double max_y = -std::numeric_limits<double>::infinity();

  void add(double x, double y) {
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
};

}  // namespace

// Solves the map from the unit square to the quad first, then folds the rectangle's offset and
// size into the matrix. Width and height may be negative but not close to zero.
std::optional<std::array<double, 9>> homography_from_rect_to_quad(
    double left, double top, double right, double bottom, const std::array<double, 8>& quad) {
  const double w = right - left;
  const double h = bottom - top;
  if (!(std::abs(w) >= kProjectiveEpsilon) || !(std::abs(h) >= kProjectiveEpsilon)) {
    return std::nullopt;
  }
  const double p0x = quad[0], p0y = quad[1], p1x = quad[2], p1y = quad[3];
  const double p2x = quad[4], p2y = quad[5], p3x = quad[6], p3y = quad[7];
  // Zero for a parallelogram, where P0 + P2 equals P1 + P3. The map is then affine, and g and k
  // stay 0.
  const double sx = p0x - p1x + p2x - p3x;
  const double sy = p0y - p1y + p2y - p3y;
  double g = 0.0;
  double k = 0.0;
  if (std::abs(sx) > kProjectiveEpsilon || std::abs(sy) > kProjectiveEpsilon) {
    const double d1x = p1x - p2x, d1y = p1y - p2y;
    const double d2x = p3x - p2x, d2y = p3y - p2y;
    // For the quad (0,0), (4,0), (3,2), (1,2), sx is -2, sy is 0 and det is -4, giving g = 0 and k
    // = 1. The unit corner (1,1) then has a divisor of 2 and lands on (6 / 2, 4 / 2) = (3,2).
    const double det = d1x * d2y - d1y * d2x;
    if (!(std::abs(det) >= kProjectiveEpsilon)) return std::nullopt;
    g = (sx * d2y - sy * d2x) / det;
    k = (d1x * sy - d1y * sx) / det;
  }
  const double a = p1x - p0x + g * p1x;
  const double b = p3x - p0x + k * p3x;
  const double d = p1y - p0y + g * p1y;
  const double e = p3y - p0y + k * p3y;
  std::array<double, 9> m{};
  m[0] = a / w;
  m[1] = b / h;
  // Replaces the unit coordinates by (x - left) / w and (y - top) / h; the constant parts collect
  // here and in m[5] and m[8].
  m[2] = p0x - m[0] * left - m[1] * top;
  m[3] = d / w;
  m[4] = e / h;
  m[5] = p0y - m[3] * left - m[4] * top;
  m[6] = g / w;
  m[7] = k / h;
  m[8] = 1.0 - m[6] * left - m[7] * top;
  return m;
}

std::pair<double, double> apply_homography(const std::array<double, 9>& h, double x, double y) {
  double w = h[6] * x + h[7] * y + h[8];
  // Points on the map's horizon have no image; they are sent far away on the positive side.
  if (std::abs(w) < kProjectiveEpsilon) w = kProjectiveEpsilon;
  return {(h[0] * x + h[1] * y + h[2]) / w, (h[3] * x + h[4] * y + h[5]) / w};
}

std::optional<std::array<double, 9>> invert_homography(const std::array<double, 9>& h) {
  // Cofactors of the first row, used both for the determinant and as the first column of the
  // inverse. The result is not rescaled to make its last element 1, which apply_homography does
  // not need because it divides by w.
  const double c0 = h[4] * h[8] - h[5] * h[7];
  const double c1 = h[5] * h[6] - h[3] * h[8];
  const double c2 = h[3] * h[7] - h[4] * h[6];
  const double det = h[0] * c0 + h[1] * c1 + h[2] * c2;
  if (!(std::abs(det) >= kProjectiveEpsilon)) return std::nullopt;
  return std::array<double, 9>{
      c0 / det, (h[2] * h[7] - h[1] * h[8]) / det, (h[1] * h[5] - h[2] * h[4]) / det,
      c1 / det, (h[0] * h[8] - h[2] * h[6]) / det, (h[2] * h[3] - h[0] * h[5]) / det,
      c2 / det, (h[1] * h[6] - h[0] * h[7]) / det, (h[0] * h[4] - h[1] * h[3]) / det};
}

std::optional<WarpSurfaceGrid> build_warp_surface_grid(const WarpMeshGrid& mesh,
                                                        const std::array<double, 8>& quad,
                                                        double source_width,
                                                        double source_height, double step,
                                                        int max_cells) {
  if (!(source_width > 0.0) || !(source_height > 0.0) || !(step > 0.0) || mesh.xs.empty() ||
      !warp_mesh_is_complete(mesh)) {
    return std::nullopt;
  }
  Box box;
  // The box encloses the control points, not the curve. For parameters in 0..1 the patch stays
  // inside it, but a bulging edge may stop short of the box and so of the quad's edge.
  for (std::size_t i = 0; i < mesh.xs.size(); ++i) box.add(mesh.xs[i], mesh.ys[i]);
  const std::optional<std::array<double, 9>> map =
      homography_from_rect_to_quad(box.min_x, box.min_y, box.max_x, box.max_y, quad);
  if (!map) return std::nullopt;

  Box corners;
  for (int i = 0; i < 4; ++i) corners.add(quad[2 * i], quad[2 * i + 1]);
  // Cell counts follow the quad's bounding box, so a rotated quad is measured by its upright
  // extent, not by its side lengths.
  const std::int32_t across = cell_count(corners.max_x - corners.min_x, step, max_cells);
  const std::int32_t down = cell_count(corners.max_y - corners.min_y, step, max_cells);
  return sample_grid(across, down, source_width, source_height, [&](double u, double v) {
    const auto [mx, my] = evaluate_warp_mesh(mesh, u, v);
    return apply_homography(*map, mx, my);
  });
}

std::optional<WarpSurfaceGrid> build_warp_surface_grid_over_window(
    const WarpMeshGrid& mesh, double left, double top, double right, double bottom,
    double window_left, double window_top, double window_right, double window_bottom,
    double source_width, double source_height, const std::array<double, 6>& affine,
    double step, int max_cells) {
  if (!(right - left > 0.0) || !(bottom - top > 0.0) || !(window_right - window_left > 0.0) ||
      !(window_bottom - window_top > 0.0) || !(source_width > 0.0) || !(source_height > 0.0) ||
      !(step > 0.0) || mesh.xs.empty() || !warp_mesh_is_complete(mesh)) {
    return std::nullopt;
  }
  // The window as a start and a span in mesh parameters: a box from 0 to 200 with a window from 50
  // to 150 gives 0.25 and 0.5, so the grid fraction 1 reads the mesh at 0.75. A window reaching
  // beyond the box extrapolates the patch.
  const double u_start = (window_left - left) / (right - left);
  const double u_span = (window_right - left) / (right - left) - u_start;
  const double v_start = (window_top - top) / (bottom - top);
  const double v_span = (window_bottom - top) / (bottom - top) - v_start;
  const auto place = [&](double u, double v) {
    const auto [mx, my] = evaluate_warp_mesh(mesh, u, v);
    return std::pair{affine[0] * mx + affine[1] * my + affine[2],
                     affine[3] * mx + affine[4] * my + affine[5]};
  };

  // The curved surface can reach past its corners, so a 9 x 9 probe of the window estimates its
  // extent. The estimate affects only the cell counts, not where vertices land.
  Box bounds;
  for (int k = 0; k <= 8; ++k) {
    for (int i = 0; i <= 8; ++i) {
      const auto [x, y] = place(u_start + u_span * i / 8.0, v_start + v_span * k / 8.0);
      bounds.add(x, y);
    }
  }
  const std::int32_t across = cell_count(bounds.max_x - bounds.min_x, step, max_cells);
  const std::int32_t down = cell_count(bounds.max_y - bounds.min_y, step, max_cells);
  return sample_grid(across, down, source_width, source_height, [&](double fu, double fv) {
    return place(u_start + u_span * fu, v_start + v_span * fv);
  });
}

// Writes the point as P0 + s e1 + t (e3 + s T), with T the cell's departure from a parallelogram.
// Crossing with e3 + s T removes t and leaves a s^2 + b s - c = 0; t follows from s. For the cell
// (0,0), (4,0), (3,2), (1,2) and the point (2,1), a = 0, b = 6 and c = 3, so s = 0.5 and then t =
// 0.5.
std::optional<std::pair<double, double>> invert_bilinear_cell(double x, double y, double x0,
                                                              double y0, double x1, double y1,
                                                              double x2, double y2, double x3,
                                                              double y3) {
  const auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
  const double qx = x - x0, qy = y - y0;
  const double e1x = x1 - x0, e1y = y1 - y0;
  const double e3x = x3 - x0, e3y = y3 - y0;
  const double tx = x0 - x1 + x2 - x3, ty = y0 - y1 + y2 - y3;

  const double a = cross(e1x, e1y, tx, ty);
  const double b = cross(e1x, e1y, e3x, e3y) - cross(qx, qy, tx, ty);
  const double c = cross(qx, qy, e3x, e3y);
  double s = 0.0;
  // With P0P1 parallel to P3P2 the quadratic term vanishes, and dividing by 2a would fail; the
  // equation is then linear.
  if (std::abs(a) < kCellEpsilon) {
    if (std::abs(b) < kCellEpsilon) return std::nullopt;
    s = c / b;
  } else {
    const double discriminant = b * b + 4.0 * a * c;
    if (discriminant < 0.0) return std::nullopt;
    const double root = std::sqrt(discriminant);
    const double s1 = (-b + root) / (2.0 * a);
    const double s2 = (-b - root) / (2.0 * a);
    const bool first = in_cell_range(s1);
    const bool second = in_cell_range(s2);
    if (first && second) {
      s = std::clamp(s1, 0.0, 1.0);
    } else if (first) {
      s = s1;
    } else if (second) {
      s = s2;
    } else {
      return std::nullopt;
    }
  }
  const double vx = e3x + s * tx;
  const double vy = e3y + s * ty;
  double t = 0.0;
  // Either component gives t; the larger one is the better conditioned divisor.
  if (std::abs(vx) >= std::abs(vy)) {
    if (std::abs(vx) < kCellEpsilon) return std::nullopt;
    t = (qx - s * e1x) / vx;
  } else {
    t = (qy - s * e1y) / vy;
  }
  // The linear branch has not tested s yet, so both are tested here. The clamp follows the test:
  // an s of -5e-10 is accepted and returned as 0, while -0.1 is rejected.
  if (!in_cell_range(s) || !in_cell_range(t)) return std::nullopt;
  return std::pair{std::clamp(s, 0.0, 1.0), std::clamp(t, 0.0, 1.0)};
}

}  // namespace kestro
