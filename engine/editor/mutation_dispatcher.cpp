// Choosing the op of an editing command from the op table: the empty-selection gate, the
// ops without a target layer, the target layer with its lock gate, then the op's handler.
#include "editor/mutation_dispatcher.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/editor_ops.h"
#include "editor/unchecked_shapes.h"
#include "model/layer_locks.h"
#include "model/shape_drawing.h"
#include "psd/text/text_place.h"

namespace kestro {

namespace {

// Ops that read no layer's pixels as its look (a move draws a moved shape again itself).
constexpr std::array<std::string_view, 21> kLeaveShapeDrawings = {
    "select_layer", "add_layer",     "add_group",        "delete_layer",  "duplicate_layer",
    "rename_layer", "set_visible",   "set_opacity",      "set_blend_mode", "set_clipping",
    "set_locked",   "move_layer",    "reorder_layer",    "move_to_group", "set_selection",
    "set_ellipse_selection", "set_lasso_selection", "clear_selection", "select_all",
    "invert_selection", "add_adjustment"};

bool leaves_shape_drawings(std::string_view op) {
  return std::find(kLeaveShapeDrawings.begin(), kLeaveShapeDrawings.end(), op) != kLeaveShapeDrawings.end();
}

void apply_op(State& state, const json& command, const std::string& op,
              std::uint64_t* brush_budget) {
  const EditorOp* entry = find_editor_op(op);
  // Sent without its image: the host has the right command and the wrong function.
  if (entry != nullptr && entry->route == OpRoute::pixels) {
    fail("此命令需要随图像通过 dazo_editor_put_pixels 发送：" + op);
  }
  if (entry != nullptr && entry->route != OpRoute::editing) entry = nullptr;

  const Selection& selection = state.selection;
  if (entry != nullptr && entry->refused_on_empty_selection && selection.active &&
      selection.bounds.empty()) {
    fail("选区为空，当前操作不会产生效果。");
  }
  if (entry != nullptr && entry->on_state != nullptr) {
    make_shape_drawings_whole_for(state, op);
    entry->on_state(state, command);
    // A text that shows nothing stands within the range commands name places in, as a file
    // the document saves opens with it: one that the op carried past it (a crop, turn or
    // resize of the canvas, a move of its group) stays at the nearest place within it,
    // which shows the same.
    psd::hold_texts_within_range(state.document.layers());
    return;
  }

  // Ops on a target layer, and every op without a handler: unknown and unbuilt ops report
  // a missing or locked target before they report themselves.
  Layer& layer = layer_for(state, command);
  const bool gated = entry == nullptr || entry->on_layer == nullptr ||
                     entry->lock == LockGate::fully_locked;
  if (gated && layer_is_effectively_locked(state.document.layers(), layer.id())) {
    fail("图层已锁定。");
  }
  if (entry == nullptr || entry->on_layer == nullptr) fail("未实现的编辑命令：" + op);
  if (entry->brush_work != nullptr) {
    std::uint64_t single = kMaxBrushWork;
    std::uint64_t& left = brush_budget != nullptr ? *brush_budget : single;
    const std::uint64_t work = entry->brush_work(state, layer, command);
    if (work > left) fail(kBrushWorkMessage);
    left -= work;
  }
  // An op on one layer reads that layer (and what it holds); merging reads the layer below
  // too, and a brush may sample any layer.
  if (op == "merge_down" || entry->brush_work != nullptr) {
    make_shape_drawings_whole_for(state, op);
  } else if (!leaves_shape_drawings(op)) {
    if (shape_drawing_held_apart(layer)) layer = layer_with_whole_shape_drawing(layer);
    if (any_shape_drawing_held_apart(std::as_const(layer).children())) make_shape_drawings_whole(layer.children());
  }
  entry->on_layer(state, layer, command);
  psd::hold_texts_within_range(state.document.layers());
}

}  // namespace

// A shape whose drawing is held apart from its pixels takes its whole drawing before an op that
// may read it, so that every op sees the layer as it looks.
void make_shape_drawings_whole_for(State& state, std::string_view op) {
  if (leaves_shape_drawings(op)) return;
  if (any_shape_drawing_held_apart(state.document.layers())) make_shape_drawings_whole(state.document.layers());
}

void dispatch_mutation(State& state, const json& command, const std::string& op,
                       std::uint64_t* brush_budget, SettledShapes* settled) {
  SettledShapes own;
  // An op that runs again after checking shapes starts from the budget it first had.
  const std::uint64_t budget_before = brush_budget != nullptr ? *brush_budget : 0;
  run_checking_shapes(
      state,
      [&](State& s) {
        if (brush_budget != nullptr) *brush_budget = budget_before;
        apply_op(s, command, op, brush_budget);
      },
      settled != nullptr ? *settled : own);
}

}  // namespace kestro
