// The edit options of painting commands.
#include "editor/edit_options_reader.h"

#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"

namespace kestro {

// Turns a painting command and the current selection into the options a tool works with.
EditOptions edit_options(const State& state, const json& command) {
  EditOptions options;
  options.color = color(text(command, "color", "#000000"));
  const double opacity = number(command, "opacity", 1, 0, 1);
  // Opacity 0.5 on alpha 128 gives 64; a factor within 0..1 keeps the result inside a byte.
  options.color.a = std::uint8_t(std::lround(opacity * options.color.a));
  options.size = std::int32_t(std::lround(number(command, "size", 12, 1, 1000)));
  options.softness = std::int32_t(std::lround(number(command, "softness", 0, 0, 100)));
  if (state.selection.active) {
    options.selection_bounds = state.selection.bounds;
    // Reads the selection at each call, while the bounds are taken now, so both must describe the
    // same selection.
    options.selection_coverage = [&state](int x, int y) { return state.selection.at(x, y); };
  }
  return options;
}

}  // namespace kestro
