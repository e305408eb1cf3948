// Layer pixels as rgba8.
#include "editor/pixel_access.h"

#include "color/adjustment_layer_metadata.h"
#include "editor/editor_failure.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/smart_object_layer.h"
#include "psd/adjustments/kept_adjustment_layers.h"

namespace kestro {

void editable_pixels(const State& state, const Layer& layer) {
  if (layer_effectively_locks_image_pixels(state.document.layers(), layer.id())) {
    fail("图层像素已锁定。");
  }
  // Tested before the general adjustment check, so that a kept adjustment layer gets the message
  // that explains its case.
  if (psd::kept_adjustment_kind(layer)) fail(kKeptAdjustmentMessage);
  if (layer.kind() == LayerKind::group || layer_is_adjustment(layer)) fail("请选择像素图层。");
  if (layer_is_text(layer) || layer_is_smart_object(layer) || layer.vector_shape()) {
    fail("此操作需要像素图层；请先明确选择栅格化。");
  }
  if (layer.pixels().empty()) fail("图层没有可编辑像素。");
}

void require_rgb8_pixels(const PixelBuffer& pixels) {
  const PixelFormat format = pixels.format();
  // Fewer than three channels cannot be read as RGB, whatever the colour model says.
  if (format.model != ColorModel::rgb || format.depth != BitDepth::u8 || format.channels < 3) {
    fail("仅支持 RGB 8 位像素。");
  }
}

PixelBuffer rgba_pixels(const Layer& layer) {
  const PixelBuffer& pixels = layer.pixels();
  require_rgb8_pixels(pixels);
  const PixelFormat format = pixels.format();
  // The returned buffer shares the layer's storage. retouch_stroke therefore drops it before
  // writing the layer in place, since a copy still held would force the storage to be duplicated.
  if (format.channels == 4) return pixels;
  PixelBuffer out(pixels.width(), pixels.height(), PixelFormat::rgba8());
  const std::size_t channels = format.channels;
  std::uint8_t* to = out.data().data();
  // With zero bytes the loop never asks for a row, whatever the height says.
  for (int y = 0; y < pixels.height() && pixels.byte_size() != 0; ++y) {
    const std::uint8_t* from = pixels.row(y).data();
    // Channels past the third are skipped: with five, pixel 2 is read from byte 10 of its row and
    // written at byte 8. The target pointer runs on across rows without a reset.
    for (int x = 0; x < pixels.width(); ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return out;
}

}  // namespace kestro
