// Rendering a thumbnail of one layer.
#include "editor/layer_thumbnail.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_protocol.h"
#include "editor/command_readers.h"
#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "editor/size_limits.h"
#include "model/effects_reference_point.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "tools/crop.h"
#include "tools/image_resize.h"
#include "tools/vector_fill_transforms.h"
#include "vector/shape_place.h"

namespace kestro {
namespace {

// A shape of the thumbnail's layers, kept aside while its pixels are cropped and resized.
struct ThumbnailShape {
  std::uint64_t id = 0;
  std::shared_ptr<const VectorShapeContent> shape;
};

// Every shape of the tree shows the pixels it stands for, as renders, hit tests and files take
// them: the engine's whole drawing where it drew them (at its place, past the area it is held
// over, when `take` allows that rectangle), the stored pixels of one it did not. The shapes are
// taken off their layers, so that the crop and the resize take those pixels as pixels instead
// of drawing the shapes anew (as they would draw another program's shape too).
void set_shapes_aside(std::vector<Layer>& layers, Rect canvas, const PatternStore* patterns,
                      const std::function<bool(Rect)>& take, std::vector<ThumbnailShape>& out) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) set_shapes_aside(layer.children(), canvas, patterns, take, out);
    if (!layer.vector_shape()) continue;
    layer = layer_with_shape_drawing_at_place(layer, canvas, patterns, take);
    out.push_back({layer.id(), layer.vector_shape()});
    layer.clear_vector_shape();
  }
}

// The shapes given back to their layers, carried by the crop and the resize's `map` (lengths
// scaled by `scale`) onto the thumbnail's canvas `window` as the layers' pixels were, but not
// drawn: the compositor finds in them what it takes of a shape beside its pixels (the stroke it
// draws above fill effects and clipped layers, the outline of its effects), as it does in a
// render of the document.
void give_shapes_back(Document& document, const std::vector<ThumbnailShape>& shapes, const std::array<double, 6>& map,
                      double scale, Rect window) {
  for (const ThumbnailShape& kept : shapes) {
    Layer* layer = document.find_layer(kept.id);
    if (layer == nullptr) continue;
    VectorShapeContent shape = *kept.shape;
    const std::optional<std::array<double, 4>> before = shape.path.bounds();
    // As a file of the thumbnail's canvas holds the points, as the crop and the resize leave
    // them.
    transform_vector_path(shape.path, map);
    store_path_coordinates(shape.path, window.width, window.height);
    render_detail::transform_vector_paint_placement(shape, map, before, shape.path.bounds(), window,
                                                    layer_effects_reference_point(*layer));
    transform_vector_part_appearance(shape, map, scale);
    shape.stroke.width *= scale;
    shape.origination.clear();
    shape.raster_area = Rect{};
    shape.raster_beyond = {0, 0, 0, 0};
    shape.raster_place = Rect{};
    shape.drawn_pixels = 0;
    layer->set_vector_shape(std::move(shape));
    layer->metadata_without_content_bump()["kestro.vector.raster_status"] = "psd_raster_preview";
  }
}

}  // namespace

std::uint8_t* render_layer_thumbnail(Editor* editor, const char* layer_id, int max_side,
                                     int* out_width, int* out_height, std::size_t* out_len) {
  if (out_len == nullptr || out_height == nullptr || out_width == nullptr || layer_id == nullptr ||
      max_side < 1 || max_side > kMaxThumbnailSide) {
    fail("缩略图参数无效。");
  }
  if (editor == nullptr) fail("编辑文档已关闭。");
  State copy;
  {
    const std::lock_guard lock(editor->mutex);
    copy = editor->current;
  }
  const std::uint64_t id = id_value(json(std::string(layer_id)));
  Document& document = copy.document;
  const Layer* found = document.find_layer(id);
  if (found == nullptr) fail("图层不存在。");
  if (found->kind() == LayerKind::adjustment || psd::kept_adjustment_kind(*found)) {
    fail("调整图层没有独立像素缩略图。");
  }
  const Rect canvas = Rect::from_size(document.width(), document.height());
  // A shape the engine drew shows all of its drawing where its outline puts it, also past the
  // area its drawing is held over (parked off the canvas), unless that is larger than a layer may
  // be.
  const auto fits = [](Rect rect) { return within_dimensions(rect.width, rect.height); };
  std::vector<Layer> tree{*found};
  std::vector<ThumbnailShape> shapes;
  set_shapes_aside(tree, canvas, &document.metadata().patterns, fits, shapes);
  Layer thumb = std::move(tree.front());
  const Rect bounds = thumb.bounds();
  const bool crop = found->kind() != LayerKind::group && !bounds.empty();

  thumb.set_visible(true);
  thumb.set_clipped(false);
  thumb.set_blend_mode(BlendMode::normal);
  document.layers().clear();
  document.add_layer(std::move(thumb));
  document.metadata().saved_composite.reset();
  std::array<double, 6> map{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
  double scale = 1.0;
  if (crop) {
    dimensions(bounds.width, bounds.height);
    if (!crop_document(document, bounds, EditColor{0, 0, 0, 0})) fail("图层缩略图裁剪失败。");
    map[4] = -double(bounds.x);
    map[5] = -double(bounds.y);
  }
  const int longest = std::max(document.width(), document.height());
  if (max_side < longest) {
    // Composited at thumbnail size: the resize shrinks every layer, mask and vector first.
    const double s = double(max_side) / longest;
    const int width = document.width();
    const int height = document.height();
    resize_image_and_layers(document, std::max(1, int(std::lround(width * s))),
                            std::max(1, int(std::lround(height * s))));
    const double sx = double(document.width()) / width;
    const double sy = double(document.height()) / height;
    map = {sx, 0.0, 0.0, sy, map[4] * sx, map[5] * sy};
    scale = (sx + sy) * 0.5;
  }
  give_shapes_back(document, shapes, map, scale, Rect::from_size(document.width(), document.height()));
  touch_tree(document.layers());
  return render_document(document, max_side, out_width, out_height, out_len);
}

}  // namespace kestro
