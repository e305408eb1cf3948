// Boxes of layer-effect gradients (path bounds of shapes, half-covered pixels, stroked
// boxes) and the geometry of a ramp over them.
#include "styles/effect_gradient_box.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/pixel_format.h"
#include "model/render_bounds.h"
#include "model/vector_shape_content.h"
#include "styles/detail/effect_rules.h"
#include "styles/effect_frame.h"
#include "styles/stroke_mask.h"

namespace kestro::render_detail {

namespace {

// Widens [lo, hi] by the extremes of one coordinate of a cubic Bezier segment from p0 to
// p3 with control points p1 and p2: its ends and the points where its derivative is 0.
void extend_by_cubic(double p0, double p1, double p2, double p3, double& lo, double& hi) {
  const auto at = [&](double t) {
    const double u = 1.0 - t;
    return u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
  };
  const auto take = [&](double v) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  };
  take(p0);
  take(p3);
  // The derivative over 3: a t^2 + b t + c.
  const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
  const double b = 2.0 * (p0 - 2.0 * p1 + p2);
  const double c = p1 - p0;
  const auto root = [&](double t) {
    if (t > 0.0 && t < 1.0) take(at(t));
  };
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) root(-c / b);
    return;
  }
  const double discriminant = b * b - 4.0 * a * c;
  if (discriminant < 0.0) return;
  const double q = std::sqrt(discriminant);
  root((-b + q) / (2.0 * a));
  root((-b - q) / (2.0 * a));
}

// The bounds of the curves a path draws (its control points need not lie on them).
std::optional<GradientBox> path_curve_box(const VectorPath& path) {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  bool any = false;
  for (const PathSubpath& subpath : path.subpaths) {
    const std::vector<PathAnchor>& knots = subpath.anchors;
    const std::size_t count = knots.size();
    for (std::size_t i = 0; i < count; ++i) {
      const PathAnchor& from = knots[i];
      if (!any) {
        left = right = from.x;
        top = bottom = from.y;
        any = true;
      }
      left = std::min(left, from.x);
      right = std::max(right, from.x);
      top = std::min(top, from.y);
      bottom = std::max(bottom, from.y);
      if (i + 1 == count && !subpath.closed) break;
      const PathAnchor& to = knots[(i + 1) % count];
      extend_by_cubic(from.x, from.out_x, to.in_x, to.x, left, right);
      extend_by_cubic(from.y, from.out_y, to.in_y, to.y, top, bottom);
    }
  }
  if (!any || !std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
      !std::isfinite(bottom)) {
    return std::nullopt;
  }
  return GradientBox{left, top, right - left, bottom - top};
}

// The smallest rectangle holding every pixel at least half covered (alpha 128 or more),
// placed at `bounds`; the whole buffer for pixels without alpha; nothing when no pixel is
// half covered or the pixels are not 8-bit.
std::optional<Rect> half_covered_bounds(const PixelBuffer& pixels, Rect bounds) {
  if (pixels.empty() || pixels.format().depth != BitDepth::u8) return std::nullopt;
  const int width = pixels.width();
  const std::size_t channels = pixels.format().channels;
  if (channels <= 3) return Rect{bounds.x, bounds.y, width, pixels.height()};
  constexpr std::uint8_t kHalf = 128;
  int min_x = width, max_x = -1, min_y = -1, max_y = -1;
  for (int y = 0; y < pixels.height(); ++y) {
    const std::uint8_t* alpha = pixels.row(y).data() + 3;
    int left = 0;
    while (left < width && alpha[std::size_t(left) * channels] < kHalf) ++left;
    if (left == width) continue;
    int right = width - 1;
    while (alpha[std::size_t(right) * channels] < kHalf) --right;
    min_x = std::min(min_x, left);
    max_x = std::max(max_x, right);
    if (min_y < 0) min_y = y;
    max_y = y;
  }
  if (min_y < 0) return std::nullopt;
  return Rect{bounds.x + min_x, bounds.y + min_y, max_x - min_x + 1, max_y - min_y + 1};
}

// The box of a gradient not aligned with the layer: the canvas, over which Photoshop lays
// it; where the canvas is unknown, or this thread's raster_view_context holds the layer,
// paint_bounds_for_render of `reach` grown by `outset`.
GradientBox unaligned_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect reach,
                                   int outset) {
  const bool in_view =
      raster_view_context != nullptr && raster_view_context->count(layer.id()) != 0;
  if (!in_view && !effect_canvas_context.empty()) {
    return GradientBox::from_rect(effect_canvas_context);
  }
  return GradientBox::from_rect(paint_bounds_for_render(layer, pixels, reach, false, outset));
}

GradientBox grown(GradientBox box, double by) {
  return {box.x - by, box.y - by, box.width + 2.0 * by, box.height + 2.0 * by};
}

}  // namespace

GradientBox aligned_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds) {
  const bool in_view =
      raster_view_context != nullptr && raster_view_context->count(layer.id()) != 0;
  const VectorShapeContent* shape = layer.vector_shape().get();
  if (!in_view && shape != nullptr && !shape->disabled && !shape->invert &&
      bounds == layer_pixel_bounds(layer)) {
    if (const std::optional<GradientBox> box = path_curve_box(shape->path)) return *box;
  }
  if (!in_view) {
    if (const std::optional<Rect> half = half_covered_bounds(pixels, bounds)) {
      return GradientBox::from_rect(*half);
    }
  }
  return GradientBox::from_rect(paint_bounds_for_render(layer, pixels, bounds, true, 0));
}

float effect_gradient_position(const LayerStyleGradient& gradient, const GradientBox& box, int x,
                               int y) {
  const bool linear = gradient.style == 0 || gradient.style == 5;
  return gradient_position(gradient, box, x, y,
                           linear ? GradientSpanBasis::side_to_side
                                  : GradientSpanBasis::snapped_extent);
}

GradientBox overlay_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                                 const LayerStyleGradient& gradient) {
  return gradient.align ? aligned_gradient_box(layer, pixels, bounds)
                        : unaligned_gradient_box(layer, pixels, bounds, 0);
}

GradientBox stroke_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                                const LayerStroke& stroke, Rect reach, int margin) {
  if (!stroke.gradient_fill || !stroke.gradient.align) {
    return unaligned_gradient_box(layer, pixels, reach, margin);
  }
  const float size = effect_size(stroke.size);
  double beyond = 0.0;
  switch (static_cast<LayerStrokePosition>(stroke.position)) {
    case LayerStrokePosition::inside:
      break;
    case LayerStrokePosition::center:
      beyond = 0.5 * double{size};
      break;
    default:
      beyond = size;
      break;
  }
  return grown(aligned_gradient_box(layer, pixels, bounds), std::max(beyond, 0.0));
}

}  // namespace kestro::render_detail
