// The smudge brush: capture, deposit and pickup of its carried sample.
#include "tools/smudge_brush.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/clamp.h"
#include "tools/brush_tip_shape.h"
#include "tools/detail/brush_walk.h"
#include "tools/editable_layer.h"
#include "tools/layer_growth.h"
#include "tools/palette_lut.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// Drags layer colour along a stroke by blending a carried square of RGBA pixels into the layer
// under each dab, then refreshing that square from the blended result. The square lives in
// SmudgeState, so a caller that passes the same state to successive segments keeps the paint
// picked up so far. A zero-length segment only captures the square, and a segment without one of
// the right size captures it at its start. Dabs must run in order, because each works on pixels
// and a sample that earlier dabs have altered.
double smootherstep(double t) { return t * t * t * (t * (6.0 * t - 15.0) + 10.0); }

// The layer's pixel at document (x, y) as RGBA: transparent black outside its bounds,
// alpha 255 without an alpha channel.
void read_rgba(const Layer& layer, int x, int y, std::uint8_t out[4]) {
  const PixelBuffer& pixels = layer.pixels();
  const Rect b = layer.bounds();
  // The subtraction is done in 64 bits, so distant coordinates cannot overflow before the range
  // test.
  const std::int64_t bx = std::int64_t{x} - b.x, by = std::int64_t{y} - b.y;
  if (bx < 0 || by < 0 || bx >= pixels.width() || by >= pixels.height()) {
    std::memset(out, 0, 4);
    return;
  }
  const std::uint8_t* p = pixels.pixel(int(bx), int(by));
  std::memcpy(out, p, 3);
  out[3] = pixels.format().channels >= 4 ? p[3] : 255;
}

// Stores a square of side 2 * radius + 1 centred on (cx, cy), row by row at four bytes a pixel;
// radius 2 gives 5 x 5 x 4 = 100 bytes. Parts beyond the layer become transparent black.
void capture_smudge_sample(SmudgeState& state, const Layer& layer, int cx, int cy, int radius) {
  const int n = radius <= 0 ? 1 : 2 * radius + 1;
  const int r = radius <= 0 ? 0 : radius;
  state.sample_size = n;
  state.sample.assign(std::size_t(n) * std::size_t(n) * 4, 0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      read_rgba(layer, cx + i - r, cy + j - r, &state.sample[(std::size_t(j) * n + i) * 4]);
    }
  }
  state.sample_valid = true;
}

// Brush falloff at squared distance d2 from the dab centre.
double falloff(std::int64_t d2, int radius, const EditOptions& options) {
  if (options.size <= 1) return d2 == 0 ? 1.0 : 0.0;
  if (d2 > std::int64_t{radius} * radius) return 0.0;
  if (options.softness < 1) return 1.0;
  // The feather is at least one pixel wide. Radius 10 at softness 80 gives feather 8 and inner 2,
  // so a pixel at distance 6 is halfway down the ramp and gets 0.5.
  const double feather = std::max(radius * std::min(options.softness, 100) / 100.0, 1.0);
  const double inner = std::max(radius - feather, 0.0);
  const double d = std::sqrt(double(d2));
  if (d <= inner) return 1.0;
  return 1.0 - smootherstep(std::clamp((d - inner) / feather, 0.0, 1.0));
}

}  // namespace

Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options, SmudgeState& state) {
  const int r = brush_radius(options.size);
  const int n = 2 * r + 1;
  if (x0 == x1 && y0 == y1) {
    if (const Layer* layer = editable_layer(document, layer_id)) {
      capture_smudge_sample(state, *layer, x1, y1, r);
    }
    return {};
  }
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  Rect work = clip_edges(double(std::min(x0, x1)) - r, double(std::min(y0, y1)) - r,
                         double(std::max(x0, x1)) + r, double(std::max(y0, y1)) + r,
                         canvas_rect(document));
  if (options.selection_bounds) work = intersect_rect(work, *options.selection_bounds);
  if (work.empty()) return {};
  if (!options.preserve_transparency) expand_layer_to_include_rect(*layer, work);
  work = intersect_rect(work, layer->bounds());
  if (work.empty()) return {};

  // Strength: the colour's alpha (0 deposits nothing and only picks up).
  const float k = float(options.color.a) / 255.0f;
  const float pickup = std::clamp(1.0f - k, 0.0f, 1.0f);
  // The dab loops index the sample with n as its stride, so one captured for another brush size
  // would be misread and has to be replaced.
  if (!state.sample_valid || state.sample_size != n) capture_smudge_sample(state, *layer, x0, y0, r);
  const PaletteSnapContext* snap = options.palette_snap;
  const bool snapping = snap != nullptr && snap->lut != nullptr && !snap->lut->palette.empty();

  const double dx = double(x1) - x0, dy = double(y1) - y0;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Dabs are a fifth of the radius apart, but at least one pixel: radius 10 over a length of 100
  // gives 50 steps.
  const double m = std::max(std::ceil(length / std::max(0.2 * r, 1.0)), 1.0);
  // Steps whose dab cannot reach the working rectangle change nothing and are not walked.
  const auto inside = render_detail::segment_inside(
      x0, y0, x1, y1, double(work.x) - r - 2.0, double(work.y) - r - 2.0,
      double(work.x) + work.width + r + 2.0, double(work.y) + work.height + r + 2.0);
  if (!inside) return {};
  // Step 0, the segment's start, is not dabbed. The range is widened by a step at each end to
  // allow for rounding: with m = 50 and an inside range of 0.4 to 0.6, steps 19 to 31 are walked.
  const double s_first = std::max(1.0, std::floor(inside->first * m) - 1.0);
  const double s_last = std::min(m, std::ceil(inside->second * m) + 1.0);
  const auto centre = [&](double s, long& cx, long& cy) {
    cx = std::lround(x0 + dx * s / m);
    cy = std::lround(y0 + dy * s / m);
  };
  long previous_x = 0, previous_y = 0;
  bool has_previous = false;
  // Restores the centre of the step before the range, so that skipping repeated centres gives the
  // same dabs as a walk from step 1.
  if (s_first > 1.0) {
    centre(s_first - 1.0, previous_x, previous_y);
    has_previous = true;
  }

  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const int channels = pixels.format().channels;
  const bool has_alpha = channels >= 4;
  render_detail::ChangedArea changed;
  for (double s = s_first; s <= s_last; s += 1.0) {
    long cx, cy;
    centre(s, cx, cy);
    // Neighbouring steps can round to the same pixel, and a second dab there would deposit twice.
    if (has_previous && cx == previous_x && cy == previous_y) continue;
    previous_x = cx;
    previous_y = cy;
    has_previous = true;
    const Rect dab = intersect_rect({int(cx) - r, int(cy) - r, n, n}, work);
    if (dab.empty()) continue;
    const auto weight = [&](int x, int y) {
      const std::int64_t ddx = x - cx, ddy = y - cy;
      const double b = falloff(ddx * ddx + ddy * ddy, r, options);
      if (!(b > 0.0)) return 0.0;
      return b * double(selection_weight(options, x, y));
    };
    for (int y = dab.y; y < dab.y + dab.height; ++y) {
      std::uint8_t* row = pixels.row(y - bounds.y).data();
      for (int x = dab.x; x < dab.x + dab.width; ++x) {
        double c = weight(x, y);
        if (!(c > 0.0)) continue;
        if (snapping) {
          // With a palette, partial coverage is turned into all or nothing: below the threshold
          // the pixel is left alone, otherwise it counts as fully covered and only the strength k
          // still scales the blend.
          if (c < snap->coverage_threshold) continue;
          c = 1.0;
        }
        if (options.pixel_filter && !options.pixel_filter(x, y)) continue;
        std::uint8_t* p = row + std::size_t(x - bounds.x) * channels;
        if (has_alpha && options.preserve_transparency && p[3] == 0) continue;
        const float u = std::clamp(float(c) * k, 0.0f, 1.0f);
        // The sample is addressed relative to the dab centre, so each of its pixels keeps its
        // place under the brush as the brush moves.
        const std::uint8_t* sample =
            &state.sample[(std::size_t(y - cy + r) * n + std::size_t(x - cx + r)) * 4];
        std::uint8_t before[4] = {0, 0, 0, 0};
        std::memcpy(before, p, std::size_t(std::min(channels, 4)));
        // Straight interpolation without premultiplying: with u = 0.5, a sample of 200 over a
        // pixel of 100 gives 150.
        for (int i = 0; i < 3; ++i) p[i] = clamp_byte(sample[i] * u + p[i] * (1.0f - u));
        if (has_alpha && !options.preserve_transparency) {
          p[3] = clamp_byte(sample[3] * u + p[3] * (1.0f - u));
        }
        // Snapping comes before the comparison, so a blend that snaps back to the old colour is
        // not reported as a change.
        if (snapping) snap_pixel_to_palette(p, std::uint16_t(channels), *snap);
        if (std::memcmp(before, p, std::size_t(std::min(channels, 4))) != 0) changed.add(x, y);
      }
    }
    // Pickup runs after the dab's deposit and so reads the blended pixels. At alpha 255 it is 0
    // and the sample is carried on unchanged. Pixels the deposit skipped for the palette
    // threshold, the pixel filter or preserved transparency still feed the sample here.
    if (pickup > 0.0f) {
      for (int y = dab.y; y < dab.y + dab.height; ++y) {
        for (int x = dab.x; x < dab.x + dab.width; ++x) {
          const double bw = weight(x, y);
          if (!(bw > 0.0)) continue;
          const float p = std::clamp(float(bw) * pickup, 0.0f, 1.0f);
          std::uint8_t current[4];
          read_rgba(*layer, x, y, current);
          std::uint8_t* sample =
              &state.sample[(std::size_t(y - cy + r) * n + std::size_t(x - cx + r)) * 4];
          for (int i = 0; i < 4; ++i) sample[i] = clamp_byte(current[i] * p + sample[i] * (1.0f - p));
        }
      }
    }
  }
  return changed.rect();
}

Rect smudge_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options) {
  // The state starts empty and is dropped on return, so each call smudges only with paint captured
  // at its own start, and a zero-length call leaves nothing behind.
  SmudgeState fresh;
  return smudge_brush_segment(document, layer_id, x0, y0, x1, y1, options, fresh);
}

}  // namespace kestro
