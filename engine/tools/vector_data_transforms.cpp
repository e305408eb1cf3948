// Vector shapes, vector masks and document paths under a geometry edit's affine map.
#include "tools/layer_data_transforms.h"

#include <optional>
#include <utility>

#include "model/effects_reference_point.h"
#include "model/layer_vector_mask.h"
#include "model/live_shape_params.h"
#include "model/vector_layer.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "tools/vector_fill_transforms.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

using Map = std::array<double, 6>;

// A live-shape record under a positive axis-aligned scale with translation: points map as
// (a x + e, d y + f), lengths scale by the mean of the two factors.
void scale_live_shape(LiveShapeParams& record, const Map& map) {
  const double a = map[0];
  const double d = map[3];
  const double m = (a + d) / 2.0;
  const auto point = [&](double& x, double& y) {
    x = a * x + map[4];
    y = d * y + map[5];
  };
  point(record.bounds[0], record.bounds[1]);
  point(record.bounds[2], record.bounds[3]);
  for (std::size_t i = 0; i < record.box_corners.size(); i += 2) {
    point(record.box_corners[i], record.box_corners[i + 1]);
  }
  point(record.transform[4], record.transform[5]);
  point(record.line_start[0], record.line_start[1]);
  point(record.line_end[0], record.line_end[1]);
  for (double& radius : record.corner_radii) radius *= m;
  record.line_weight *= m;
  record.arrow_width *= m;
  record.arrow_length *= m;
}

// A mapped path as a file of the document keeps it: the document then draws, and a later
// edit starts from, the same points as the document reopened from its file.
void map_path(VectorPath& path, const Map& map, const Document& document) {
  transform_vector_path(path, map);
  store_path_coordinates(path, document.width(), document.height());
}

// Maps the layer's vector mask (when it has one), re-rasterises it and marks the vector
// blocks for re-authoring.
void transform_vector_mask(const Document& document, Layer& layer, const Map& map, Rect window) {
  if (!layer.vector_mask()) return;
  LayerVectorMask mask = *layer.vector_mask();
  map_path(mask.path, map, document);
  layer.set_vector_mask(std::move(mask));
  update_vector_mask_raster(layer, window);
  mark_layer_vector_block_dirty(layer);
}

void transform_tree(Document& document, std::vector<Layer>& layers, const Map& map, Rect window,
                    double stroke_scale) {
  for (Layer& layer : layers) {
    if (layer.kind() == LayerKind::group) {
      transform_tree(document, layer.children(), map, window, stroke_scale);
      // A group's own vector mask clips its children in document space, so it moves with them.
      transform_vector_mask(document, layer, map, window);
    } else {
      transform_layer_vector_data(document, layer, map, window, stroke_scale);
    }
  }
}

}  // namespace

void transform_layer_vector_data(Document& document, Layer& layer, const Map& map, Rect window,
                                 double stroke_scale) {
  if (layer.vector_shape()) {
    VectorShapeContent shape = *layer.vector_shape();
    const std::optional<std::array<double, 4>> before = shape.path.bounds();
    map_path(shape.path, map, document);
    render_detail::transform_vector_paint_placement(shape, map, before, shape.path.bounds(), window,
                                                    layer_effects_reference_point(layer));
    transform_vector_part_appearance(shape, map, stroke_scale);
    if (map[1] == 0.0 && map[2] == 0.0 && map[0] > 0.0 && map[3] > 0.0) {
      for (LiveShapeParams& record : shape.origination) scale_live_shape(record, map);
    } else {
      // A flip, a turn or a rotated crop: the records can no longer describe the shape.
      shape.origination.clear();
    }
    if (stroke_scale > 0.0 && stroke_scale != 1.0) shape.stroke.width *= stroke_scale;
    layer.set_vector_shape(std::move(shape));
    layer.metadata()["kestro.vector.raster_status"] = "kestro_raster";
    update_vector_shape_raster(layer, window, &document.metadata().patterns);
    if (!layer.vector_mask()) {
      mark_layer_vector_block_dirty(layer);
      return;
    }
  }
  transform_vector_mask(document, layer, map, window);
}

bool layer_pixels_drawn_again(const Layer& layer) { return layer.vector_shape() != nullptr; }

void drop_pixels_drawn_again(Layer& layer) {
  layer.set_pixels(PixelBuffer(0, 0, std::as_const(layer).pixels().format()));
  layer.set_bounds({});
}

void transform_document_vector_data(Document& document, const Map& map, Rect window,
                                    double stroke_scale) {
  transform_tree(document, document.layers(), map, window, stroke_scale);
  for (DocumentPath& path : document.paths()) {
    VectorPath moved = path.path();
    map_path(moved, map, document);
    path.set_path(std::move(moved));
  }
}

}  // namespace kestro
