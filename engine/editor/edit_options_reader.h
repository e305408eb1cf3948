// The brush and fill settings of a painting command: its colour, opacity, size and softness,
// and the state's selection.
#pragma once

#include "editor/command_json.h"
#include "editor/editor_state.h"
#include "tools/edit_options.h"

namespace kestro {

// Reads "color" ("#RRGGBB" or "#RRGGBBAA", "#000000" by default), "opacity" (0..1, 1; it
// scales the colour's alpha), "size" (1..1000, 12) and "softness" (0..100, 0) in this
// order, numbers rounded half away from zero. With an active selection, the options carry
// its bounds and a coverage hook reading the state's selection, so they must not outlive
// the state. Every other field keeps its default. Fails with the readers' messages.
EditOptions edit_options(const State& state, const json& command);

}  // namespace kestro
