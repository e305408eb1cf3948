// Rendering a thumbnail of one layer.
#include "editor/layer_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_protocol.h"
#include "editor/command_readers.h"
#include "editor/display_rendering.h"
#include "editor/editor_failure.h"
#include "editor/size_limits.h"
#include "model/shape_drawing.h"
#include "model/vector_layer.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "tools/crop.h"
#include "tools/image_resize.h"
#include "vector/shape_place.h"

namespace kestro {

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
  // A shape whose drawing shows beyond its pixels shows all of it. A shape whose pixels another
  // program drew shows them, as renders and files do: the crop and the resize below take them
  // as pixels instead of drawing the shape anew.
  const Rect canvas = Rect::from_size(document.width(), document.height());
  // A shape the engine drew shows all of it where its outline puts it, also past the area its
  // drawing is held over (parked off the canvas), unless that is larger than a layer may be.
  Layer thumb = layer_with_shape_drawing_at_place(*found, canvas, &document.metadata().patterns,
                                                  [](Rect rect) { return within_dimensions(rect.width, rect.height); });
  if (thumb.vector_shape() && !layer_pixels_drawn_from_shape(thumb)) thumb.clear_vector_shape();
  const Rect bounds = thumb.bounds();
  const bool crop = found->kind() != LayerKind::group && !bounds.empty();

  thumb.set_visible(true);
  thumb.set_clipped(false);
  thumb.set_blend_mode(BlendMode::normal);
  document.layers().clear();
  document.add_layer(std::move(thumb));
  document.metadata().saved_composite.reset();
  if (crop) {
    dimensions(bounds.width, bounds.height);
    if (!crop_document(document, bounds, EditColor{0, 0, 0, 0})) fail("图层缩略图裁剪失败。");
  }
  const int longest = std::max(document.width(), document.height());
  if (max_side < longest) {
    // Composited at thumbnail size: the resize shrinks every layer, mask and vector first.
    const double s = double(max_side) / longest;
    resize_image_and_layers(document, std::max(1, int(std::lround(document.width() * s))),
                            std::max(1, int(std::lround(document.height() * s))));
  }
  touch_tree(document.layers());
  return render_document(document, max_side, out_width, out_height, out_len);
}

}  // namespace kestro
