// Horizontal and vertical flips of one layer.
#include "tools/layer_flips.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/layer_mask.h"
#include "tools/detail/layer_metadata_transforms.h"
#include "tools/editable_layer.h"
#include "tools/layer_data_transforms.h"

namespace kestro {
namespace {

// Mirrors one layer left to right or top to bottom together with its mask, text transform and
// vector data. Both entry points pass their axis to one shared routine, which swaps pixel bytes in
// place, reflects the mask's rectangle, then gives text and vector data the same reflection as an
// affine map. The bounds read at its start fix the mirror line for all of them.
enum class Axis { horizontal, vertical };

std::int32_t saturate(std::int64_t v) {
  return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max()));
}

// Mirrors the buffer in place: columns within each row, or whole rows.
void mirror(PixelBuffer& pixels, Axis axis) {
  if (pixels.empty()) return;
  const int w = pixels.width();
  const int h = pixels.height();
  const std::size_t pixel = bytes_per_pixel(pixels.format());
  const auto stride = std::size_t(pixels.stride_bytes());
  std::uint8_t* data = pixels.data().data();
  if (axis == Axis::vertical) {
    std::vector<std::uint8_t> spare(stride);
    // Stopping at h / 2 swaps each pair once; running on to h would undo the flip. With h = 5,
    // rows 0 and 4, then 1 and 3, trade places and row 2 stays.
    for (int j = 0; j < h / 2; ++j) {
      std::uint8_t* top = data + std::size_t(j) * stride;
      std::uint8_t* bottom = data + std::size_t(h - 1 - j) * stride;
      std::memcpy(spare.data(), top, stride);
      std::memcpy(top, bottom, stride);
      std::memcpy(bottom, spare.data(), stride);
    }
    return;
  }
  std::vector<std::uint8_t> spare(pixel);
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = data + std::size_t(y) * stride;
    for (int k = 0; k < w / 2; ++k) {
      std::uint8_t* a = row + std::size_t(k) * pixel;
      std::uint8_t* b = row + std::size_t(w - 1 - k) * pixel;
      std::memcpy(spare.data(), a, pixel);
      std::memcpy(a, b, pixel);
      std::memcpy(b, spare.data(), pixel);
    }
  }
}

Rect flip_layer(Document& document, std::uint64_t layer_id, Axis axis) {
  Layer* layer = editable_layer(document, layer_id);
  if (layer == nullptr) return {};
  const Rect b = layer->bounds();
  mirror(layer->pixels(), axis);
  if (const std::optional<LayerMask>& current = std::as_const(*layer).mask()) {
    LayerMask mask = *current;
    mirror(mask.pixels, axis);
    // The mask mirrors about the layer's centre line, so it stays where the pixels it
    // covers went.
    if (axis == Axis::horizontal) {
      // For a layer at x = 10, 20 wide, and a mask at x = 12, 5 wide, this gives 40 - 12 - 5 = 23,
      // so the gap of 2 on the left becomes one on the right.
      mask.bounds.x = saturate(2 * std::int64_t{b.x} + b.width - mask.bounds.x - mask.bounds.width);
    } else {
      mask.bounds.y = saturate(2 * std::int64_t{b.y} + b.height - mask.bounds.y - mask.bounds.height);
    }
    layer->set_mask(std::move(mask));
  }
  // The reflection x' = 2 * centre - x, or the same in y. Halving in floating point keeps odd
  // sizes exact: x = 10 and width 5 give 25 - x.
  const std::array<double, 6> map =
      axis == Axis::horizontal
          ? std::array<double, 6>{-1.0, 0.0, 0.0, 1.0, 2.0 * (b.x + b.width * 0.5), 0.0}
          : std::array<double, 6>{1.0, 0.0, 0.0, -1.0, 0.0, 2.0 * (b.y + b.height * 0.5)};
  render_detail::compose_text_layer_transform(*layer, map);
  transform_layer_vector_data(document, *layer, map, canvas_rect(document), 1.0);
  // Read again instead of returning b, since the vector step may have drawn the layer anew.
  return layer->bounds();
}

}  // namespace

Rect flip_layer_horizontal(Document& document, std::uint64_t layer_id) {
  return flip_layer(document, layer_id, Axis::horizontal);
}

Rect flip_layer_vertical(Document& document, std::uint64_t layer_id) {
  return flip_layer(document, layer_id, Axis::vertical);
}

}  // namespace kestro
