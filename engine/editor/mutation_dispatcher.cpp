// Choosing the op of an editing command from the op table: the empty-selection gate, the
// ops without a target layer, the target layer with its lock gate, then the op's handler.
#include "editor/mutation_dispatcher.h"

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/editor_ops.h"
#include "model/layer_locks.h"
#include "psd/text/text_place.h"
#include "psd/text/text_stand_in.h"

namespace kestro {

namespace {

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
  entry->on_layer(state, layer, command);
  psd::hold_texts_within_range(state.document.layers());
}

}  // namespace

void dispatch_mutation(State& state, const json& command, const std::string& op,
                       std::uint64_t* brush_budget) {
  const std::map<std::uint64_t, std::uint64_t> stand_ins = psd::text_stand_in_revisions(state.document.layers());
  apply_op(state, command, op, brush_budget);
  // A text shown with a stand-in that the op turned, scaled or carried off the canvas shows what
  // the file the document saves opens with.
  if (!stand_ins.empty()) {
    psd::settle_text_stand_ins(state.document.layers(), stand_ins,
                               Rect::from_size(state.document.width(), state.document.height()));
    // One dropped for an empty raster is a text without pixels, held within the range too.
    psd::hold_texts_within_range(state.document.layers());
  }
}

}  // namespace kestro
