// Style warps: the meshes of the named warp styles and the perspective distortions.
#include "vector/style_warp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <string>

#include "vector/detail/warp_mesh_rows.h"

namespace kestro {
namespace {

// Builds a grid of control points for a named warp style, and can then distort such a grid in
// perspective. generate_style_warp_mesh checks the name against this table and the size, and has
// horizontal_style_mesh lay the grid out; a vertical warp reuses that layout in a turned frame.
// apply_warp_distortion is a separate step that edits a complete mesh in place. The style chain
// ends in the twist without testing for it, so a name added here without its own branch would come
// out as a twist.
constexpr std::array<std::string_view, 15> kStyles = {
    "warpArc",        "warpArcLower", "warpArcUpper", "warpArch",    "warpBulge",
    "warpShellLower", "warpShellUpper", "warpFlag",   "warpWave",    "warpFish",
    "warpRise",       "warpFisheye",  "warpInflate",  "warpSqueeze", "warpTwist"};

// Bends this small give the identity mesh for the arc styles, whose arcs need a non-zero
// angle.
constexpr double kFlatBend = 1e-9;

// Refers into the mesh's coordinate vectors, so writing to x or y moves the control point itself.
// It must not outlive the mesh or any growth of those vectors.
struct Point {
  double& x;
  double& y;
};

// The control point in row i, column j.
Point at(WarpMeshGrid& mesh, int i, int j) {
  const std::size_t index = static_cast<std::size_t>(i) * mesh.columns + j;
  return {mesh.xs[index], mesh.ys[index]};
}

// Sets the shape only. The caller has to append the points itself, top row first, until the
// coordinates match the row count.
WarpMeshGrid rows_of(int rows) {
  WarpMeshGrid mesh;
  mesh.columns = 4;
  mesh.rows = rows;
  return mesh;
}

// The shell styles' lower part: two straight rows, then a bent row and an arc whose ends
// swing out (b > 0) or in (b < 0).
WarpMeshGrid shell_lower_mesh(double b, double theta, double w, double h) {
  WarpMeshGrid mesh = rows_of(4);
  append_identity_row(mesh, w, 0.0);
  append_identity_row(mesh, w, h / 3.0);
  const double sin_t = std::sin(theta);
  const double cos_t = std::cos(theta);
  if (b > 0) {
    // The row's ends are the points t below the top corners, swung outwards about those corners by
    // theta. With h = 90 and theta = pi/4, t is 60 and the left end lands at about (-42.4, 42.4).
    // The arc's ends swing the same way at distance h, which keeps each side straight.
    const double t = 2.0 * h / 3.0;
    mesh.xs.insert(mesh.xs.end(), {-t * sin_t, w / 3.0, 2.0 * w / 3.0, w + t * sin_t});
    mesh.ys.insert(mesh.ys.end(), {t * cos_t, t, t, t * cos_t});
    append_arc_row(mesh, -h * sin_t, w + h * sin_t, h * cos_t, theta, false);
  } else {
    // Here the bottom corners stay in place and the third row's ends swing about them, a third of
    // the height away. With h = 90 and theta = pi/2 the left end goes from (0, 60) to (-30, 90).
    const double third = h / 3.0;
    const double edge_y = h - third * cos_t;
    mesh.xs.insert(mesh.xs.end(), {-third * sin_t, w / 3.0, 2.0 * w / 3.0, w + third * sin_t});
    mesh.ys.insert(mesh.ys.end(), {edge_y, 2.0 * h / 3.0, 2.0 * h / 3.0, edge_y});
    append_arc_row(mesh, 0.0, w, h, theta, true);
  }
  return mesh;
}

WarpMeshGrid horizontal_style_mesh(std::string_view style, double bend, double w, double h) {
  const double b = std::clamp(bend, -100.0, 100.0);
  const double a = std::abs(b);
  // The angle uses only the size of the bend, reaching pi/2 at 100; its sign is applied by each
  // style through the arc flag, a mirror or a branch. In contrast, d is signed and equals the full
  // height at a bend of 50.
  const double theta = std::numbers::pi * a / 200.0;
  const double d = b * h / 50.0;
  const bool flat = a < kFlatBend;

  if (style == "warpArc") {
    if (flat) return identity_warp_mesh(0, 0, w, h, 4, 2);
    WarpMeshGrid mesh = rows_of(2);
    // The top corners turn about the bottom ones by theta, staying h away from them: with h = 100
    // and a bend of 100, the top left corner moves from (0, 0) to (-100, 100).
    const double reach = h * std::sin(theta);
    append_arc_row(mesh, -reach, w + reach, (1.0 - std::cos(theta)) * h, theta, true);
    append_arc_row(mesh, 0.0, w, h, theta, true);
    return b < 0 ? mirror_mesh_vertically(mesh, h) : mesh;
  }
  if (style == "warpArcLower" || style == "warpArcUpper") {
    if (flat) return identity_warp_mesh(0, 0, w, h, 4, 2);
    WarpMeshGrid mesh = rows_of(2);
    append_identity_row(mesh, w, 0.0);
    append_arc_row(mesh, 0.0, w, h, theta, b < 0);
    return style == "warpArcUpper" ? mirror_mesh_vertically(mesh, h) : mesh;
  }
  if (style == "warpArch" || style == "warpBulge") {
    if (flat) return identity_warp_mesh(0, 0, w, h, 4, 2);
    WarpMeshGrid mesh = rows_of(2);
    append_arc_row(mesh, 0.0, w, 0.0, theta, b > 0);
    // Arch curves both rows the same way, while bulge gives the bottom row the opposite flag to
    // the top.
    append_arc_row(mesh, 0.0, w, h, theta, style == "warpArch" ? b > 0 : !(b > 0));
    return mesh;
  }
  if (style == "warpShellLower" || style == "warpShellUpper") {
    if (flat) return identity_warp_mesh(0, 0, w, h, 4, 4);
    const WarpMeshGrid mesh = shell_lower_mesh(b, theta, w, h);
    return style == "warpShellUpper" ? mirror_mesh_vertically(mesh, h) : mesh;
  }
  if (style == "warpFlag") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 2);
    // Both rows get the same shifts, so the height between them is unchanged in every column.
    for (int i = 0; i < 2; ++i) {
      at(mesh, i, 1).y -= d;
      at(mesh, i, 2).y += d;
    }
    return mesh;
  }
  if (style == "warpWave") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 3);
    // Only the middle row moves; the top and bottom edges stay straight.
    at(mesh, 1, 1).y += d;
    at(mesh, 1, 2).y -= d;
    return mesh;
  }
  if (style == "warpFish") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 2);
    at(mesh, 0, 1).y -= d;
    at(mesh, 0, 2).y += d;
    at(mesh, 1, 1).y += d;
    at(mesh, 1, 2).y -= d;
    return mesh;
  }
  if (style == "warpRise") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 2);
    // The left two columns shift as a whole and the right two stay, so the slope falls between
    // them.
    for (const auto& [i, j] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}}) at(mesh, i, j).y += d;
    return mesh;
  }
  if (style == "warpFisheye") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 4);
    // The share of the way from each inner point to its own corner: 1 at a bend of 50, and 2 at
    // 100, which passes the corner. With w = 300, the inner x of 100 becomes 0 and then -100.
    // Negative bends draw the points towards the centre and beyond.
    const double f = b / 50.0;
    const struct {
      int i, j;
      double corner_x, corner_y;
    } inner[] = {{1, 1, 0.0, 0.0}, {1, 2, w, 0.0}, {2, 1, 0.0, h}, {2, 2, w, h}};
    for (const auto& p : inner) {
      Point point = at(mesh, p.i, p.j);
      point.x += (p.corner_x - point.x) * f;
      point.y += (p.corner_y - point.y) * f;
    }
    return mesh;
  }
  if (style == "warpInflate" || style == "warpSqueeze") {
    WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 3, 3);
    const double e = b * h / 200.0;
    // Only the sign of the sideways shift differs: inflate moves all four edge midpoints outwards
    // for a positive bend, squeeze moves the sides in while top and bottom go out.
    const double f = style == "warpInflate" ? b * w / 200.0 : -b * w / 200.0;
    at(mesh, 0, 1).y -= e;
    at(mesh, 2, 1).y += e;
    at(mesh, 1, 0).x -= f;
    at(mesh, 1, 2).x += f;
    return mesh;
  }
  // warpTwist
  WarpMeshGrid mesh = identity_warp_mesh(0, 0, w, h, 4, 4);
  // Each inner point moves along one axis towards the next inner point around the ring, and the
  // sign of the bend picks the direction round. The points lie a third of the size apart, so a
  // bend of about 33.3 puts each on its neighbour's place. The outer points stay fixed.
  const double hx = w * a / 100.0;
  const double hy = h * a / 100.0;
  if (b > 0) {
    at(mesh, 1, 1).x += hx;
    at(mesh, 1, 2).y += hy;
    at(mesh, 2, 2).x -= hx;
    at(mesh, 2, 1).y -= hy;
  } else if (b < 0) {
    at(mesh, 1, 1).y += hy;
    at(mesh, 1, 2).x -= hx;
    at(mesh, 2, 2).y -= hy;
    at(mesh, 2, 1).x += hx;
  }
  return mesh;
}

}  // namespace

bool can_generate_style_warp_mesh(std::string_view style) {
  return std::find(kStyles.begin(), kStyles.end(), style) != kStyles.end();
}

std::optional<WarpMeshGrid> generate_style_warp_mesh(std::string_view style, double bend,
                                                     bool vertical, double width,
                                                     double height) {
  // Written as negated comparisons so that a NaN size is refused too.
  if (!(width > 0.0) || !(height > 0.0) || !can_generate_style_warp_mesh(style)) {
    return std::nullopt;
  }
  if (!vertical || style == "warpTwist") return horizontal_style_mesh(style, bend, width, height);
  // Reflection across the diagonal: rows and columns trade places and so do x and y.
  WarpMeshGrid mesh = transpose_mesh(horizontal_style_mesh(style, bend, height, width));
  mesh.xs.swap(mesh.ys);
  return mesh;
}

void apply_warp_distortion(WarpMeshGrid& mesh, double horizontal, double vertical) {
  if (!warp_mesh_is_complete(mesh)) return;
  const double v = std::clamp(vertical, -100.0, 100.0);
  const double h = std::clamp(horizontal, -100.0, 100.0);
  const auto scale_about = [](double& x, double& y, double cx, double cy, double factor) {
    x = cx + (x - cx) * factor;
    y = cy + (y - cy) * factor;
  };
  // A single row would divide by zero in the factor below.
  if (v != 0.0 && mesh.rows >= 2) {
    for (std::int32_t i = 0; i < mesh.rows; ++i) {
      // The factor runs evenly from 1 - v/100 in the top row to 1 + v/100 in the bottom one: v =
      // 50 gives 0.5 and 1.5, and v = 100 shrinks the top row to a point.
      const double factor = 1.0 + (2.0 * i / (mesh.rows - 1) - 1.0) * v / 100.0;
      const std::size_t first = static_cast<std::size_t>(i) * mesh.columns;
      const std::size_t last = first + mesh.columns - 1;
      // Taken before the loop, which moves both end points the centre is worked out from.
      const double cx = (mesh.xs[first] + mesh.xs[last]) / 2.0;
      const double cy = (mesh.ys[first] + mesh.ys[last]) / 2.0;
      for (std::size_t k = first; k <= last; ++k) scale_about(mesh.xs[k], mesh.ys[k], cx, cy, factor);
    }
  }
  if (h != 0.0 && mesh.columns >= 2) {
    const std::size_t bottom = static_cast<std::size_t>(mesh.rows - 1) * mesh.columns;
    for (std::int32_t j = 0; j < mesh.columns; ++j) {
      const double factor = 1.0 + (2.0 * j / (mesh.columns - 1) - 1.0) * h / 100.0;
      // These are the positions left by the vertical pass, so with both distortions set the order
      // of the two passes matters.
      const double cx = (mesh.xs[j] + mesh.xs[bottom + j]) / 2.0;
      const double cy = (mesh.ys[j] + mesh.ys[bottom + j]) / 2.0;
      for (std::int32_t i = 0; i < mesh.rows; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) * mesh.columns + j;
        scale_about(mesh.xs[k], mesh.ys[k], cx, cy, factor);
      }
    }
  }
}

}  // namespace kestro
