// Gradient stops and the gradient tool's pixel loop.
#include "tools/gradient_tool.h"

#include <algorithm>
#include <cmath>

#include "color/clamp.h"
#include "tools/editable_layer.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// lround of the mix, a value in 0..255 (halves away from zero), without a library call: the
// fraction v - trunc(v) of such a double is exact.
std::uint8_t mix_channel(std::uint8_t a, std::uint8_t b, double u) {
  // The clamp keeps the cast in range. Halfway from 0 to 255, v is 127.5: whole is 127, the
  // fraction is 0.5 and the result 128.
  const double v = std::clamp(a + (double(b) - a) * u, 0.0, 255.0);
  const int whole = int(v);
  return std::uint8_t(whole + (v - whole >= 0.5 ? 1 : 0));
}

}  // namespace

std::vector<GradientStop> normalized_gradient_stops(const std::vector<GradientStop>& stops) {
  std::vector<GradientStop> out;
  out.reserve(std::max<std::size_t>(stops.size(), 2));
  for (GradientStop stop : stops) {
    // A position that is not a number sorts as 0.
    stop.position = stop.position > 0.0f ? std::min(stop.position, 1.0f) : 0.0f;
    out.push_back(stop);
  }
  if (out.empty()) {
    out.push_back({0.0f, {0, 0, 0, 255}});
    out.push_back({1.0f, {255, 255, 255, 255}});
  } else if (out.size() == 1) {
    // Both stops have the same colour, so a single stop paints one flat colour at every t.
    out.push_back({1.0f, out.front().color});
  }
  // Sorting follows the clamping, which has removed any NaN that would upset the comparison.
  // gradient_color_at relies on the ascending order.
  std::sort(out.begin(), out.end(),
            [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
  return out;
}

EditColor gradient_color_at(const std::vector<GradientStop>& stops, float opacity, bool reverse,
                            double t) {
  if (stops.empty()) return {0, 0, 0, 255};
  if (reverse) t = 1.0 - t;
  // Positions before the start or past the end take the end values, and a NaN becomes 0.
  t = t > 0.0 ? std::min(t, 1.0) : 0.0;
  EditColor c;
  if (stops.front().position >= t) {
    c = stops.front().color;
  } else if (t >= stops.back().position) {
    c = stops.back().color;
  } else {
    // At this point t lies strictly between the first and last positions, so the scan stops at the
    // last stop at the latest and i - 1 is valid.
    std::size_t i = 1;
    while (stops[i].position < t) ++i;
    const GradientStop& a = stops[i - 1];
    const GradientStop& b = stops[i];
    // The lower limit keeps the divisor from getting tiny when two stops nearly coincide. With
    // stops at 0.25 and 0.75, t = 0.375 gives u = 0.25, which takes a channel going from 0 to 200
    // to 50.
    const float span = std::max(b.position - a.position, 0.0001f);
    const double u = std::clamp((t - a.position) / double(span), 0.0, 1.0);
    c = {mix_channel(a.color.r, b.color.r, u), mix_channel(a.color.g, b.color.g, u),
         mix_channel(a.color.b, b.color.b, u), mix_channel(a.color.a, b.color.a, u)};
  }
  const float o = opacity > 0.0f ? std::min(opacity, 1.0f) : 0.0f;
  c.a = clamp_byte(o * c.a);
  return c;
}

Rect draw_gradient(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                   const EditOptions& options, const GradientOptions& gradient) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  Rect region = intersect_rect(layer->bounds(), canvas_rect(document));
  if (options.selection_bounds) region = intersect_rect(region, *options.selection_bounds);
  if (region.empty()) return {};
  std::vector<GradientStop> stops = gradient.stops;
  if (stops.empty()) stops = {{0.0f, options.color}, {1.0f, options.secondary_color}};
  stops = normalized_gradient_stops(stops);

  // The pixel writer takes its colour from the options, so one copy is made before the loop and
  // only its colour changes per pixel; the caller's options stay as they were.
  EditOptions working = options;
  const double vx = double(x1) - x0, vy = double(y1) - y0;
  const double length_squared = vx * vx + vy * vy;
  const double length = std::sqrt(length_squared);
  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  for (int y = region.y; y < region.y + region.height; ++y) {
    std::uint8_t* row = pixels.row(y - bounds.y).data();
    const double ry = double(y) - y0;
    for (int x = region.x; x < region.x + region.width; ++x) {
      const float w = selection_weight(options, x, y);
      if (!(w > 0.0f)) continue;
      const double rx = double(x) - x0;
      double t = 0.0;
      if (gradient.type == 0) {
        // Projects the pixel onto the drag line, giving 0 at its start and 1 at its end. For a
        // drag from (0, 0) to (10, 0), pixel (5, 3) gives 50 / 100 = 0.5. A drag of no length
        // leaves t at 0.
        if (length_squared > 0.0) t = (rx * vx + ry * vy) / length_squared;
      } else if (gradient.type == 1) {
        // The distance from the start point, as a fraction of the drag length: an offset of (3, 4)
        // on a drag of length 10 gives 0.5.
        if (length > 0.0) t = std::sqrt(rx * rx + ry * ry) / length;
      }
      const EditColor c = gradient_color_at(stops, gradient.opacity, gradient.reverse, t);
      // A stop alpha or opacity that brings the alpha to 0 leaves the pixel unwritten.
      if (c.a == 0) continue;
      working.color = c;
      write_pixel(row + std::size_t(x - bounds.x) * channels, channels, working, false, w);
    }
    if (options.row_done) options.row_done();
  }
  return region;
}

Rect draw_linear_gradient(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options) {
  GradientOptions gradient;
  // The type, direction and opacity keep their defaults: linear, not reversed, full strength.
  gradient.stops = {{0.0f, options.color}, {1.0f, options.secondary_color}};
  return draw_gradient(document, layer_id, x0, y0, x1, y1, options, gradient);
}

}  // namespace kestro
