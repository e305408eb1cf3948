// The RGBA image of a flat document with its transparency taken from the layer mask.
#include "model/document_alpha.h"

#include <algorithm>
#include <span>
#include <cstdint>

#include "model/layer_flags.h"
#include "model/render_bounds.h"

namespace kestro {

// Builds the image in two passes, after a chain of checks that gives up on any document that does
// not qualify. The first pass copies the layer's colour and sets each alpha byte to the mask's
// default. The second overwrites that alpha where the mask's pixels fall on the document, so it
// has to run last.
std::optional<PixelBuffer> document_alpha_rgba8(const Document& document) {
  if (document.layers().size() != 1) return std::nullopt;
  const Layer& layer = document.layers().front();
  if (layer.kind() != LayerKind::pixel || !layer.children().empty()) return std::nullopt;
  if (!layer_mask_is_document_alpha(layer) || layer_has_enabled_vector_mask(layer)) {
    return std::nullopt;
  }
  const std::optional<LayerMask>& mask = layer.mask();
  if (!mask || mask->disabled || mask->pixels.empty() ||
      mask->pixels.format() != PixelFormat::gray8() || mask->density != 255 ||
      mask->feather > 0.0) {
    return std::nullopt;
  }
  const PixelBuffer& colour = layer.pixels();
  const bool rgb = colour.format() == PixelFormat::rgb8() || colour.format() == PixelFormat::rgba8();
  if (!rgb || colour.width() != document.width() || colour.height() != document.height()) {
    return std::nullopt;
  }

  const int width = document.width();
  const int height = document.height();
  PixelBuffer result(width, height, PixelFormat::rgba8());
  const std::span<std::uint8_t> out = result.mutable_bytes();
  // The step through a source row, 3 or 4 bytes. Only three bytes of each pixel are copied, so the
  // alpha of an rgba8 layer is not used.
  const std::size_t in_pixel = colour.format().channels;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* in = colour.row(y).data();
    std::uint8_t* to = out.data() + std::size_t(y) * std::size_t(width) * 4;
    for (int x = 0; x < width; ++x, in += in_pixel, to += 4) {
      std::copy_n(in, 3, to);
      to[3] = mask->default_color;
    }
  }

  // The mask's pixels at their bounds, clipped to the document.
  const Rect& bounds = mask->bounds;
  const std::int64_t mask_width = mask->pixels.width();
  // The mask's buffer and its bounds may differ in size; walking the smaller of the two stays
  // inside both.
  const std::int64_t columns = std::min<std::int64_t>(mask_width, bounds.width);
  const std::int64_t rows = std::min<std::int64_t>(mask->pixels.height(), bounds.height);
  for (std::int64_t my = 0; my < rows; ++my) {
    // Summed in 64 bits, because a large bounds.y plus my could overflow an int. With bounds.y =
    // -2, mask rows 0 and 1 are skipped and row 2 lands on document row 0.
    const std::int64_t y = std::int64_t{bounds.y} + my;
    if (y < 0 || y >= height) continue;
    const std::uint8_t* alpha = mask->pixels.row(static_cast<int>(my)).data();
    for (std::int64_t mx = 0; mx < columns; ++mx) {
      const std::int64_t x = std::int64_t{bounds.x} + mx;
      if (x < 0 || x >= width) continue;
      out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3] = alpha[mx];
    }
  }
  return result;
}

}  // namespace kestro
