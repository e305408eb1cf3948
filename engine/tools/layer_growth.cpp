// Growing a layer to a rectangle and the pixel rebuild helpers.
#include "tools/layer_growth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "tools/detail/canvas_layers.h"
#include "tools/editable_layer.h"

namespace kestro {
namespace {

// Rebuilds a layer's pixels on a larger rectangle and copies pixels between buffers whose formats
// may differ. Growth picks the format, prepares the background and then copies the old pixels over
// it; preparing clears the buffer, so it has to come before the copy. This test decides whether
// bytes are handled as colour channels, with alpha supplied where it is missing, or simply copied.
// Cutting out an area is separate and keeps the source's format.
bool rgb_like_8bit(const PixelFormat& format) {
  return format.depth == BitDepth::u8 && format.channels >= 3;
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
  // The union starts at or before the old bounds, so neither offset is negative: bounds at x = 10
  // and a union at x = 4 put old column 0 in column 6. `current` refers to the layer's own buffer,
  // so this copy must precede set_pixels.
  render_detail::copy_rebuilt_layer_pixels(current, grown, std::int64_t{bounds.x} - u.x,
                                           std::int64_t{bounds.y} - u.y);
  layer.set_pixels(std::move(grown));
  layer.set_bounds(u);
}

PixelFormat canvas_resized_format_for_layer(const Layer& layer, const PixelBuffer& pixels,
                                            EditColor colour) {
  return canvas_resized_format(pixels.format(), is_background_layer(layer), colour);
}

PixelFormat canvas_resized_format(PixelFormat format, bool background, EditColor colour) {
  if (!rgb_like_8bit(format)) return format;
  // Three channels can hold the background only while the fill is opaque; a colour with alpha
  // below 255 needs the fourth channel.
  if (format.channels == 3 && background && colour.a == 255) return format;
  return PixelFormat::rgba8();
}

void fill_resized_layer_background(PixelBuffer& buffer, const Layer& layer, EditColor colour) {
  // In an rgba8 buffer zero is transparent, which is what an ordinary layer's new area keeps. Only
  // the background layer goes on to the fill below.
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
    // The source has no alpha to copy, and the target's old byte would otherwise remain, so the
    // pixel is made opaque.
    if (tf.channels >= 4 && sf.channels <= 3) to[3] = 255;
    return;
  }
  std::memcpy(to, from, std::min(bytes_per_pixel(sf), bytes_per_pixel(tf)));
}

}  // namespace kestro

namespace kestro::render_detail {

void copy_rebuilt_layer_pixels(const PixelBuffer& source, PixelBuffer& target, std::int64_t dx,
                               std::int64_t dy) {
  if (source.empty() || target.empty()) return;
  // The overlap in source coordinates, worked out in 64 bits.
  const std::int64_t x0 = std::max<std::int64_t>(0, -dx);
  const std::int64_t y0 = std::max<std::int64_t>(0, -dy);
  // With a source 20 wide, a target 15 wide and dx = 8, x0 is 0 and x1 is min(20, 7) = 7, so
  // source columns 0 to 6 land in 8 to 14.
  const std::int64_t x1 = std::min<std::int64_t>(source.width(), target.width() - dx);
  const std::int64_t y1 = std::min<std::int64_t>(source.height(), target.height() - dy);
  if (x0 >= x1 || y0 >= y1) return;
  const PixelFormat from = source.format();
  const PixelFormat to = target.format();
  const std::size_t from_bytes = bytes_per_pixel(from);
  const std::size_t to_bytes = bytes_per_pixel(to);
  const auto to_stride = std::size_t(target.stride_bytes());
  std::uint8_t* out = target.data().data();
  const auto count = std::size_t(x1 - x0);
  const bool colour_8bit = rgb_like_8bit(from) && rgb_like_8bit(to);
  const std::size_t common =
      colour_8bit ? std::size_t(std::min(from.channels, to.channels)) : std::min(from_bytes, to_bytes);
  const bool gains_alpha = colour_8bit && to.channels >= 4 && from.channels <= 3;
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::uint8_t* s = source.row(static_cast<int>(y)).data() + std::size_t(x0) * from_bytes;
    std::uint8_t* d = out + std::size_t(y + dy) * to_stride + std::size_t(x0 + dx) * to_bytes;
    // Equal formats let the whole overlap of a row move in one copy; otherwise the pixel sizes may
    // differ and each pixel is copied separately.
    if (from == to) {
      std::memcpy(d, s, count * from_bytes);
      continue;
    }
    for (std::size_t i = 0; i < count; ++i, s += from_bytes, d += to_bytes) {
      std::memcpy(d, s, common);
      if (gains_alpha) d[3] = 255;
    }
  }
}

// The area is in source pixel coordinates and must lie inside the source, because the rows are
// copied without clipping.
PixelBuffer cut_pixels(const PixelBuffer& source, Rect area) {
  PixelBuffer out(area.width, area.height, source.format());
  if (out.empty()) return out;
  const std::size_t pixel_bytes = bytes_per_pixel(source.format());
  const std::size_t row_bytes = std::size_t(area.width) * pixel_bytes;
  std::uint8_t* to = out.data().data();
  for (int y = 0; y < area.height; ++y) {
    std::memcpy(to + std::size_t(y) * row_bytes,
                source.row(area.y + y).data() + std::size_t(area.x) * pixel_bytes, row_bytes);
  }
  return out;
}

}  // namespace kestro::render_detail
