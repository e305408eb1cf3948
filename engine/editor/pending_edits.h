// Interactive (pending) edits: begin, live steps without history entries, commit as one
// history entry, cancel.
#pragma once

#include <string>

#include "editor/command_json.h"
#include "editor/editor.h"

namespace kestro {

void begin_edit(Editor& editor, const json& command);
void commit_edit(Editor& editor, const json& command);
void cancel_edit(Editor& editor, const json& command);

// Any op while an edit is open: "move_layer" and "transform_layer" on the target are live
// steps, everything else fails with "请先确认或取消当前编辑。".
void live_step(Editor& editor, const json& command, const std::string& op);

// The open edit whose token the command's "token" echoes.
PendingEdit& require_pending(Editor& editor, const json& command);

// The "transform_layer" command with "op", "layerId", "x", "y", "width" and "height" that
// one live step amounts to.
json pending_transform_command(const State& current, const PendingEdit& pending,
                               const json& command, const std::string& op);

// Whether the normalised command moves or resizes its layer.
bool pending_bounds_changed(const State& state, const json& normalised);

// Restores the target from the pristine copy, then transforms it: steps never accumulate
// resampling loss.
void apply_pending_transform(State& state, const PendingEdit& pending, const json& normalised);

}  // namespace kestro
