// Choosing the op of an editing command: the empty-selection gate, the commands without a
// target layer, the target layer with its lock gate, then the layer commands.
#include "editor/mutation_dispatcher.h"

#include <nlohmann/json.hpp>

#include "editor/editor_failure.h"
#include "editor/layer_commands.h"
#include "editor/layer_transform_command.h"
#include "editor/magic_wand.h"
#include "editor/mask_commands.h"
#include "editor/selection_commands.h"
#include "model/layer_locks.h"

namespace kestro {
namespace {

bool one_of(const std::string& op, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (op == name) return true;
  }
  return false;
}

// Commands that change pixels inside the selection have nothing to do on an empty one.
bool painting_op(const std::string& op) {
  return one_of(op,
                {"stroke", "clone", "heal", "filter", "fill", "clear_pixels", "shape", "adjust"});
}

bool untargeted(State& state, const json& command, const std::string& op) {
  if (op == "add_layer") {
    add_layer_command(state, command);
  } else if (op == "add_group") {
    add_group_command(state, command);
  } else if (op == "set_selection" || op == "set_ellipse_selection") {
    const SelectionMode mode = selection_mode(command);
    const char* kind = op == "set_selection" ? "rectangle" : "ellipse";
    apply_selection(state, rectangle_selection(state, command, kind), mode);
  } else if (op == "set_lasso_selection") {
    const SelectionMode mode = selection_mode(command);
    apply_selection(state, lasso_selection(state, command), mode);
  } else if (op == "wand") {
    const SelectionMode mode = selection_mode(command);
    apply_selection(state, wand_selection(state, command), mode);
  } else if (op == "clear_selection") {
    clear_selection(state);
  } else if (op == "select_all") {
    set_selection(state, json::object(), "rectangle");
  } else if (op == "invert_selection") {
    invert_selection(state);
  } else {
    return false;
  }
  return true;
}

bool targeted(State& state, Layer& layer, const json& command, const std::string& op) {
  if (op == "rename_layer") {
    rename_layer_command(layer, command);
  } else if (op == "set_visible") {
    set_visible_command(layer, command);
  } else if (op == "set_opacity") {
    set_opacity_command(layer, command);
  } else if (op == "set_blend_mode") {
    set_blend_mode_command(layer, command);
  } else if (op == "set_clipping") {
    set_clipping_command(state, layer, command);
  } else if (op == "set_locked") {
    set_locked_command(layer, command);
  } else if (op == "delete_layer") {
    delete_layer_command(state, layer);
  } else if (op == "duplicate_layer") {
    duplicate_layer_command(state, layer);
  } else if (op == "move_layer") {
    move_layer_command(state, layer, command);
  } else if (op == "transform_layer") {
    transform_layer_command(state, layer, command);
  } else if (op == "reorder_layer") {
    reorder_layer_command(state, layer, command);
  } else if (op == "move_to_group") {
    move_to_group_command(state, layer, command);
  } else if (op == "ungroup_layer") {
    ungroup_layer_command(state, layer);
  } else if (op == "add_mask") {
    add_mask_command(state, layer);
  } else if (op == "remove_mask") {
    remove_mask_command(layer);
  } else if (op == "invert_mask") {
    invert_mask_command(layer);
  } else if (op == "set_mask_enabled") {
    set_mask_enabled_command(layer, command);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void dispatch_mutation(State& state, const json& command, const std::string& op) {
  const Selection& selection = state.selection;
  if (selection.active && selection.bounds.empty() && painting_op(op)) {
    fail("选区为空，当前操作不会产生效果。");
  }
  if (untargeted(state, command, op)) return;

  Layer& layer = layer_for(state, command);
  if (!one_of(op, {"set_locked", "set_visible", "duplicate_layer"}) &&
      layer_is_effectively_locked(state.document.layers(), layer.id())) {
    fail("图层已锁定。");
  }
  if (targeted(state, layer, command, op)) return;
  fail("未实现的编辑命令：" + op);
}

}  // namespace kestro
