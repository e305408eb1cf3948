// Shape layers opened with their stored pixels unchecked against the engine's drawing
// (psd::shape_drawing_unchecked): each is checked when the answer could first change what a
// command makes, keeps or shows, so that every session ends as it would had the file's
// shapes all been checked on opening.
#pragma once

#include <functional>
#include <unordered_map>

#include "editor/editor.h"
#include "editor/editor_state.h"
#include "model/vector_shape_content.h"

namespace kestro {

// The checked layers, by the shape part the unchecked layer shared with its copies.
using SettledShapes = std::unordered_map<const VectorShapeContent*, Layer>;

// Runs `op` on the state (which the caller discards when it throws). Every unchecked layer a
// render may draw with its fill and stroke apart is checked first. When the op changed or
// removed an unchecked layer, or a copy of one, or the canvas or the patterns its check
// draws with, the state goes back to what it was, those layers are checked and the op runs
// again: an op always meets a layer it changes checked. After the op, every unchecked
// layer a render may draw with its fill and stroke apart is checked. What was checked is
// added to `settled`.
void run_checking_shapes(State& state, const std::function<void(State&)>& op, SettledShapes& settled);

// Checks the unchecked layers a render may draw with their fill and stroke apart in the
// current state and an open edit's base, and shares the checks with the other states. A
// document opens with them unchecked (psd::ReadOptions::defer_shape_checks): this comes
// before anything renders or changes an editor's states, or writes them.
void check_shapes_drawn_apart(Editor& editor);

// Checks, in every state the editor holds (the current one, the history, an open edit's
// base), the unchecked layers `settled` names, as they were checked: the states keep
// sharing what they shared.
void share_settled_shapes(Editor& editor, const SettledShapes& settled);

}  // namespace kestro
