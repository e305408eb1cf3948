// The pixel walks of computed-tip dabs and segments, over a writer type, so that a single
// segment and a whole stroke (which caps coverage per pixel) share them. Included only by
// the brush source files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/document.h"
#include "model/rect.h"
#include "tools/brush_tip_shape.h"
#include "tools/edit_options.h"
#include "tools/editable_layer.h"
#include "tools/layer_growth.h"
#include "tools/pixel_writer.h"
#include "tools/segment_clip.h"
#include "tools/detail/round_brush_rows.h"

namespace kestro::render_detail {

// Union of 1 x 1 rectangles, kept as edges.
struct ChangedArea {
  std::int64_t left = 0, top = 0, right = -1, bottom = -1;

  void add(int x, int y) {
    if (right < left) {
      left = right = x;
      top = bottom = y;
      return;
    }
    left = std::min<std::int64_t>(left, x);
    right = std::max<std::int64_t>(right, x);
    top = std::min<std::int64_t>(top, y);
    bottom = std::max<std::int64_t>(bottom, y);
  }
  Rect rect() const {
    if (right < left) return {};
    return {std::int32_t(left), std::int32_t(top), std::int32_t(right - left + 1),
            std::int32_t(bottom - top + 1)};
  }
};

// Writes through the options' pixel_writer hook when set, else write_pixel.
struct PlainBrushWriter {
  bool operator()(int x, int y, std::uint8_t* pixel, std::uint16_t channels, float coverage,
                  const EditOptions& options, bool erase) const {
    if (options.pixel_writer) return options.pixel_writer(x, y, pixel, channels, coverage, options);
    return write_pixel(pixel, channels, options, erase, coverage);
  }
};

// Columns of row `py` that a disc or capsule of radius r around the points with y in
// [y_low, y_high] and x in [x_low, x_high] can reach, widened by a pixel against rounding;
// the tip coverage decides the rest.
inline void reachable_columns(double x_low, double x_high, double r, Rect rect, int& first,
                              int& last) {
  const double lo = std::max(std::floor(x_low - r) - 1.0, double(rect.x));
  const double hi = std::min(std::ceil(x_high + r) + 1.0, double(std::int64_t{rect.x} + rect.width - 1));
  if (!(lo <= hi)) {
    first = 1;
    last = 0;
    return;
  }
  first = int(lo);
  last = int(hi);
}

// One computed-tip dab (no tip image) centred at (x, y), on an editable layer.
template <typename Writer>
Rect walk_computed_dab(Document& document, Layer& layer, double x, double y,
                       const EditOptions& options, bool erase, Writer& write) {
  if (!std::isfinite(x) || !std::isfinite(y)) return {};
  if (erase) ensure_alpha_for_erase(layer);
  const BrushTipShape shape = make_brush_tip_shape(options);
  const Rect canvas = canvas_rect(document);
  Rect rect;
  if (options.size <= 1) {
    rect = clip_edges(std::floor(x), std::floor(y), std::floor(x), std::floor(y), canvas);
  } else {
    double ex = 0.0, ey = 0.0;
    brush_tip_half_extents(shape, ex, ey);
    rect = clip_edges(std::floor(x - ex), std::floor(y - ey), std::ceil(x + ex), std::ceil(y + ey),
                      canvas);
  }
  if (rect.empty()) return {};
  if (!erase && !options.preserve_transparency) expand_layer_to_include_rect(layer, rect);

  // The dab's working copy, made only when a hook can change it.
  std::optional<EditOptions> copy;
  if (options.dab_color || options.pixel_observer) {
    copy = options;
    if (!erase && options.dab_color) copy->color = options.dab_color(x, y, *copy);
  }
  const EditOptions& dab = copy ? *copy : options;

  PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const std::uint16_t channels = pixels.format().channels;
  const bool round = shape.kind == BrushTipKind::round && shape.radius > 0;
  ChangedArea changed;
  for (int py = rect.y; py < rect.y + rect.height; ++py) {
    const int by = py - bounds.y;
    if (by < 0 || by >= pixels.height()) continue;
    std::uint8_t* row = pixels.row(by).data();
    int first = rect.x, last = rect.x + rect.width - 1;
    if (round) {
      const double dy = py - y;
      const double half = std::sqrt(std::max(0.0, double(shape.radius) * shape.radius - dy * dy));
      reachable_columns(x, x, half, rect, first, last);
    }
    first = std::max(first, bounds.x);
    last = std::min<std::int64_t>(last, std::int64_t{bounds.x} + pixels.width() - 1);
    for (int px = first; px <= last; ++px) {
      const float b = brush_shape_coverage(px - x, py - y, shape);
      if (!(b > 0.0f)) continue;
      const float w = selection_weight(dab, px, py);
      const float c = w * b;
      if (!(c > 0.0f)) continue;
      if (copy && copy->pixel_observer) copy->pixel_observer(px, py, c, *copy);
      if (dab.pixel_filter && !dab.pixel_filter(px, py)) continue;
      std::uint8_t* pixel = row + std::size_t(px - bounds.x) * channels;
      if (write(px, py, pixel, channels, c, dab, erase)) changed.add(px, py);
    }
    if (options.row_done) options.row_done();
  }
  return changed.rect();
}

// The capsule of a round tip of two pixels or more around the segment, in one pass.
template <typename Writer>
Rect walk_round_segment(Document& document, Layer& layer, double x0, double y0, double x1,
                        double y1, const EditOptions& options, bool erase, Writer& write) {
  const BrushTipShape shape = make_brush_tip_shape(options);
  const double r = shape.radius;
  const Rect rect =
      clip_edges(std::floor(std::min(x0, x1) - r), std::floor(std::min(y0, y1) - r),
                 std::ceil(std::max(x0, x1) + r), std::ceil(std::max(y0, y1) + r),
                 canvas_rect(document));
  if (rect.empty()) return {};
  if (!erase && !options.preserve_transparency) expand_layer_to_include_rect(layer, rect);

  PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const std::uint16_t channels = pixels.format().channels;
  const RoundSweep sweep = make_round_sweep(x0, y0, x1, y1, shape);
  const bool unselected = !options.selection_coverage && !options.selection_mask && !options.selection_bounds;
  const bool filtered = bool(options.pixel_filter);
  std::vector<float> coverage(std::size_t(rect.width));
  ChangedArea changed;
  for (int py = rect.y; py < rect.y + rect.height; ++py) {
    const int by = py - bounds.y;
    if (by < 0 || by >= pixels.height()) continue;
    std::uint8_t* row = pixels.row(by).data();
    // The part of the segment within r of this row bounds the columns to visit.
    double t_low = 0.0, t_high = 1.0;
    if (std::fabs(sweep.dy) > 1e-12) {
      t_low = (py - r - y0) / sweep.dy;
      t_high = (py + r - y0) / sweep.dy;
      if (t_low > t_high) std::swap(t_low, t_high);
      t_low = std::max(t_low, 0.0);
      t_high = std::min(t_high, 1.0);
    } else if (std::fabs(py - y0) > r) {
      t_low = 1.0;
      t_high = 0.0;
    }
    int first = 1, last = 0;
    if (t_low <= t_high) {
      const double xa = x0 + t_low * sweep.dx;
      const double xb = x0 + t_high * sweep.dx;
      // No point of the segment lies nearer to the row than `near`, so the capsule's chord
      // on it is at most 2 sqrt(r^2 - near^2) wide around that part of the segment.
      const double near = py < std::min(y0, y1)   ? std::min(y0, y1) - py
                          : py > std::max(y0, y1) ? py - std::max(y0, y1)
                                                  : 0.0;
      const double half = std::sqrt(std::max(0.0, r * r - near * near));
      reachable_columns(std::min(xa, xb), std::max(xa, xb), half, rect, first, last);
      first = std::max(first, bounds.x);
      last = std::min<std::int64_t>(last, std::int64_t{bounds.x} + pixels.width() - 1);
    }
    if (first <= last) round_sweep_row(sweep, py, first, last - first + 1, coverage.data());
    for (int px = first; px <= last; ++px) {
      const float b = coverage[std::size_t(px - first)];
      if (!(b > 0.0f)) continue;
      const float c = unselected ? b : b * selection_weight(options, px, py);
      if (!(c > 0.0f)) continue;
      if (filtered && !options.pixel_filter(px, py)) continue;
      std::uint8_t* pixel = row + std::size_t(px - bounds.x) * channels;
      if (write(px, py, pixel, channels, c, options, erase)) changed.add(px, py);
    }
    if (options.row_done) options.row_done();
  }
  return changed.rect();
}

using kestro::segment_inside;

// Stamped dabs every max(size / 8, 1) pixels for square and elliptic tips. Dabs that
// cannot reach the canvas are not walked, so a far-off segment costs nothing.
template <typename Writer>
Rect walk_stamped_segment(Document& document, Layer& layer, double x0, double y0, double x1,
                          double y1, const EditOptions& options, bool erase, Writer& write) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length <= 0x1p-52) return walk_computed_dab(document, layer, x0, y0, options, erase, write);
  const double step = std::max(std::max(options.size, 1) * 0.125, 1.0);
  const double k = std::max(std::ceil(length / step), 1.0);
  double ex = 0.0, ey = 0.0;
  brush_tip_half_extents(make_brush_tip_shape(options), ex, ey);
  const Rect canvas = canvas_rect(document);
  const auto inside = segment_inside(x0, y0, x1, y1, canvas.x - ex - 1.0, canvas.y - ey - 1.0,
                                     double(canvas.x) + canvas.width + ex + 1.0,
                                     double(canvas.y) + canvas.height + ey + 1.0);
  if (!inside) return {};
  const double i_first = std::max(0.0, std::floor(inside->first * k) - 1.0);
  const double i_last = std::min(k, std::ceil(inside->second * k) + 1.0);
  Rect changed;
  for (double i = i_first; i <= i_last; i += 1.0) {
    const double t = i / k;
    changed = unite_rect(
        changed, walk_computed_dab(document, layer, x0 + t * dx, y0 + t * dy, options, erase, write));
  }
  return changed;
}

// A one-pixel line by the integer Bresenham walk from (floor x0, floor y0) to (floor x1,
// floor y1). Lines reaching more than kExactLineReach pixels past the canvas are first
// clipped to it, so the walk never steps through a far-off stretch that plots nothing.
template <typename Writer>
Rect walk_pixel_line(Document& document, Layer& layer, double x0, double y0, double x1,
                     double y1, const EditOptions& options, bool erase, Writer& write) {
  constexpr double kExactLineReach = 1 << 20;
  const Rect canvas = canvas_rect(document);
  const Rect rect = clip_edges(std::floor(std::min(x0, x1)), std::floor(std::min(y0, y1)),
                               std::floor(std::max(x0, x1)), std::floor(std::max(y0, y1)), canvas);
  if (rect.empty()) return {};
  if (!erase && !options.preserve_transparency) expand_layer_to_include_rect(layer, rect);

  const double low_x = canvas.x - kExactLineReach, high_x = canvas.x + canvas.width + kExactLineReach;
  const double low_y = canvas.y - kExactLineReach, high_y = canvas.y + canvas.height + kExactLineReach;
  const auto within = [&](double x, double y) {
    return x >= low_x && x <= high_x && y >= low_y && y <= high_y;
  };
  if (!within(x0, y0) || !within(x1, y1)) {
    const auto inside = segment_inside(x0, y0, x1, y1, canvas.x - 2.0, canvas.y - 2.0,
                                       double(canvas.x) + canvas.width + 2.0,
                                       double(canvas.y) + canvas.height + 2.0);
    if (!inside) return {};
    const double dx = x1 - x0, dy = y1 - y0;
    const double nx0 = x0 + inside->first * dx, ny0 = y0 + inside->first * dy;
    x1 = x0 + inside->second * dx;
    y1 = y0 + inside->second * dy;
    x0 = nx0;
    y0 = ny0;
  }
  std::int64_t x = std::int64_t(std::floor(x0)), y = std::int64_t(std::floor(y0));
  const std::int64_t end_x = std::int64_t(std::floor(x1)), end_y = std::int64_t(std::floor(y1));
  const std::int64_t adx = end_x > x ? end_x - x : x - end_x;
  const std::int64_t ady = end_y > y ? end_y - y : y - end_y;
  const std::int64_t sx = x < end_x ? 1 : -1;
  const std::int64_t sy = y < end_y ? 1 : -1;
  std::int64_t error = adx - ady;

  PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const std::uint16_t channels = pixels.format().channels;
  ChangedArea changed;
  for (;;) {
    if (canvas.contains(int(std::clamp<std::int64_t>(x, INT32_MIN, INT32_MAX)),
                        int(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX)))) {
      const int px = int(x), py = int(y);
      const float w = selection_weight(options, px, py);
      const std::int64_t bx = std::int64_t{px} - bounds.x, by = std::int64_t{py} - bounds.y;
      if (w > 0.0f && bx >= 0 && by >= 0 && bx < pixels.width() && by < pixels.height() &&
          (!options.pixel_filter || options.pixel_filter(px, py))) {
        std::uint8_t* pixel = pixels.row(int(by)).data() + std::size_t(bx) * channels;
        if (write(px, py, pixel, channels, w, options, erase)) changed.add(px, py);
      }
    }
    if (x == end_x && y == end_y) break;
    const std::int64_t twice = 2 * error;
    if (twice >= -ady) {
      error -= ady;
      x += sx;
    }
    if (twice <= adx) {
      error += adx;
      y += sy;
    }
  }
  return changed.rect();
}

// A computed-tip segment on an editable layer: stamped, capsule or line by the tip.
template <typename Writer>
Rect walk_computed_segment(Document& document, Layer& layer, double x0, double y0, double x1,
                           double y1, const EditOptions& options, bool erase, Writer& write) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
    return {};
  }
  if (erase) ensure_alpha_for_erase(layer);
  if (options.size <= 1) return walk_pixel_line(document, layer, x0, y0, x1, y1, options, erase, write);
  const BrushTipShape shape = make_brush_tip_shape(options);
  if (shape.kind != BrushTipKind::round) {
    return walk_stamped_segment(document, layer, x0, y0, x1, y1, options, erase, write);
  }
  return walk_round_segment(document, layer, x0, y0, x1, y1, options, erase, write);
}

}  // namespace kestro::render_detail
