// The document-alpha composite: a document of one canvas-sized pixel layer whose mask is the
// document transparency, stored as an RGB composite with the mask behind it.
#include "psd/document/document_alpha_composite.h"

#include "model/document.h"
#include "model/layer_flags.h"

namespace kestro::psd {

// Splits a one-layer document into an RGB plane and a canvas-sized alpha plane, or returns nothing
// when a condition fails. All checks come before the copying, because the loops index the buffers
// without testing them again. Colour is copied as it is, not multiplied by the mask.
std::optional<DocumentAlphaComposite> document_alpha_composite(const Document& document) {
  if (document.layers().size() != 1) {
    return std::nullopt;
  }
  const Layer& layer = document.layers().front();
  if (layer.kind() != LayerKind::pixel || !layer.children().empty() ||
      !layer_mask_is_document_alpha(layer) || !layer.mask().has_value()) {
    return std::nullopt;
  }
  const LayerMask& mask = *layer.mask();
  const PixelBuffer& source = layer.pixels();
  // Equal sizes let one pixel index serve source and composite; gray8 means one mask byte per
  // pixel.
  if (mask.disabled || mask.pixels.empty() || mask.pixels.format() != PixelFormat::gray8() ||
      source.width() != document.width() || source.height() != document.height() ||
      (source.format() != PixelFormat::rgb8() && source.format() != PixelFormat::rgba8())) {
    return std::nullopt;
  }
  const std::size_t width = std::size_t(document.width());
  const std::size_t height = std::size_t(document.height());
  DocumentAlphaComposite composite;
  composite.pixels = PixelBuffer(document.width(), document.height(), PixelFormat::rgb8());
  const std::size_t channels = source.format().channels;
  const std::span<const std::uint8_t> in = source.data();
  const std::span<std::uint8_t> out = composite.pixels.data();
  // The source's own alpha is dropped: with four channels, pixel 2 reads bytes 8 to 10 and writes
  // 6 to 8.
  for (std::size_t i = 0; i < width * height; ++i) {
    out[3 * i] = in[channels * i];
    out[3 * i + 1] = in[channels * i + 1];
    out[3 * i + 2] = in[channels * i + 2];
  }
  composite.alpha.assign(width * height, mask.default_color);
  const std::span<const std::uint8_t> mask_bytes = mask.pixels.data();
  const std::int64_t mask_width = mask.pixels.width();
  for (std::int64_t y = 0; y < mask.pixels.height(); ++y) {
    // Signed, since the mask may start above the canvas: at bounds.y = -2, rows 0 and 1 are
    // skipped and row 2 lands on canvas row 0.
    const std::int64_t dy = y + mask.bounds.y;
    if (dy < 0 || dy >= std::int64_t(height)) {
      continue;
    }
    for (std::int64_t x = 0; x < mask_width; ++x) {
      const std::int64_t dx = x + mask.bounds.x;
      if (dx >= 0 && dx < std::int64_t(width)) {
        composite.alpha[std::size_t(dy) * width + std::size_t(dx)] =
            mask_bytes[std::size_t(y * mask_width + x)];
      }
    }
  }
  // The name is a view, valid after return because a literal outlives the call.
  composite.name = "Alpha 1";
  return composite;
}

}  // namespace kestro::psd
