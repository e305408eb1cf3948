// Placing a layer through "transform_layer".
#include "editor/layer_transform_command.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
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
  // Resampling needs the raster tools' resampler, which the engine does not have yet.
  if (width != bounds.width || height != bounds.height) fail("未实现的编辑命令：transform_layer");
  translate_layer(state, layer, int(std::lround(x) - bounds.x), int(std::lround(y) - bounds.y));
}

}  // namespace kestro
