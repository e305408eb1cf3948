// The canvas commands: "crop", "resize" and "rotate" act on the whole document and clear
// the selection.
#pragma once

#include <optional>

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "editor/layer_size_trace.h"

namespace kestro {

// "x", "y" (0, -60000..60000), "width", "height" (1, 1..30000): the rectangle intersected
// with the canvas becomes the canvas. Fails with "裁剪区域无效。" when nothing is left.
void crop_command(State& state, const json& command);

// "width", "height" (the canvas size, 1..30000): every layer, mask, channel and the vector
// data resampled to the new canvas. Fails with the re-open budget's message, before any
// work, when the layers alone would certainly pass the budget at the new size.
void resize_command(State& state, const json& command);

// "degrees" (90, -360..360): the document turned onto the canvas that holds it, uncovered
// pixels transparent. The predicted canvas must pass the canvas limit before anything
// turns; fails with "旋转失败。" when the rotation is refused.
void rotate_command(State& state, const json& command);

// The three commands followed through a batch's sizes (layer_size_trace.h), by the rules
// the commands and their tools follow: the crop's rectangle cut to the canvas, the resize's
// rounded rectangles, and the turn's canvas and layer rectangles, quarter and half turns
// and turns by any angle alike.
std::optional<SizeStep> crop_sizes(SizeTrace& trace, const json& command);
std::optional<SizeStep> resize_sizes(SizeTrace& trace, const json& command);
std::optional<SizeStep> rotate_sizes(SizeTrace& trace, const json& command);

}  // namespace kestro
