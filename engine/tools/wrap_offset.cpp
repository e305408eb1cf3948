// The wrap-around offset of the whole document.
#include "tools/wrap_offset.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "model/layer_mask.h"
#include "tools/detail/canvas_layers.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/layer_data_transforms.h"

namespace kestro {
namespace {

struct Roll {
  int width;
  int height;
  int x;  // in [0, width)
  int y;  // in [0, height)
};

// A new buffer in which source pixel (x, y) lands at ((x + rx) mod w, (y + ry) mod h), the
// buffer's own size; each row moves as two runs of bytes.
PixelBuffer wrap_rolled_pixels(const PixelBuffer& source, int roll_x, int roll_y) {
  PixelBuffer out(source.width(), source.height(), source.format());
  if (out.empty()) return out;
  const int w = source.width();
  const int h = source.height();
  const std::size_t pixel = bytes_per_pixel(source.format());
  const auto stride = std::size_t(source.stride_bytes());
  const std::size_t tail = std::size_t(w - roll_x) * pixel;  // lands at the right
  const std::size_t head = std::size_t(roll_x) * pixel;      // wraps round to the left
  std::uint8_t* to = out.data().data();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = source.row(y).data();
    std::uint8_t* target = to + std::size_t((y + roll_y) % h) * stride;
    std::memcpy(target + head, row, tail);
    std::memcpy(target, row + tail, head);
  }
  return out;
}

void wrap_offset_layer_mask(Layer& layer, const Roll& roll) {
  const std::optional<LayerMask>& current = std::as_const(layer).mask();
  if (!current) return;
  LayerMask mask = *current;
  PixelBuffer canvas(roll.width, roll.height, PixelFormat::gray8());
  canvas.clear(mask.default_color);
  render_detail::copy_rebuilt_layer_pixels(mask.pixels, canvas, mask.bounds.x, mask.bounds.y);
  mask.pixels = wrap_rolled_pixels(canvas, roll.x, roll.y);
  mask.bounds = {0, 0, roll.width, roll.height};
  layer.set_mask(std::move(mask));
}

void wrap_offset_layer(Layer& layer, const Roll& roll, int dx, int dy) {
  if (layer.kind() == LayerKind::group) {
    for (Layer& child : layer.children()) wrap_offset_layer(child, roll, dx, dy);
    wrap_offset_layer_mask(layer, roll);
    return;
  }
  if (layer.kind() == LayerKind::adjustment) {
    wrap_offset_layer_mask(layer, roll);
    return;
  }
  if (layer.vector_shape()) {
    // The shape's raster is drawn again from the moved path afterwards.
    if (const std::optional<LayerMask>& mask = std::as_const(layer).mask()) {
      LayerMask moved = *mask;
      moved.bounds = render_detail::moved_rect(moved.bounds, dx, dy);
      layer.set_mask(std::move(moved));
    }
    if (!layer.bounds().empty()) layer.set_bounds(render_detail::moved_rect(layer.bounds(), dx, dy));
    return;
  }
  wrap_offset_layer_mask(layer, roll);
  const Rect canvas{0, 0, roll.width, roll.height};
  const PixelBuffer& pixels = std::as_const(layer).pixels();
  if (layer.bounds() != canvas || pixels.width() != roll.width || pixels.height() != roll.height) {
    render_detail::resize_layer_to_canvas(layer, roll.width, roll.height, {0, 0},
                                          EditColor{0, 0, 0, 0}, true);
  }
  layer.set_pixels(wrap_rolled_pixels(std::as_const(layer).pixels(), roll.x, roll.y));
  layer.set_bounds(canvas);
}

}  // namespace

void wrap_offset_document(Document& document, int dx, int dy) {
  const int w = document.width();
  const int h = document.height();
  if ((dx == 0 && dy == 0) || w <= 0 || h <= 0) return;
  // The remainder takes the dividend's sign: -3 on 10 rolls by 7.
  const Roll roll{w, h, (w + dx % w) % w, (h + dy % h) % h};
  const std::array<double, 6> map{1.0, 0.0, 0.0, 1.0, double(dx), double(dy)};
  render_detail::compose_document_text_transforms(document.layers(), map);
  for (Layer& layer : document.layers()) wrap_offset_layer(layer, roll, dx, dy);
  for (DocumentChannel& channel : document.channels()) {
    channel.set_pixels(wrap_rolled_pixels(channel.pixels(), roll.x, roll.y));
  }
  transform_document_vector_data(document, map, {0, 0, w, h}, 1.0);
}

}  // namespace kestro
