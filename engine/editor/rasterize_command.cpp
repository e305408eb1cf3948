// Rasterising a layer.
#include "editor/rasterize_command.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/size_limits.h"
#include "model/layer_locks.h"
#include "model/shape_drawing.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "vector/shape_place.h"

namespace kestro {
namespace {

bool is_text_key(std::string_view key) {
  return key.starts_with("kestro.text") || key.starts_with("kestro.psd.text");
}

bool is_type_block(const UnknownPsdBlock& block) {
  return block.key == "TySh" || block.key == "tySh" || block.key == "Txt2";
}

}  // namespace

void rasterize(State& state, Layer& layer) {
  Document& document = state.document;
  if (layer_effectively_locks_image_pixels(document.layers(), layer.id())) fail("图层像素已锁定。");
  if (layer.kind() == LayerKind::group || psd::adjustment_layer(layer)) {
    fail("分组或调整图层暂不支持单独栅格化。");
  }
  if (layer_is_smart_object(layer)) strip_layer_smart_object_data(document, layer);
  // A shape leaves its pixels alone, its whole drawing where that shows beyond them: its fill,
  // outline, stroke and live-shape blocks would make a reader draw the shape again over
  // whatever became of them. (Taken before anything of the layer changes, so that its drawing
  // made for a rasterize undone is found again.)
  if (shape_drawing_held_apart(layer) || vector_shape_place(layer)) {
    const std::uint64_t held = std::as_const(layer).pixels().byte_size();
    layer = layer_with_shape_drawing_at_place(layer, Rect::from_size(document.width(), document.height()),
                                              &document.metadata().patterns, [&](Rect rect) {
                                                dimensions(rect.width, rect.height);
                                                const std::uint64_t bytes = 4 * std::uint64_t(rect.width) * rect.height;
                                                document_budget(document, bytes > held ? bytes - held : 0, state.reopen_budget);
                                                return true;
                                              });
  }
  std::erase_if(layer.metadata(), [](const auto& entry) { return is_text_key(entry.first); });
  std::erase_if(layer.unknown_psd_blocks(), is_type_block);
  if (layer_holds_vector_shape(layer)) strip_layer_vector_shape(layer);
  if (layer.kind() == LayerKind::pixel) return;

  Layer pixels(layer.id(), layer.name(), rgba_pixels(layer));
  pixels.set_bounds(layer.bounds());
  pixels.set_opacity(layer.opacity());
  pixels.set_visible(layer.visible());
  pixels.set_blend_mode(layer.blend_mode());
  pixels.set_clipped(layer.clipped());
  pixels.layer_style() = layer.layer_style();
  if (layer.mask()) pixels.set_mask(*layer.mask());
  layer = std::move(pixels);
}

void rasterize_layer_command(State& state, Layer& layer, const json&) { rasterize(state, layer); }

}  // namespace kestro
