// Interactive edits: opening, live steps from the pristine target, committing and cancelling.
#include "editor/pending_edits.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/command_protocol.h"
#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/mutation_dispatcher.h"
#include "editor/size_limits.h"
#include "editor/smart_object_predicates.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/smart_object_layer.h"
#include "psd/adjustments/kept_adjustment_layers.h"

namespace kestro {
namespace {

// A transform or placement stays open beside the current state until it is committed or cancelled.
// begin_edit keeps the whole starting state and, for a transform, an untouched copy of the layer.
// Each live step turns its request into a complete target rectangle, stops if the layer already
// has it, and otherwise applies it to that untouched copy. Committing folds the steps into one
// undo entry and cancelling brings the starting state back; both require the token begin_edit
// assigned.
constexpr const char* kNotMovable =
    "当前图层不支持移动与缩放，请选择无蒙版像素图层或可缩放的图片来源智能对象。";

// A plain pixel layer, or a smart object that can be rescaled from its source.
bool movable_layer(const Document& document, const Layer& layer) {
  // Smart objects are kept out of the plain case so that they can qualify only through
  // resizable_smart_object.
  const bool smart_object = layer_is_smart_object(layer);
  const bool plain = layer.kind() != LayerKind::group && !layer_is_text(layer) && !smart_object &&
                     !psd::adjustment_layer(layer) && !layer.vector_shape();
  return plain || (smart_object && resizable_smart_object(document, layer));
}

void begin_transform(const State& current, const json& command, PendingEdit& edit) {
  const std::uint64_t id = selected_id(current, command);
  const Document& document = current.document;
  // The target must be active from the start, since pending_transform_command refuses every step
  // once another layer is.
  if (document.active_layer_id() != id) fail("请先选中需要变换的图层。");
  const Layer* layer = document.find_layer(id);
  if (layer == nullptr) fail("图层不存在。");
  if (layer_is_effectively_locked(document.layers(), id) ||
      layer_effectively_locks_image_pixels(document.layers(), id)) {
    fail("图层或所属组已锁定。");
  }
  if (layer->mask() || layer->vector_mask()) fail(kNotMovable);
  if (!movable_layer(document, *layer)) fail(kNotMovable);
  dimensions(layer->bounds().width, layer->bounds().height);
  if (layer->pixels().empty()) fail("图层没有可编辑像素。");
  edit.target = id;
  // The copy is const and shared: live steps read it repeatedly and never alter it.
  edit.pristine = std::make_shared<const Layer>(*layer);
}

}  // namespace

void begin_edit(Editor& editor, const json& command) {
  if (editor.pending) fail("请先确认或取消当前编辑。");
  const std::string kind = required_text(command, "kind");
  if (kind != "transform" && kind != "placement") fail("待确认编辑类型无效。");
  const Document& document = editor.current.document;
  dimensions(document.width(), document.height());
  document_budget(document, 0, editor.current.reopen_budget);
  // A token of 2^63 or more reads as negative when signed, and require_pending would refuse it, so
  // no edit could be closed with it.
  if (std::int64_t(editor.next_token) < 0) fail("编辑事务编号已耗尽，请重新打开文档。");

  // The edit is filled in locally and stored last. If begin_transform fails, no edit is left open
  // and no token is used up.
  PendingEdit edit;
  edit.base_saved_revision = editor.saved_revision;
  edit.token = editor.next_token;
  edit.kind = kind;
  if (kind == "transform") {
    begin_transform(editor.current, command, edit);
  } else if (has_member(command, "layerId")) {
    fail("置入事务不能指定已有目标图层。");
  }
  edit.base = editor.current;
  editor.pending = std::move(edit);
  ++editor.next_token;
}

PendingEdit& require_pending(Editor& editor, const json& command) {
  if (!editor.pending) fail("当前没有待确认编辑。");
  const auto token = command.find("token");
  if (token == command.end()) fail("编辑事务编号缺失。");
  std::uint64_t value = 0;
  // A parsed non-negative integer is held as unsigned, while one built in code from a signed value
  // is held as signed, so both forms are read. A token written as 7.0 is a floating-point number
  // and is refused.
  if (token->is_number_unsigned()) {
    value = token->get<std::uint64_t>();
  } else if (token->is_number_integer() && token->get<std::int64_t>() > 0) {
    value = std::uint64_t(token->get<std::int64_t>());
  } else {
    fail("编辑事务编号无效。");
  }
  // A token from an edit that has since been closed no longer matches, so a late request cannot
  // act on the edit that followed it.
  if (std::int64_t(value) <= 0 || value != editor.pending->token) {
    fail("待确认编辑已变化，请重新操作。");
  }
  return *editor.pending;
}

void commit_edit(Editor& editor, const json& command) {
  PendingEdit& edit = require_pending(editor, command);
  // Without a change there is nothing to undo: the starting state returns, and this path adds no
  // history entry and leaves the redo list alone.
  if (!edit.changed) {
    editor.current = std::move(edit.base);
    editor.saved_revision = edit.base_saved_revision;
    editor.pending.reset();
    return;
  }
  // The limits are checked on a copy before anything is moved, so a refused commit leaves the edit
  // open and the history intact.
  State next = editor.current;
  // The live steps were held to the state each began from; the edit as a whole is held to
  // the state it began from.
  result_limits(edit.base.document, next.document, next.reopen_budget);
  next.revision = editor.next_revision;
  // The state from before the first step becomes the undo entry, so one undo takes back all the
  // steps together.
  editor.undo.push_back(std::move(edit.base));
  editor.current = std::move(next);
  ++editor.next_revision;
  // edit refers into editor.pending, so this has to be read before the reset below destroys it.
  editor.saved_revision = edit.base_saved_revision;
  editor.redo.clear();
  editor.pending.reset();
  trim_history_or_clear(editor);
}

void cancel_edit(Editor& editor, const json& command) {
  PendingEdit& edit = require_pending(editor, command);
  editor.current = std::move(edit.base);
  editor.saved_revision = edit.base_saved_revision;
  editor.pending.reset();
}

// An edit must be open when this is called. The step is worked out on a copy of the current state,
// so if it fails the result of the previous step stays in place.
void live_step(Editor& editor, const json& command, const std::string& op) {
  const PendingEdit& edit = *editor.pending;
  const json normalised = pending_transform_command(editor.current, edit, command, op);
  if (!pending_bounds_changed(editor.current, normalised)) return;
  State next = editor.current;
  apply_pending_transform(next, edit, normalised);
  finish_transaction(editor, std::move(next));
}

// Rewrites either op as a transform_layer with all members present, filling gaps from the layer's
// current bounds. For a layer at (10, 20) sized 100 by 50, a move_layer with only x = 30 becomes x
// 30, y 20, width 100, height 50.
json pending_transform_command(const State& current, const PendingEdit& pending,
                               const json& command, const std::string& op) {
  if (op != "move_layer" && op != "transform_layer") fail("请先确认或取消当前编辑。");
  // A placement opens without a target, so it cannot be adjusted until it has one.
  if (!pending.target || !pending.pristine) fail("请先置入图片后再调整位置与尺寸。");
  const std::uint64_t target = *pending.target;
  if (selected_id(current, command) != target || current.document.active_layer_id() != target) {
    fail("待确认编辑只能调整当前目标图层。");
  }
  const Layer* layer = current.document.find_layer(target);
  if (layer == nullptr) fail("待确认编辑的目标图层不存在。");
  const Rect b = layer->bounds();
  const long x = std::lround(number(command, "x", b.x, -kMaxCoordinate, kMaxCoordinate));
  const long y = std::lround(number(command, "y", b.y, -kMaxCoordinate, kMaxCoordinate));
  long width = b.width;
  long height = b.height;
  // Sizes are read for this op only; a move that carries width or height keeps the current size.
  if (op == "transform_layer") {
    width = std::lround(number(command, "width", b.width, 1, kMaxSide));
    height = std::lround(number(command, "height", b.height, 1, kMaxSide));
  }
  dimensions(int(width), int(height));
  return json{{"op", "transform_layer"},      {"layerId", std::to_string(target)},
              {"x", std::int64_t{x}},         {"y", std::int64_t{y}},
              {"width", std::int64_t{width}}, {"height", std::int64_t{height}}};
}

// Compares with the layer as it stands now, not with the pristine copy, so dragging back to the
// starting bounds after a step still counts as a change.
bool pending_bounds_changed(const State& state, const json& normalised) {
  const Layer* layer = state.document.find_layer(id_value(normalised.at("layerId")));
  if (layer == nullptr) fail("待确认编辑的目标图层不存在。");
  const Rect b = layer->bounds();
  return normalised.at("x").get<std::int64_t>() != b.x ||
         normalised.at("y").get<std::int64_t>() != b.y ||
         normalised.at("width").get<std::int64_t>() != b.width ||
         normalised.at("height").get<std::int64_t>() != b.height;
}

void apply_pending_transform(State& state, const PendingEdit& pending, const json& normalised) {
  Layer* layer = pending.target ? state.document.find_layer(*pending.target) : nullptr;
  if (layer == nullptr || !pending.pristine) fail("待确认编辑的目标图层不存在。");
  *layer = *pending.pristine;
  // Scaling starts from the pristine pixels: a layer 100 wide taken to 10 and then to 80 goes from
  // 100 to 80, not from 10 to 80, so detail lost in the small step comes back.
  dispatch_mutation(state, normalised, "transform_layer");
}

}  // namespace kestro
