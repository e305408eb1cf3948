// Quarter turns of the whole document.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "model/layer_mask.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/document_rotation.h"
#include "tools/layer_data_transforms.h"

namespace kestro {
namespace {

// Turns a whole document a quarter in place. The map of the turn is first composed into text and
// smart object placements; then the layer tree, the channels, the canvas size and the vector data
// follow. The affine map, the rectangle formula and the pixel loop each state the same turn on
// their own, so a change to one must be matched in the others.
enum class Turn { clockwise, counterclockwise };

// The buffer turned a quarter: clockwise, old (x, y) lands at (h - 1 - y, x); counter-
// clockwise at (y, w - 1 - x). Pixels move whole, in any format.
PixelBuffer turned(const PixelBuffer& source, Turn turn) {
  const int w = source.width();
  const int h = source.height();
  PixelBuffer out(h, w, source.format());
  // An empty buffer has no pixel to copy, so the loops are skipped.
  if (out.empty()) return out;
  const std::size_t pixel = bytes_per_pixel(source.format());
  const auto out_stride = std::size_t(out.stride_bytes());
  std::uint8_t* to = out.data().data();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = source.row(y).data();
    for (int x = 0; x < w; ++x) {
      // In a 3 x 2 source, pixel (0, 0) lands at (1, 0) clockwise and at (0, 2) counterclockwise.
      const int tx = turn == Turn::clockwise ? h - 1 - y : y;
      const int ty = turn == Turn::clockwise ? x : w - 1 - x;
      std::memcpy(to + std::size_t(ty) * out_stride + std::size_t(tx) * pixel,
                  row + std::size_t(x) * pixel, pixel);
    }
  }
  return out;
}

std::int32_t saturate(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

Rect turned_rect(Rect b, Turn turn, int old_width, int old_height) {
  return quarter_turned_rect(b, turn == Turn::clockwise, old_width, old_height);
}

// Children get the same old document size as their parent, because bounds are turned against the
// canvas and not against the group.
void turn_layer(Layer& layer, Turn turn, int old_width, int old_height) {
  if (layer.kind() == LayerKind::group) {
    for (Layer& child : layer.children()) turn_layer(child, turn, old_width, old_height);
  }
  if (const std::optional<LayerMask>& current = std::as_const(layer).mask();
      current && !current->pixels.empty()) {
    // The mask is reached through a const reference, so a copy is turned and then set back whole.
    LayerMask mask = *current;
    mask.pixels = turned(mask.pixels, turn);
    mask.bounds = turned_rect(mask.bounds, turn, old_width, old_height);
    layer.set_mask(std::move(mask));
  }
  // Read before set_pixels, so the turned rectangle doesn't depend on what that call does to the
  // bounds.
  const Rect bounds = layer.bounds();
  if (layer.kind() == LayerKind::pixel && layer_pixels_drawn_again(layer)) {
    drop_pixels_drawn_again(layer);
  } else if (layer.kind() == LayerKind::pixel) {
    layer.set_pixels(turned(std::as_const(layer).pixels(), turn));
    layer.set_bounds(turned_rect(bounds, turn, old_width, old_height));
  } else if (!bounds.empty()) {
    layer.set_bounds(turned_rect(bounds, turn, old_width, old_height));
  }
}

void rotate_document(Document& document, Turn turn) {
  // The old size is kept here because everything below is turned against it, even after
  // resize_canvas swaps the sides.
  const int w = document.width();
  const int h = document.height();
  const std::array<double, 6> map = quarter_turn_map(turn == Turn::clockwise, w, h);
  render_detail::compose_document_text_transforms(document.layers(), map);
  render_detail::compose_document_smart_object_placements(document.layers(), map);
  for (Layer& layer : document.layers()) turn_layer(layer, turn, w, h);
  for (DocumentChannel& channel : document.channels()) {
    channel.set_pixels(turned(channel.pixels(), turn));
  }
  document.resize_canvas(h, w);
  transform_document_vector_data(document, map, {0, 0, h, w}, 1.0);
}

}  // namespace

// The far edge worked out in 64 bits.
Rect quarter_turned_rect(Rect b, bool clockwise, int width, int height) {
  // On a 100 x 50 canvas {10, 5, 20, 8} becomes {37, 10, 8, 20}, since 50 - 5 - 8 = 37.
  if (clockwise) return {saturate(std::int64_t{height} - b.y - b.height), b.x, b.height, b.width};
  return {b.y, saturate(std::int64_t{width} - b.x - b.width), b.height, b.width};
}

std::array<double, 6> quarter_turn_map(bool clockwise, int width, int height) {
  // With x' = -y + height and y' = x, this maps edges, hence height where pixel indices use h - 1.
  if (clockwise) return {0.0, 1.0, -1.0, 0.0, double(height), 0.0};
  return {0.0, -1.0, 1.0, 0.0, 0.0, double(width)};
}

void rotate_document_clockwise(Document& document) { rotate_document(document, Turn::clockwise); }

void rotate_document_counterclockwise(Document& document) {
  rotate_document(document, Turn::counterclockwise);
}

}  // namespace kestro
