// Adding user warnings to a state.
#include "editor/warnings.h"

#include <algorithm>

namespace kestro {

void warn(State& state, const std::string& text) {
  if (std::find(state.warnings.begin(), state.warnings.end(), text) == state.warnings.end()) {
    state.warnings.push_back(text);
  }
}

}  // namespace kestro
