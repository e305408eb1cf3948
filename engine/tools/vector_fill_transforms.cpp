// Gradient and pattern paints of vector shapes under a geometry edit's affine map.
#include "tools/vector_fill_transforms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kestro::render_detail {
namespace {

using Map = std::array<double, 6>;
using Bounds = std::optional<std::array<double, 4>>;

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

struct Vector2 {
  double x = 0.0;
  double y = 0.0;
};

Vector2 linear(const Map& m, Vector2 v) { return {m[0] * v.x + m[2] * v.y, m[1] * v.x + m[3] * v.y}; }

Vector2 mapped(const Map& m, Vector2 p) {
  const Vector2 v = linear(m, p);
  return {v.x + m[4], v.y + m[5]};
}

double determinant(const Map& m) { return m[0] * m[3] - m[1] * m[2]; }

// Scales of the sides, flips and quarter turns: the map takes an upright rectangle to an
// upright rectangle.
bool keeps_rectangles(const Map& m) { return (m[1] == 0.0 && m[2] == 0.0) || (m[0] == 0.0 && m[3] == 0.0); }

// The direction of an angle in degrees, counter-clockwise with y pointing down.
Vector2 direction(double degrees) {
  const double radians = degrees / kDegreesPerRadian;
  return {std::cos(radians), -std::sin(radians)};
}

// The angle of a direction in degrees, in (-180, 180]; the rounding of a sine or cosine
// (a quarter turn) does not leave a whole angle a hair off.
double angle_of(Vector2 v) {
  double degrees = std::atan2(-v.y, v.x) * kDegreesPerRadian;
  if (degrees <= -180.0) degrees += 360.0;
  const double whole = std::round(degrees);
  if (std::fabs(degrees - whole) < 1e-9) degrees = whole == -180.0 ? 180.0 : whole;
  return degrees;
}

// How far apart two angles are, 0..180.
double angle_between(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180.0 ? 360.0 - d : d;
}

// The length of the line through a w x h rectangle's centre at the angle, cut by its sides:
// what a shape fill's gradient spans at scale 1.
double side_to_side_span(double w, double h, double degrees) {
  const Vector2 d = direction(degrees);
  constexpr double kInfinite = std::numeric_limits<double>::infinity();
  const double across_x = std::fabs(d.x) > 1e-6 ? w / std::fabs(d.x) : kInfinite;
  const double across_y = std::fabs(d.y) > 1e-6 ? h / std::fabs(d.y) : kInfinite;
  return std::max(std::min(across_x, across_y), 1.0);
}

// The sides of a rectangle {x0, y0, x1, y1}.
Vector2 sides(const std::array<double, 4>& r) { return {r[2] - r[0], r[3] - r[1]}; }

bool has_area(const Bounds& b) { return b && (*b)[2] > (*b)[0] && (*b)[3] > (*b)[1]; }

// A gradient is a ramp along its direction between two lines across it: under the map the
// ramp of the drawn original runs along the inverse transpose of the map's linear part
// applied to the direction, and its length shrinks by that vector's length (a turn or a flip
// turns the direction with the shape, a stretch leans it the other way).
void map_gradient(LayerStyleGradient& gradient, const Map& m, const Bounds& before, const Bounds& after,
                  Rect window) {
  const double det = determinant(m);
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return;
  const double old_angle = gradient.angle;
  const Vector2 u = direction(old_angle);
  const Vector2 ramp{(m[3] * u.x - m[1] * u.y) / det, (-m[2] * u.x + m[0] * u.y) / det};
  const double shrink = std::hypot(ramp.x, ramp.y);
  if (!(shrink > 0.0) || !std::isfinite(shrink)) return;
  const double new_angle = angle_of(ramp);
  // A mirror runs an angle gradient's sweep the other way round.
  if (det < 0.0 && gradient.style == 2) gradient.reverse = !gradient.reverse;
  const bool rectangles = keeps_rectangles(m);
  // A turn, a flip or a scale alike in both directions keeps the ramp's length in
  // proportion to the box it is laid out in.
  const bool conformal = std::fabs(m[0] - m[3]) + std::fabs(m[1] + m[2]) < 1e-12 * std::fabs(det) ||
                         std::fabs(m[0] + m[3]) + std::fabs(m[1] - m[2]) < 1e-12 * std::fabs(det);
  // The box the gradient is laid out in: the shape's when aligned, else the canvas, whose
  // old size only a map that keeps rectangles tells.
  std::optional<Vector2> old_box;
  std::optional<Vector2> new_box;
  if (gradient.align) {
    if (has_area(before) && has_area(after)) {
      old_box = sides(*before);
      new_box = sides(*after);
    }
  } else if (rectangles && !window.empty()) {
    new_box = Vector2{double(window.width), double(window.height)};
    const Vector2 back{m[0] != 0.0 ? window.width / std::fabs(m[0]) : window.height / std::fabs(m[1]),
                       m[3] != 0.0 ? window.height / std::fabs(m[3]) : window.width / std::fabs(m[2])};
    old_box = back;
  }
  const double ox = gradient.offset_x / 100.0;
  const double oy = gradient.offset_y / 100.0;
  if (rectangles) {
    // The box maps onto the new one: the offsets, fractions of its sides, follow the sides'
    // order and directions.
    const auto sign = [](double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : 0.0; };
    gradient.offset_x = static_cast<float>((sign(m[0]) * ox + sign(m[2]) * oy) * 100.0);
    gradient.offset_y = static_cast<float>((sign(m[1]) * ox + sign(m[3]) * oy) * 100.0);
  } else if (gradient.align && old_box) {
    // The box does not map onto the new one (a turn by another angle): the gradient's
    // centre goes through the map and is measured against the new box.
    const auto& b = *before;
    const auto& a = *after;
    const Vector2 centre = mapped(m, {b[0] + old_box->x * (0.5 + ox), b[1] + old_box->y * (0.5 + oy)});
    gradient.offset_x = static_cast<float>(((centre.x - a[0]) / new_box->x - 0.5) * 100.0);
    gradient.offset_y = static_cast<float>(((centre.y - a[1]) / new_box->y - 0.5) * 100.0);
  } else {
    const double unit = std::sqrt(std::fabs(det));
    gradient.offset_x = static_cast<float>((m[0] * ox + m[2] * oy) / unit * 100.0);
    gradient.offset_y = static_cast<float>((m[1] * ox + m[3] * oy) / unit * 100.0);
  }
  if (!(rectangles && conformal) && old_box && new_box) {
    gradient.scale = static_cast<float>(gradient.scale * side_to_side_span(old_box->x, old_box->y, old_angle) /
                                        (shrink * side_to_side_span(new_box->x, new_box->y, new_angle)));
  }
  gradient.angle = static_cast<float>(new_angle);
}

// How far from its corner the pattern sampler draws the tile. Nearest and area-averaged
// reads take the tile at each pixel's centre or over its area, in place; a rotated or
// enlarged tile is read bilinearly at each pixel's corner with the tile's pixels at their
// corners, which draws it half a document pixel's diagonal down and right, less half a tile
// pixel's diagonal turned and scaled with the tile.
Vector2 drawn_shift(double scale, double degrees) {
  const double s = std::isfinite(scale) ? std::max(double(static_cast<float>(scale)), 0.01) : 1.0;
  const double r = std::isfinite(degrees) ? double(static_cast<float>(degrees)) / kDegreesPerRadian : 0.0;
  const bool rotated = std::fabs(r) > 1e-9;
  if (!rotated && (std::fabs(s - 1.0) < 1e-6 || s < 1.0)) return {};
  const double c = std::cos(r);
  const double n = std::sin(r);
  return {0.5 - 0.5 * s * (c + n), 0.5 - 0.5 * s * (c - n)};
}

// `reference` is what an aligned pattern's phase is relative to, before and after the map.
void map_pattern(VectorFill& fill, const Map& m, Vector2 reference, Vector2 moved_reference) {
  const double det = determinant(m);
  if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return;
  const Vector2 shift = drawn_shift(fill.pattern_scale, fill.pattern_angle);
  fill.pattern_scale *= std::sqrt(std::fabs(det));
  const double old_angle = fill.pattern_angle;
  double angle = angle_of(linear(m, direction(old_angle)));
  if (det < 0.0) {
    // A tile cannot be drawn mirrored: its rows take the mirrored slant, in the one of the
    // two directions nearer the old.
    const double other = angle <= 0.0 ? angle + 180.0 : angle - 180.0;
    if (angle_between(other, old_angle) < angle_between(angle, old_angle)) angle = other;
  }
  fill.pattern_angle = angle;
  const Vector2 moved_shift = drawn_shift(fill.pattern_scale, fill.pattern_angle);
  if (!fill.pattern_align) {
    reference = {};
    moved_reference = {};
  }
  // The tile's corner as drawn goes where the map takes it.
  const Vector2 corner = mapped(m, {reference.x + fill.pattern_phase_x + shift.x,
                                    reference.y + fill.pattern_phase_y + shift.y});
  fill.pattern_phase_x = corner.x - moved_shift.x - moved_reference.x;
  fill.pattern_phase_y = corner.y - moved_shift.y - moved_reference.y;
}

void map_paint(VectorFill& fill, const Map& m, const Bounds& before, const Bounds& after, Rect window,
               Vector2 reference, Vector2 moved_reference) {
  if (fill.kind == VectorFillKind::gradient) map_gradient(fill.gradient, m, before, after, window);
  if (fill.kind == VectorFillKind::pattern) map_pattern(fill, m, reference, moved_reference);
}

}  // namespace

void transform_vector_paint_placement(VectorShapeContent& shape, const Map& map, const Bounds& before,
                                      const Bounds& after, Rect window, std::pair<double, double> reference) {
  if (map == Map{1.0, 0.0, 0.0, 1.0, 0.0, 0.0}) return;
  // The layer's effects reference point stays where it is.
  const Vector2 layer_reference{reference.first, reference.second};
  map_paint(shape.fill, map, before, after, window, layer_reference, layer_reference);
  map_paint(shape.stroke.content, map, before, after, window, layer_reference, layer_reference);
  for (VectorShapePart& part : shape.parts) {
    // A part's own reference point goes through the map with it.
    const Vector2 own{part.reference_x, part.reference_y};
    const Vector2 moved = mapped(map, own);
    map_paint(part.fill, map, before, after, window, own, moved);
    map_paint(part.stroke.content, map, before, after, window, own, moved);
  }
}

}  // namespace kestro::render_detail
