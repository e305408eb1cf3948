// The layer commands: adding, deleting, duplicating, moving, reordering, regrouping and
// changing the properties of layers and groups.
#pragma once

#include <optional>

#include "editor/command_readers.h"
#include "editor/editor_state.h"
#include "editor/layer_size_trace.h"
#include "model/layer.h"

namespace kestro {

// Commands without a target layer.
void add_layer_command(State& state, const json& command);
// "add_layer" followed through a batch's sizes: a new transparent rgba8 layer over the canvas.
std::optional<SizeStep> add_layer_sizes(SizeTrace& trace, const json& command);
void add_group_command(State& state, const json& command);

// Commands on the target layer, which the dispatcher has resolved and passed through its
// lock gate (every command has the one signature of the op table; some use less of it).
void rename_layer_command(State& state, Layer& layer, const json& command);
void set_visible_command(State& state, Layer& layer, const json& command);
void set_opacity_command(State& state, Layer& layer, const json& command);
void set_blend_mode_command(State& state, Layer& layer, const json& command);
void set_clipping_command(State& state, Layer& layer, const json& command);
void set_locked_command(State& state, Layer& layer, const json& command);
void delete_layer_command(State& state, Layer& layer, const json& command);
void duplicate_layer_command(State& state, Layer& layer, const json& command);
void move_layer_command(State& state, Layer& layer, const json& command);
void reorder_layer_command(State& state, Layer& layer, const json& command);
void move_to_group_command(State& state, Layer& layer, const json& command);
void ungroup_layer_command(State& state, Layer& layer, const json& command);

}  // namespace kestro
