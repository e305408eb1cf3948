// The user warnings a state carries.
#pragma once

#include <string>

#include "editor/editor_state.h"

namespace kestro {

// Appends the text unless an equal one is already there.
void warn(State& state, const std::string& text);

// Adds, at most once each, the warnings for what an imported document holds that the editor
// keeps but cannot fully edit: text layers, smart objects that cannot be rescaled from their
// source, and smart filters.
void imported_warnings(State& state);

}  // namespace kestro
