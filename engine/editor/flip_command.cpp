// The "flip_layer" command.
#include "editor/flip_command.h"

#include <string>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "tools/layer_flips.h"

namespace kestro {

// Checks that the layer's pixels can be edited before it reads the axis, then passes the layer's
// id to one of the two document-level flips.
void flip_layer_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const std::uint64_t id = layer.id();
  const std::string axis = text(command, "axis", "horizontal");
  if (axis == "vertical") {
    flip_layer_vertical(state.document, id);
  } else if (axis == "horizontal") {
    flip_layer_horizontal(state.document, id);
  } else {
    // Neither flip has run here, so a bad axis leaves the layer unmirrored.
    fail("翻转方向无效：" + axis);
  }
}

}  // namespace kestro
