// Shape coverage and the anti-aliased shape renderer, with brush-traced thin outlines.
#include "tools/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/brush_painting.h"
#include "tools/detail/brush_walk.h"
#include "tools/editable_layer.h"
#include "tools/layer_growth.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// Distance from (u, v), u, v >= 0, to the ellipse of semi-axes a >= b > 0 (the robust
// bisection of D. Eberly). Non-finite input gives a non-finite distance, which the
// coverage turns into nothing painted; the bisection is bounded either way.
double ellipse_quadrant_distance(double a, double b, double u, double v) {
  if (v > 0.0) {
    if (u > 0.0) {
      const double z0 = u / a;
      const double z1 = v / b;
      const double g = z0 * z0 + z1 * z1 - 1.0;
      if (g == 0.0) return 0.0;
      const double r0 = (a * a) / (b * b);
      const double p0 = r0 * z0;
      // The nearest point is (r0 u / (s + r0), v / (s + 1)) for the s that puts it on the ellipse,
      // where h is 0. h falls as s grows: at s0 the second term alone is already 1, and at s1 the
      // sum is at most 1, so the root lies between them.
      double s0 = z1 - 1.0;
      double s1 = g < 0.0 ? 0.0 : std::sqrt(p0 * p0 + z1 * z1) - 1.0;
      double s = 0.0;
      for (int i = 0; i < 60; ++i) {
        s = (s0 + s1) / 2.0;
        // The midpoint equals an end once no double lies between the two, so further halving would
        // change nothing.
        if (s == s0 || s == s1) break;
        const double q0 = p0 / (s + r0);
        const double q1 = z1 / (s + 1.0);
        const double h = q0 * q0 + q1 * q1 - 1.0;
        if (h > 0.0) {
          s0 = s;
        } else if (h < 0.0) {
          s1 = s;
        } else {
          break;
        }
      }
      return std::hypot(r0 * u / (s + r0) - u, v / (s + 1.0) - v);
    }
    return std::fabs(v - b);
  }
  // On the major axis the nearest point leaves the axis when u is below k / a. With a = 5, b = 3
  // and u = 1.6, k is 16 and x0 is 0.5, so the nearest point is (2.5, 2.6) at distance 2.75, not
  // the 3.4 to the axis end. A circle has k = 0 and takes the last return.
  const double k = a * a - b * b;
  if (k > 0.0 && k > a * u) {
    const double x0 = a * u / k;
    return std::hypot(a * x0 - u, b * std::sqrt(std::max(1.0 - x0 * x0, 0.0)));
  }
  return std::fabs(u - a);
}

double smootherstep(double t) { return t * t * t * (t * (6.0 * t - 15.0) + 10.0); }

Rect render_shape(Document& document, std::uint64_t layer_id, Rect rect,
                  const EditOptions& options, bool erase, ShapeKind kind) {
  const Rect r = normalized_rect(rect);
  if (r.empty()) return {};
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  if (erase) ensure_alpha_for_erase(*layer);
  const ShapeCoverageParams params = make_shape_coverage_params(r, options, kind);
  const double margin =
      0.5 * params.edge_width + (params.filled ? 0.0 : params.half_stroke);
  // Reach of the paint beyond the rectangle, with a pixel to spare. An outline of size 10 and
  // softness 0 has half_stroke 5 and edge_width 1, so margin is 5.5 and k is 7.
  const double k = std::ceil(margin + 1.0);
  Rect region = clip_edges(double(r.x) - k, double(r.y) - k,
                           double(r.x) + r.width - 1.0 + k, double(r.y) + r.height - 1.0 + k,
                           canvas_rect(document));
  if (options.selection_bounds) region = intersect_rect(region, *options.selection_bounds);
  if (region.empty()) return {};
  // The layer grows only when paint may land on new pixels. Erasing and preserved transparency
  // stay within the present bounds, which the next intersection enforces.
  if (!erase && !options.preserve_transparency) expand_layer_to_include_rect(*layer, region);
  region = intersect_rect(region, layer->bounds());
  if (region.empty()) return {};

  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  bool changed = false;
  for (int y = region.y; y < region.y + region.height; ++y) {
    std::uint8_t* row = pixels.row(y - bounds.y).data();
    for (int x = region.x; x < region.x + region.width; ++x) {
      const float c = shape_pixel_coverage(params, x, y);
      // Written as a negated comparison so that a NaN coverage is skipped too.
      if (!(c > 0.0f)) continue;
      const float w = selection_weight(options, x, y);
      if (!(w * c > 0.0f)) continue;
      std::uint8_t* pixel = row + std::size_t(x - bounds.x) * channels;
      // write_pixel stands first so that it runs for every pixel; with the operands swapped, the
      // first change would short-circuit the rest.
      changed = write_pixel(pixel, channels, options, erase, w * c) || changed;
    }
    if (options.row_done) options.row_done();
  }
  // The result is the whole clipped region, not the tight box of the changed pixels.
  return changed ? region : Rect{};
}

}  // namespace

ShapeCoverageParams make_shape_coverage_params(Rect rect, const EditOptions& options,
                                               ShapeKind kind) {
  const Rect r = normalized_rect(rect);
  ShapeCoverageParams p;
  p.kind = kind;
  p.filled = options.filled;
  p.center_x = r.x + r.width * 0.5;
  p.center_y = r.y + r.height * 0.5;
  // The floor of half a pixel keeps the ellipse's divisions by the half extents away from zero.
  p.half_width = std::max(r.width * 0.5, 0.5);
  p.half_height = std::max(r.height * 0.5, 0.5);
  p.corner_radius = 0.0;
  if (kind == ShapeKind::rectangle && options.corner_radius >= 0) {
    // The radius is capped at the shorter half side: a 20 x 8 rectangle asked for radius 10 gets
    // 4.
    p.corner_radius = std::min(std::min(p.half_width, p.half_height), double(options.corner_radius));
  }
  p.half_stroke = options.size < 2 ? 0.5 : options.size * 0.5;
  // Softness widens the ramp as a share of the half stroke, never below one pixel: size 20 at
  // softness 50 gives 10 * 0.5 = 5. A filled shape takes its ramp from size as well.
  p.edge_width = std::max(1.0, p.half_stroke * std::clamp(options.softness, 0, 100) / 100.0);
  return p;
}

float shape_pixel_coverage(const ShapeCoverageParams& params, int x, int y) {
  const double hw = params.half_width, hh = params.half_height;
  const double hs = params.half_stroke, e = params.edge_width;
  const double dx = x + 0.5 - params.center_x;
  const double dy = y + 0.5 - params.center_y;
  const double m = std::min(hw, hh);
  double d;
  if (params.kind == ShapeKind::ellipse) {
    const double qx = dx / (hw * hw), qy = dy / (hh * hh);
    const double q = std::sqrt(qx * qx + qy * qy);
    if (2.0 * q <= 1e-12) {
      d = -m;
    } else {
      // First-order distance: the ellipse equation's value divided by the length of its gradient,
      // negative inside. With half axes 10 and 5 and dx = 12, dy = 0, it is 0.44 / 0.24, about
      // 1.83, where the true distance is 2. Near the centre the gradient vanishes, hence the
      // separate case above.
      d = ((dx / hw) * (dx / hw) + (dy / hh) * (dy / hh) - 1.0) / (2.0 * q);
    }
    if (!params.filled) {
      if (std::fabs(d) - hs > e * 0.5 + 4.0) return 0.0f;
      // The helper needs the longer semi-axis first, so a tall ellipse swaps its axes and
      // coordinates together.
      const double exact = hh <= hw
                               ? ellipse_quadrant_distance(hw, hh, std::fabs(dx), std::fabs(dy))
                               : ellipse_quadrant_distance(hh, hw, std::fabs(dy), std::fabs(dx));
      d = std::fabs(exact) - hs;
    }
  } else {
    const double rho = std::clamp(params.corner_radius, 0.0, m);
    const double qx = std::fabs(dx) - hw + rho;
    const double qy = std::fabs(dy) - hh + rho;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    // Signed distance to a rounded box: the min term serves points inside, the root those beyond a
    // side or corner. With hw 10, hh 5 and rho 2, the point dx = 11, dy = 0 has qx = 3 and qy =
    // -3, giving 0 + 3 - 2 = 1.
    d = std::min(std::max(qx, qy), 0.0) + std::sqrt(ox * ox + oy * oy) - rho;
    if (!params.filled) d = std::fabs(d) - hs;
  }
  // A distance of 0 gives half coverage; it is full from e / 2 inside the edge and nothing from e
  // / 2 outside.
  const double t = std::clamp(0.5 - d / std::max(e, 0.001), 0.0, 1.0);
  return float(smootherstep(t));
}

Rect draw_rectangle(Document& document, std::uint64_t layer_id, Rect rect,
                    const EditOptions& options, bool erase) {
  if (!options.filled && options.corner_radius < 1 && options.size <= 1) {
    const Rect r = normalized_rect(rect);
    if (r.empty()) return {};
    const double left = r.x, top = r.y;
    // Corners are pixel positions, so the far sides sit on the last pixel inside the rectangle,
    // one short of x + width.
    const double right = double(r.x) + r.width - 1.0, bottom = double(r.y) + r.height - 1.0;
    const double corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    Rect changed;
    for (int i = 0; i < 4; ++i) {
      changed = unite_rect(changed, paint_brush_segment(document, layer_id, corners[i][0], corners[i][1],
                                                        corners[i + 1][0], corners[i + 1][1],
                                                        options, erase));
    }
    return changed;
  }
  return render_shape(document, layer_id, rect, options, erase, ShapeKind::rectangle);
}

Rect draw_ellipse(Document& document, std::uint64_t layer_id, Rect rect,
                  const EditOptions& options, bool erase) {
  if (!options.filled && options.size <= 1) {
    const Rect r = normalized_rect(rect);
    if (r.empty()) return {};
    const double rx = std::max(r.width * 0.5, 1.0);
    const double ry = std::max(r.height * 0.5, 1.0);
    const double cx = r.x + rx, cy = r.y + ry;
    double px = std::round(cx + rx), py = std::round(cy);
    Rect changed;
    // The outline is 720 chords of half a degree, each starting where the last ended. The first
    // starts at angle 0, and k = 720 returns there to close the curve.
    for (int k = 1; k <= 720; ++k) {
      const double theta = k / 720.0 * 2.0 * std::numbers::pi;
      const double nx = std::round(cx + rx * std::cos(theta));
      const double ny = std::round(cy + ry * std::sin(theta));
      changed = unite_rect(changed, paint_brush_segment(document, layer_id, px, py, nx, ny,
                                                        options, erase));
      px = nx;
      py = ny;
    }
    return changed;
  }
  return render_shape(document, layer_id, rect, options, erase, ShapeKind::ellipse);
}

}  // namespace kestro
