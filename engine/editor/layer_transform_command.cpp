// Placing a layer through "transform_layer".
#include "editor/layer_transform_command.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/layer_scaling.h"
#include "editor/layer_translation.h"
#include "editor/size_limits.h"

namespace kestro {

void transform_layer_command(State& state, Layer& layer, const json& command) {
  const Rect bounds = layer.bounds();
  const double x = number(command, "x", bounds.x, -kMaxCoordinate, kMaxCoordinate);
  const double y = number(command, "y", bounds.y, -kMaxCoordinate, kMaxCoordinate);
  const int width = int(std::lround(number(command, "width", bounds.width, 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", bounds.height, 1, kMaxSide)));
  dimensions(width, height);
  scale_layer_pixels(state, layer, width, height);
  translate_layer(state, layer, int(std::lround(x) - bounds.x), int(std::lround(y) - bounds.y));
}

}  // namespace kestro
