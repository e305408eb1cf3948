// Vector layers after reading: the coverage of every vector mask the file left without one.
#include "psd/vector_blocks/vector_layer_finalizing.h"

#include <utility>

#include "model/vector_layer.h"
#include "psd/detail/layer_info.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {

namespace {

void finalize(std::vector<Layer>& layers, Rect canvas, ReadBudget* budget) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) finalize(layer.children(), canvas, budget);
    if (!vector_lock_reason(layer).empty()) continue;
    if (!layer.vector_mask() || !layer.vector_mask()->raster.empty()) continue;
    // A raster never exceeds the canvas; with a budget, a canvas's worth must be left
    // before one is made, and what it keeps is charged.
    if (budget != nullptr) budget->require(std::uint64_t(canvas.width) * std::uint64_t(canvas.height));
    update_vector_mask_raster(layer, canvas);
    if (budget != nullptr) budget->charge(layer.vector_mask()->raster.byte_size());
  }
}

}  // namespace

void finalize_vector_layers(Document& document, ReadBudget& budget) {
  finalize(document.layers(), Rect::from_size(document.width(), document.height()), &budget);
}

void finalize_vector_layers(Document& document) {
  finalize(document.layers(), Rect::from_size(document.width(), document.height()), nullptr);
}

}  // namespace kestro::psd
