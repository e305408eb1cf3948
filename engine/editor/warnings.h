// The user warnings a state carries.
#pragma once

#include <string>

#include "editor/editor_state.h"

namespace kestro {

// Appends the text unless an equal one is already there.
void warn(State& state, const std::string& text);

}  // namespace kestro
