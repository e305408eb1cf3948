// The pixels of a layer as the pixel commands need them.
#pragma once

#include "editor/editor_state.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"

namespace kestro {

// The refusal of pixel commands on an adjustment layer of a kind the engine keeps from the
// file without drawing it.
inline constexpr const char* kKeptAdjustmentMessage =
    "引擎暂不绘制此类调整图层，仅随文件保留，不能编辑其像素。";

// Fails unless the layer's pixels may be edited, testing in this order: its image pixels
// are locked, itself or by an enclosing group ("图层像素已锁定。"); an adjustment layer kept
// without being drawn (kKeptAdjustmentMessage); a group or an adjustment layer ("请选择像素
// 图层。"); a text, smart-object or vector-shape layer ("此操作需要像素图层；请先明确选择栅格化。");
// no pixels ("图层没有可编辑像素。").
void editable_pixels(const State& state, const Layer& layer);

// Fails with "仅支持 RGB 8 位像素。" unless the pixels are 8-bit RGB with at least three
// channels.
void require_rgb8_pixels(const PixelBuffer& pixels);

// The layer's pixels as rgba8: the buffer itself (storage shared) when it has four
// channels, else a new buffer with alpha 255. Fails with "仅支持 RGB 8 位像素。" unless the
// layer holds 8-bit RGB with at least three channels.
PixelBuffer rgba_pixels(const Layer& layer);

}  // namespace kestro
