// Vector layers after reading: shape layers shown from their stored pixels or drawn from
// their shape, and the coverage of every vector mask the file left without one.
#include "psd/vector_blocks/vector_layer_finalizing.h"

#include <utility>

#include "model/vector_layer.h"
#include "psd/detail/layer_info.h"
#include "psd/text/placeholder_text.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {

namespace {

struct Finishing {
  Rect canvas;
  const PatternStore* patterns;
  ReadBudget* budget;  // may be null

  // A raster never exceeds what its window allows; with a budget, a canvas's worth of each
  // kind of plane must be left before one is made, and what it keeps is charged.
  void before(std::uint64_t bytes_per_pixel) const {
    if (budget != nullptr) {
      budget->require(std::uint64_t(canvas.width) * std::uint64_t(canvas.height) * bytes_per_pixel);
    }
  }
  void charge(std::uint64_t bytes) const {
    if (budget != nullptr) budget->charge(bytes);
  }
};

void finalize(std::vector<Layer>& layers, const Finishing& f) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) finalize(layer.children(), f);
    if (!vector_lock_reason(layer).empty()) continue;
    if (layer.vector_shape()) {
      if (has_visible_alpha(layer.pixels())) {
        layer.metadata_without_content_bump()["kestro.vector.raster_status"] = "psd_raster_preview";
      } else {
        f.before(4);
        update_vector_shape_raster(layer, f.canvas, f.patterns);
        const VectorShapeContent& shape = *layer.vector_shape();
        f.charge(layer.pixels().byte_size() + shape.fill_raster.byte_size() +
                 shape.stroke_raster.byte_size());
      }
    }
    if (layer.vector_mask() && layer.vector_mask()->raster.empty()) {
      f.before(1);
      update_vector_mask_raster(layer, f.canvas);
      f.charge(layer.vector_mask()->raster.byte_size());
    }
  }
}

}  // namespace

void finalize_vector_layers(Document& document, ReadBudget& budget) {
  finalize(document.layers(), Finishing{Rect::from_size(document.width(), document.height()),
                                        &document.metadata().patterns, &budget});
}

void finalize_vector_layers(Document& document) {
  finalize(document.layers(), Finishing{Rect::from_size(document.width(), document.height()),
                                        &document.metadata().patterns, nullptr});
}

}  // namespace kestro::psd
