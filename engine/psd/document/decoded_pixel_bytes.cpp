// The pixel bytes a read of a document's file decodes.
#include "psd/document/decoded_pixel_bytes.h"

#include <vector>

#include "model/smart_filter_stack.h"

namespace kestro::psd {
namespace {

// Counts one byte a pixel whatever the buffer's format, so callers multiply by the channels they
// need. Both sides are widened before multiplying because 50000 x 50000 already exceeds 32 signed
// bits.
std::uint64_t plane_bytes(const PixelBuffer& pixels) {
  return pixels.empty() ? 0 : std::uint64_t(pixels.width()) * std::uint64_t(pixels.height());
}

// `first` and `total` are references shared by the whole recursion, so at most one layer in the
// tree is counted at three bytes.
void add_layer_bytes(const Document& document, const std::vector<Layer>& layers, bool& first,
                     std::uint64_t& total) {
  for (const Layer& layer : layers) {
    const PixelBuffer& pixels = layer.pixels();
    // A background layer without transparency decodes to three channels.
    const bool opaque_background = first && layer.kind() == LayerKind::pixel && !pixels.empty() &&
                                   pixels.format().channels == 3 &&
                                   layer.bounds() == Rect{0, 0, document.width(), document.height()};
    // A 100 x 50 background adds 15000 bytes; elsewhere even a three-channel layer that size adds
    // 20000.
    total += (opaque_background ? 3 : 4) * plane_bytes(pixels);
    // Cleared before descending, so children of a leading group never count as the background.
    first = false;
    if (layer.mask()) total += plane_bytes(layer.mask()->pixels);
    if (layer.smart_filter_stack()) total += plane_bytes(layer.smart_filter_stack()->mask);
    add_layer_bytes(document, layer.children(), first, total);
  }
}

}  // namespace

std::uint64_t decoded_pixel_bytes(const Document& document) {
  std::uint64_t total = 0;
  bool first = true;
  add_layer_bytes(document, document.layers(), first, total);
  for (const DocumentChannel& channel : document.channels()) total += plane_bytes(channel.pixels());
  return total;
}

}  // namespace kestro::psd
