// Growing a layer to a rectangle and the pixel rebuild helpers.
#include "tools/layer_growth.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/editable_layer.h"

namespace kestro {
namespace {

bool rgb_like_8bit(const PixelFormat& format) {
  return format.depth == BitDepth::u8 && format.channels >= 3;
}

// Copies the old buffer into the new one at (dx, dy), a row at a time.
void copy_rows(const PixelBuffer& source, PixelBuffer& target, int dx, int dy) {
  const PixelFormat from = source.format();
  const PixelFormat to = target.format();
  if (from == to) {
    const std::size_t row_bytes = std::size_t(source.stride_bytes());
    for (int y = 0; y < source.height(); ++y) {
      std::memcpy(target.pixel(dx, dy + y), source.row(y).data(), row_bytes);
    }
    return;
  }
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      copy_resized_layer_pixel(source, target, x, y, dx + x, dy + y);
    }
  }
}

}  // namespace

void expand_layer_to_include_rect(Layer& layer, Rect rect) {
  const Rect r = normalized_rect(rect);
  if (r.empty()) return;
  const PixelBuffer& current = std::as_const(layer).pixels();
  if (current.empty()) {
    layer.set_pixels(PixelBuffer(r.width, r.height, PixelFormat::rgba8()));
    layer.set_bounds(r);
    return;
  }
  const Rect bounds = layer.bounds();
  const Rect u = unite_rect(bounds, r);
  if (u == bounds) return;
  constexpr EditColor kWhite{255, 255, 255, 255};
  PixelBuffer grown(u.width, u.height, canvas_resized_format_for_layer(layer, current, kWhite));
  fill_resized_layer_background(grown, layer, kWhite);
  copy_rows(current, grown, bounds.x - u.x, bounds.y - u.y);
  layer.set_pixels(std::move(grown));
  layer.set_bounds(u);
}

PixelFormat canvas_resized_format_for_layer(const Layer& layer, const PixelBuffer& pixels,
                                            EditColor colour) {
  const PixelFormat format = pixels.format();
  if (!rgb_like_8bit(format)) return format;
  if (format.channels == 3 && is_background_layer(layer) && colour.a == 255) return format;
  return PixelFormat::rgba8();
}

void fill_resized_layer_background(PixelBuffer& buffer, const Layer& layer, EditColor colour) {
  buffer.clear(0);
  if (!is_background_layer(layer) || !rgb_like_8bit(buffer.format()) || buffer.empty()) return;
  const int channels = buffer.format().channels;
  std::uint8_t* p = buffer.data().data();
  const std::size_t count = std::size_t(buffer.width()) * std::size_t(buffer.height());
  for (std::size_t i = 0; i < count; ++i, p += channels) {
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    if (channels > 3) p[3] = colour.a;
  }
}

void copy_resized_layer_pixel(const PixelBuffer& source, PixelBuffer& target, int source_x,
                              int source_y, int target_x, int target_y) {
  const std::uint8_t* from = source.pixel(source_x, source_y);
  std::uint8_t* to = target.pixel(target_x, target_y);
  const PixelFormat sf = source.format();
  const PixelFormat tf = target.format();
  if (rgb_like_8bit(sf) && rgb_like_8bit(tf)) {
    std::memcpy(to, from, std::min(sf.channels, tf.channels));
    if (tf.channels >= 4 && sf.channels <= 3) to[3] = 255;
    return;
  }
  std::memcpy(to, from, std::min(bytes_per_pixel(sf), bytes_per_pixel(tf)));
}

}  // namespace kestro
