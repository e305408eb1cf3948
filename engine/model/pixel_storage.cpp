// Pixel storage accounting over a document's buffers.
#include "model/pixel_storage.h"

#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"

namespace kestro {
namespace {

void visit_layer_buffers(const Layer& layer,
                         const std::function<void(const PixelBuffer&)>& visit) {
  visit(layer.pixels());
  if (layer.mask()) visit(layer.mask()->pixels);
  if (layer.smart_filter_stack()) visit(layer.smart_filter_stack()->mask);
  if (layer.vector_mask()) visit(layer.vector_mask()->raster.pixels);
  for (const Layer& child : layer.children()) visit_layer_buffers(child, visit);
}

}  // namespace

void visit_pixel_buffers(const Document& document,
                         const std::function<void(const PixelBuffer&)>& visit) {
  for (const Layer& layer : document.layers()) visit_layer_buffers(layer, visit);
  for (const DocumentChannel& channel : document.channels()) visit(channel.pixels());
  if (document.metadata().saved_composite) visit(*document.metadata().saved_composite);
}

void collect_pixel_storage(const Document& document, AddressSet& storage) {
  visit_pixel_buffers(document, [&storage](const PixelBuffer& buffer) {
    const void* whole = buffer.storage_identity();
    if (whole == nullptr || !storage.insert(whole)) return;
    buffer.visit_storage([&storage](const void* piece, std::size_t) { storage.insert(piece); });
  });
}

std::uint64_t accumulate_unique_pixel_bytes(const Document& document,
                                            const AddressSet& exclude,
                                            AddressSet& seen) {
  std::uint64_t total = 0;
  visit_pixel_buffers(document, [&](const PixelBuffer& buffer) {
    // A storage held whole by an excluded document, or already counted, adds nothing; one
    // that is not may still share pieces (bands an edit did not touch) with either.
    const void* whole = buffer.storage_identity();
    if (whole == nullptr || exclude.count(whole) != 0 || !seen.insert(whole)) return;
    buffer.visit_storage([&](const void* piece, std::size_t bytes) {
      if (exclude.count(piece) == 0 && seen.insert(piece)) total += bytes;
    });
  });
  return total;
}

}  // namespace kestro
