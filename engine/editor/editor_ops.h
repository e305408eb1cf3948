// The table of every op the editor knows: who carries it out, its handler, whether it acts
// on a target layer, its lock gate, whether it may be previewed, whether the snapshot
// advertises it, for brush ops the measure of their work, and for ops whose sizes tell where
// the pixel layers go, how a batch follows them. The mutation dispatcher, the protocol's
// dispatch, the batch and preview gates, the batch's forecast and the snapshot's
// "capabilities" all read this one table.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "editor/command_json.h"
#include "editor/editor.h"
#include "editor/editor_state.h"
#include "editor/layer_size_trace.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Who carries an op out.
enum class OpRoute : unsigned char {
  // begin_edit, commit_edit, cancel_edit: run by the dispatch function even while an
  // interactive edit is open.
  interactive_edit,
  // Run by the dispatch function on the editor itself (history, saved status, selecting a
  // layer, batches); refused while an interactive edit is open.
  protocol,
  // Run by dispatch_mutation on a copy of the state; may be batched.
  editing,
  // Arrive with an image through dazo_editor_put_pixels.
  pixels,
  // Features the host reaches through C functions of their own (opening, writing and
  // rendering documents) or through another op (mask painting is a "stroke").
  host,
};

// The lock test the dispatcher makes on the target layer before the handler runs. The
// handlers test the single lock bits that concern them (image pixels, position) themselves.
enum class LockGate : unsigned char {
  none,
  // "图层已锁定。" when the layer's and its groups' locks together hold all three bits.
  fully_locked,
};

// An editing op without a target layer, or one that finds its own (the magic wand).
using StateHandler = void (*)(State& state, const json& command);
// An editing op on the target layer the dispatcher resolved and passed through its gate.
using LayerHandler = void (*)(State& state, Layer& layer, const json& command);
// An op of the dispatch function, on the editor itself (its lock is held).
using EditorHandler = void (*)(Editor& editor, const json& command);
// A pixel hand-over op, on a copy of the state, with the host's image.
using PixelHandler = void (*)(State& state, const json& command, const PixelBuffer& image);
// The work of an editing op on its target layer, measured from its command before it runs.
using WorkMeasure = std::uint64_t (*)(const State& state, const Layer& layer, const json& command);

struct EditorOp {
  std::string_view name;
  OpRoute route = OpRoute::editing;
  // At most one handler is set, the one of the route: on_state or on_layer for editing
  // ops, on_editor for the dispatch function's ops, on_pixels for pixel hand-over ops. An
  // editing op with neither is not built yet: it answers like an unknown op (the target
  // layer is resolved and passes the lock gate, then "未实现的编辑命令：" + op), whatever
  // its row says; a pixel op without one answers "未实现的像素操作：" + op.
  StateHandler on_state = nullptr;
  LayerHandler on_layer = nullptr;
  EditorHandler on_editor = nullptr;
  PixelHandler on_pixels = nullptr;
  // The op acts on the layer named by "layerId", or else the active layer.
  bool targets_layer = false;
  LockGate lock = LockGate::none;
  // dazo_editor_preview may run it.
  bool previewable = false;
  // Refused with "选区为空，当前操作不会产生效果。" while the selection is active and empty.
  bool refused_on_empty_selection = false;
  // Listed in the snapshot's "capabilities".
  bool advertised = true;
  // Brush ops: the pixels their dabs visit (brush_work.h). The dispatcher refuses a command
  // past kMaxBrushWork, or past what a batch has left of it, before its handler runs.
  WorkMeasure brush_work = nullptr;
  // Editing ops whose members tell where every pixel layer goes, at what size: how a batch
  // follows them before it runs (batch_work_estimate.h). A batch's forecast stops at an op
  // without one.
  SizeFollower follow_sizes = nullptr;

  bool built() const {
    return on_state != nullptr || on_layer != nullptr || on_editor != nullptr || on_pixels != nullptr;
  }
};

// Every op, advertised ones in the order the snapshot lists them.
std::span<const EditorOp> editor_ops();

// The row of `name`, or null for an op the editor does not know.
const EditorOp* find_editor_op(std::string_view name);

}  // namespace kestro
