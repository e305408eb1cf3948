// Moving a layer with its subtree and its position-bearing metadata.
#include "editor/layer_translation.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "editor/editor_failure.h"
#include "model/effects_reference_point.h"
#include "model/layer_locks.h"
#include "model/layer_vector_mask.h"
#include "model/moved_layer_metadata.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "tools/vector_fill_transforms.h"
#include "vector/path_raster_moves.h"
#include "vector/shape_raster.h"
#include "vector/shape_raster_moves.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

constexpr const char* kBeyondFileReach = "移动距离过远：矢量路径将超出文件可保存的范围。";

std::int32_t moved(std::int32_t position, int delta, const char* key) {
  // Repeated moves of nested groups can carry a descendant far away; refuse rather than wrap.
  const std::int64_t result = std::int64_t{position} + delta;
  if (result < std::numeric_limits<std::int32_t>::min() ||
      result > std::numeric_limits<std::int32_t>::max()) {
    fail(std::string("参数超出范围：") + key);
  }
  return std::int32_t(result);
}

bool has_pattern_paint(const VectorShapeContent& shape) {
  const auto pattern = [](const VectorFill& fill) { return fill.kind == VectorFillKind::pattern; };
  if (pattern(shape.fill) || pattern(shape.stroke.content)) return true;
  for (const VectorShapePart& part : shape.parts) {
    if (pattern(part.fill) || pattern(part.stroke.content)) return true;
  }
  return false;
}

// A shape's patterns go with it, as its moved pixels show them (a gradient is laid out in
// the shape's box or on the canvas, which the move leaves as they are).
void move_shape_patterns(Layer& layer, int dx, int dy, Rect canvas) {
  if (!layer.vector_shape() || !vector_lock_reason(layer).empty() ||
      !has_pattern_paint(*layer.vector_shape())) {
    return;
  }
  VectorShapeContent shape = *layer.vector_shape();
  const std::optional<std::array<double, 4>> before = shape.path.bounds();
  std::optional<std::array<double, 4>> after = before;
  if (after) *after = {(*after)[0] + dx, (*after)[1] + dy, (*after)[2] + dx, (*after)[3] + dy};
  render_detail::transform_vector_paint_placement(shape, {1.0, 0.0, 0.0, 1.0, double(dx), double(dy)},
                                                  before, after, canvas,
                                                  layer_effects_reference_point(layer));
  layer.set_vector_shape_translated(std::move(shape));
}

// A shape the engine drew moves with its drawing (move_vector_shape_raster): its pixels go
// along where that gives what a drawing of the moved shape gives, and what comes into view is
// drawn. Pixels a file stored for a shape move as they are, as a reader of the saved file shows
// them; but an inverted shape (its fill covers the canvas around it) or a pattern that fills
// everything is drawn again where it now stands, as a reader of the saved file draws it.
void redraw_moved_shape(const Document& document, Layer& layer,
                        const std::shared_ptr<const VectorShapeContent>& before, int dx, int dy) {
  if ((dx == 0 && dy == 0) || !layer.vector_shape() || !vector_lock_reason(layer).empty()) return;
  const Rect canvas = Rect::from_size(document.width(), document.height());
  const PatternStore* patterns = &document.metadata().patterns;
  if (layer_pixels_drawn_from_shape(layer) && before) {
    move_vector_shape_raster(layer, *before, dx, dy, canvas, patterns);
    return;
  }
  if (layer_pixels_drawn_from_shape(layer) || layer.vector_shape()->invert ||
      (shape_fill_shows_everywhere(layer) && layer.vector_shape()->fill.kind == VectorFillKind::pattern)) {
    update_vector_shape_raster(layer, canvas, patterns);
  }
}

// A moved vector mask stands on the points a file of the document holds. Where the file's
// step took a point off the drawing grid's whole-pixel move, it goes back onto it if the file
// holds a point there; when the drawing then moved exactly, the raster moves along (sharing
// its pixels, drawing what comes into view), and otherwise it is drawn again from the points,
// as a reader of the saved file draws it, at the cost of what the path covers.
void settle_moved_vector_mask(const Document& document, Layer& layer,
                              const std::shared_ptr<const LayerVectorMask>& before, int dx,
                              int dy) {
  if ((dx == 0 && dy == 0) || !before || before->not_linked || !layer.vector_mask()) return;
  const Rect canvas = Rect::from_size(document.width(), document.height());
  LayerVectorMask moved = *layer.vector_mask();
  keep_moved_path_on_drawing_grid(before->path, moved.path, dx, dy, document.width(),
                                  document.height());
  if (!(moved.path == layer.vector_mask()->path)) layer.set_vector_mask_translated(std::move(moved));
  if (!move_vector_mask_raster(layer, *before, dx, dy, canvas)) update_vector_mask_raster(layer, canvas);
}

}  // namespace

void translate_layer(State& state, Layer& layer, int dx, int dy) {
  Document& document = state.document;
  if (layer_effectively_locks_position(document.layers(), layer.id())) fail("图层位置已锁定。");
  // An adjustment layer has no pixels of its own and adjusts all of the canvas, which is what
  // a file keeps of it (its record's rectangle is not read back): moving it moves only what is
  // tied to a position, its mask.
  const bool placeless = layer.kind() == LayerKind::adjustment ||
                         shape_fill_without_place(layer, Rect::from_size(document.width(), document.height()));
  const std::shared_ptr<const VectorShapeContent> shape_before = layer.vector_shape();
  if (!placeless) {
    const Rect bounds = layer.bounds();
    layer.set_bounds(
        {moved(bounds.x, dx, "x"), moved(bounds.y, dy, "y"), bounds.width, bounds.height});
  }
  if (!moved_vector_data_within_file_reach(layer, dx, dy, document.width(), document.height())) {
    fail(kBeyondFileReach);
  }
  if (!placeless) move_shape_patterns(layer, dx, dy, Rect::from_size(document.width(), document.height()));
  const std::shared_ptr<const LayerVectorMask> mask_before = layer.vector_mask();
  translate_moved_layer_metadata(layer, dx, dy, document.width(), document.height());
  if (!placeless) redraw_moved_shape(document, layer, shape_before, dx, dy);
  settle_moved_vector_mask(document, layer, mask_before, dx, dy);
  if (std::as_const(layer).children().empty()) return;
  for (Layer& child : layer.children()) translate_layer(state, child, dx, dy);
}

}  // namespace kestro
