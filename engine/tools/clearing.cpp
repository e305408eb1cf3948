// Clearing pixels to transparency, and the prediction of what a clear changes.
#include <algorithm>
#include <cmath>

#include "color/clamp.h"
#include "tools/detail/brush_walk.h"
#include "tools/editable_layer.h"
#include "tools/fills.h"
#include "tools/pixel_writer.h"

namespace kestro {
namespace {

// Limits the request to pixels that exist both on the canvas and in the layer, which is what keeps
// the row and column indexing in both scans inside the buffer.
Rect clear_affected_rect(const Document& document, const Layer& layer, Rect rect,
                         const EditOptions& options) {
  Rect a = intersect_rect(intersect_rect(normalized_rect(rect), canvas_rect(document)), layer.bounds());
  if (options.selection_bounds) a = intersect_rect(a, *options.selection_bounds);
  return a;
}

// The weight a clear applies at (x, y): the selection's, or 1 inside clip rectangles.
float clear_weight(const EditOptions& options, int x, int y) {
  return options.clip_rects.empty() ? selection_weight(options, x, y) : 1.0f;
}

// Calls visit(x, y) for every document pixel of rect that clearing would change: those
// whose alpha (or, without alpha, the opaque 255 it would gain) the erase would lower.
template <typename Visit>
void for_each_clear_candidate(const Layer& layer, Rect rect, const EditOptions& options,
                              Visit&& visit) {
  // Read-only pass: the layer is const here, so a prediction never alters the pixels.
  const PixelBuffer& pixels = layer.pixels();
  const Rect bounds = layer.bounds();
  const int channels = pixels.format().channels;
  const auto scan = [&](Rect c) {
    const Rect region = intersect_rect(c, rect);
    if (region.empty()) return;
    for (int y = region.y; y < region.y + region.height; ++y) {
      const std::uint8_t* row = pixels.row(y - bounds.y).data();
      for (int x = region.x; x < region.x + region.width; ++x) {
        const float f = clear_weight(options, x, y);
        // Written as a negated comparison so that a NaN weight is skipped too. With transparency
        // preserved no pixel is a candidate, which makes the whole clear a no-op.
        if (!(f > 0.0f) || options.preserve_transparency) continue;
        // Same arithmetic as the eraser: a colour of alpha 0 clears nothing.
        const float s = std::min(f, 1.0f) * float(options.color.a) / 255.0f;
        const float t = 1.0f - s;
        // Without an alpha channel the pixel counts as opaque, so it is a candidate once the
        // remaining alpha falls to 254 or less.
        if (channels < 4) {
          if (clamp_byte(t * 255.0f) <= 254) visit(x, y);
          continue;
        }
        const std::uint8_t a = row[std::size_t(x - bounds.x) * channels + 3];
        // Compares the resulting byte, not the weight: a pixel of alpha 0 stays 0 and is not
        // visited, while alpha 200 at t = 0.5 becomes 100 and is.
        if (clamp_byte(t * float(a)) != a) visit(x, y);
      }
      if (options.row_done) options.row_done();
    }
  };
  if (options.clip_rects.empty()) {
    scan(rect);
  } else {
    // A pixel inside two overlapping rectangles is visited twice, which does not alter the bounds
    // being collected.
    for (const Rect& c : options.clip_rects) scan(c);
  }
}

}  // namespace

// Gives the bounding box of the pixels that would change, so it may also enclose unchanged ones.
// It is empty when the layer is not editable or nothing would change.
Rect clear_rect_change_bounds(const Document& document, std::uint64_t layer_id, Rect rect,
                              const EditOptions& options) {
  const Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  const Rect a = clear_affected_rect(document, *layer, rect, options);
  if (a.empty()) return {};
  render_detail::ChangedArea changed;
  for_each_clear_candidate(*layer, a, options, [&changed](int x, int y) { changed.add(x, y); });
  return changed.rect();
}

Rect clear_rect(Document& document, std::uint64_t layer_id, Rect rect, const EditOptions& options) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  // Predicting first means a clear without effect returns before the layer is given an alpha
  // channel.
  const Rect b = clear_rect_change_bounds(document, layer_id, rect, options);
  if (b.empty()) return {};
  // Must come before the buffer, bounds and channel count are read below, since adding alpha
  // changes the pixel format.
  ensure_alpha_for_erase(*layer);
  // Starting from the predicted box b spares the rows and columns where no pixel changes.
  const Rect a = clear_affected_rect(document, *layer, b, options);
  PixelBuffer& pixels = layer->pixels();
  const Rect bounds = layer->bounds();
  const std::uint16_t channels = pixels.format().channels;
  const auto erase = [&](Rect c) {
    const Rect region = intersect_rect(c, a);
    if (region.empty()) return;
    for (int y = region.y; y < region.y + region.height; ++y) {
      std::uint8_t* row = pixels.row(y - bounds.y).data();
      for (int x = region.x; x < region.x + region.width; ++x) {
        const float f = clear_weight(options, x, y);
        if (!(f > 0.0f)) continue;
        // The true argument selects erasing; the weight f scales how much alpha is removed.
        write_pixel(row + std::size_t(x - bounds.x) * channels, channels, options, true, f);
      }
      if (options.row_done) options.row_done();
    }
  };
  if (options.clip_rects.empty()) {
    erase(a);
  } else {
    for (const Rect& c : options.clip_rects) erase(c);
  }
  // Returns the predicted box; the changes are not measured again while erasing.
  return b;
}

}  // namespace kestro
