// Resampling one layer, and re-rendering a smart object from its source at a new size.
#include "editor/layer_scaling.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <nlohmann/json.hpp>

#include "color/adjustment_layer_metadata.h"
#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/size_limits.h"
#include "editor/smart_object_predicates.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "psd/document/document_io.h"
#include "tools/resample.h"

namespace kestro {
namespace {

constexpr std::size_t kMinSourceBytes = 26;
constexpr std::size_t kMaxSourceBytes = 536'870'912;

std::uint32_t big_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = value << 8 | bytes[at + std::size_t(i)];
  return value;
}

// The source's header names an 8-bit RGB image within the canvas limits: checked before
// the source is decoded.
void check_source_header(const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t height = big_endian(bytes, 14, 4);
  const std::uint32_t width = big_endian(bytes, 18, 4);
  if (big_endian(bytes, 22, 2) != 8 || big_endian(bytes, 24, 2) != 3 || height > kMaxSide ||
      width > kMaxSide) {
    fail("智能对象源内容不是受支持的 RGB 8 位图片。");
  }
  // Both sides are at most 30000 here: what is left is a side of 0 or too many pixels.
  dimensions(int(width), int(height));
}

// The source's one layer shows the image unaltered.
bool plain_image(const Layer& layer, const Document& source) {
  return layer.kind() == LayerKind::pixel && !layer_is_smart_object(layer) &&
         !layer_is_text(layer) && !layer_is_adjustment(layer) && !layer.vector_shape() &&
         !layer.mask() && !layer.vector_mask() && layer.layer_style().empty() &&
         layer.bounds() == Rect{0, 0, source.width(), source.height()} && layer.opacity() == 1.0f &&
         layer.fill_opacity() == 1.0f && layer.visible() && !layer.clipped() &&
         layer.blend_mode() == BlendMode::normal;
}

void rescale_smart_object(State& state, Layer& layer, int width, int height) {
  Document& document = state.document;
  if (!resizable_smart_object(document, layer)) {
    fail("此智能对象暂不支持无损缩放；置入普通图片或替换内容后可调整尺寸。");
  }
  if (layer_effectively_locks_image_pixels(document.layers(), layer.id())) fail("图层像素已锁定。");
  const SmartObjectSource* source =
      document.metadata().smart_objects.find(smart_object_source_uuid(layer));
  const std::vector<std::uint8_t>& bytes = *source->data;
  if (bytes.size() < kMinSourceBytes || bytes.size() > kMaxSourceBytes) {
    fail("智能对象源内容为空或超过读取限制。");
  }
  check_source_header(bytes);
  // The source's layers, not its merged composite: the composite of an image with any
  // transparency is a masked "Background" whose colour under the transparency is lost, so
  // only the layer itself shows whether the source is the plain image and gives its pixels.
  psd::ReadOptions options;
  options.memory_budget = state.reopen_budget;
  const Document image = psd::DocumentIo::read(std::span(bytes), options);
  document_budget(image, 0, state.reopen_budget);
  if (image.layers().size() != 1) fail("当前缩放只支持图片来源的智能对象。");
  const Layer& only = image.layers().front();
  if (!plain_image(only, image)) fail("当前缩放只支持未经其他处理的图片来源智能对象。");
  SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);

  const Rect old = layer.bounds();
  layer.set_pixels(scale_pixels_prefiltered(rgba_pixels(only), width, height));
  const Rect bounds{old.x, old.y, width, height};
  layer.set_bounds(bounds);
  const double left = bounds.x;
  const double top = bounds.y;
  const double right = left + width;
  const double bottom = top + height;
  placement.transform = {left, top, right, top, right, bottom, left, bottom};
  store_smart_object_placement(layer, placement);
  layer.metadata()["kestro.smart_object.raster_status"] = "kestro_raster";
  mark_layer_smart_object_block_dirty(layer);
}

}  // namespace

void scale_layer_pixels(State& state, Layer& layer, int width, int height) {
  const Rect old = layer.bounds();
  if (width == old.width && height == old.height) return;
  if (layer_is_smart_object(layer)) {
    rescale_smart_object(state, layer, width, height);
    return;
  }
  editable_pixels(state, layer);
  if (layer.mask() || layer.vector_mask()) fail("带蒙版图层暂不支持独立缩放。");
  layer.set_pixels(scale_pixels_prefiltered(std::as_const(layer).pixels(), width, height));
  layer.set_bounds({old.x, old.y, width, height});
}

void scale_layer_command(State& state, Layer& layer, const json& command) {
  const Rect bounds = layer.bounds();
  const int width = int(std::lround(number(command, "width", bounds.width, 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", bounds.height, 1, kMaxSide)));
  dimensions(width, height);
  scale_layer_pixels(state, layer, width, height);
}

}  // namespace kestro
