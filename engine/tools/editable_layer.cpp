// Canvas rectangles, the editable-layer rule and the background rule.
#include "tools/editable_layer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestro {
namespace {

// The value is limited before the cast, so an edge out of range stops at the nearest 32-bit limit
// instead of wrapping round to the other sign.
std::int32_t saturate(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

bool editable_format(const PixelFormat& format) {
  return format.depth == BitDepth::u8 && format.channels >= 3;
}

}  // namespace

Rect canvas_rect(const Document& document) { return {0, 0, document.width(), document.height()}; }

Rect normalized_rect(Rect r) {
  // The work is done in 64 bits because x + w, or the negation of the smallest 32-bit width, may
  // not fit in 32. An x of 10 with a width of -4 becomes x 6, width 4.
  std::int64_t x = r.x, y = r.y, w = r.width, h = r.height;
  if (w < 0) {
    x += w;
    w = -w;
  }
  if (h < 0) {
    y += h;
    h = -h;
  }
  return {saturate(x), saturate(y), saturate(w), saturate(h)};
}

Layer* editable_layer(Document& document, std::uint64_t id) {
  Layer* layer = document.find_layer(id);
  // The kind is tested before the pixels are asked for, so a layer of another kind returns without
  // pixel access.
  if (layer == nullptr || layer->kind() != LayerKind::pixel) return nullptr;
  return editable_format(layer->pixels().format()) ? layer : nullptr;
}

const Layer* editable_layer(const Document& document, std::uint64_t id) {
  const Layer* layer = document.find_layer(id);
  if (layer == nullptr || layer->kind() != LayerKind::pixel) return nullptr;
  return editable_format(layer->pixels().format()) ? layer : nullptr;
}

bool is_background_layer(const Layer& layer) {
  return layer.kind() == LayerKind::pixel && layer.name() == "Background";
}

Rect clip_edges(double left, double top, double right, double bottom, Rect clip) {
  if (clip.empty()) return {};
  // The edge must stay the first argument: std::max and std::min return the first when a
  // comparison with NaN fails, so a NaN edge survives to the test below.
  const double l = std::max(left, double(clip.x));
  const double t = std::max(top, double(clip.y));
  const double r = std::min(right, double(std::int64_t{clip.x} + clip.width - 1));
  const double b = std::min(bottom, double(std::int64_t{clip.y} + clip.height - 1));
  // Written so that a NaN edge fails the test.
  if (!(l <= r) || !(t <= b)) return {};
  // Flooring sends -0.5 to pixel -1, where a plain cast would give 0. Edges 2.3 and 5.9 inside a
  // wide clip give columns 2 to 5, a width of 4.
  const auto x0 = std::int64_t(std::floor(l));
  const auto y0 = std::int64_t(std::floor(t));
  const auto x1 = std::int64_t(std::floor(r));
  const auto y1 = std::int64_t(std::floor(b));
  return {std::int32_t(x0), std::int32_t(y0), std::int32_t(x1 - x0 + 1), std::int32_t(y1 - y0 + 1)};
}

}  // namespace kestro
