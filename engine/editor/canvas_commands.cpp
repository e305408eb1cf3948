// The canvas commands.
#include "editor/canvas_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/selection_commands.h"
#include "editor/size_limits.h"
#include "tools/crop.h"
#include "tools/document_rotation.h"
#include "tools/image_resize.h"

namespace kestro {
namespace {

// A side scaled by `factor` loses less than a pixel to rounding and keeps at least one.
double least_scaled_side(int side, double factor) { return std::max(1.0, side * factor - 1.0); }

// The fewest bytes the layers and masks of the tree can decode to after an image resize by
// (sx, sy): each rectangle scaled, less the pixel its rounded edges may lose.
double least_resized_bytes(const std::vector<Layer>& layers, double sx, double sy) {
  double total = 0;
  for (const Layer& layer : layers) {
    const PixelBuffer& pixels = layer.pixels();
    if (layer.kind() == LayerKind::pixel && !pixels.empty()) {
      total += 3.0 * least_scaled_side(layer.bounds().width, sx) *
               least_scaled_side(layer.bounds().height, sy);
    }
    if (layer.mask() && !layer.mask()->pixels.empty()) {
      const Rect b = layer.mask()->bounds;
      total += least_scaled_side(b.width, sx) * least_scaled_side(b.height, sy);
    }
    total += least_resized_bytes(layer.children(), sx, sy);
  }
  return total;
}

}  // namespace

void crop_command(State& state, const json& command) {
  const Rect rect = rectangle(command, 1, 1);
  dimensions(rect.width, rect.height);
  if (!crop_document(state.document, rect)) fail("裁剪区域无效。");
  state.selection = Selection{};
}

void resize_command(State& state, const json& command) {
  Document& document = state.document;
  const int width = int(std::lround(number(command, "width", document.width(), 1, kMaxSide)));
  const int height = int(std::lround(number(command, "height", document.height(), 1, kMaxSide)));
  dimensions(width, height);
  // Layers larger than the canvas grow with it; a result that cannot pass the re-open
  // budget is refused before its buffers are allocated.
  const double sx = double(width) / document.width();
  const double sy = double(height) / document.height();
  reopen_budget(least_resized_bytes(document.layers(), sx, sy));
  resize_image_and_layers(document, width, height);
  state.selection = Selection{};
}

void rotate_command(State& state, const json& command) {
  Document& document = state.document;
  const double degrees = number(command, "degrees", 90, -360, 360);
  const double a = degrees * std::numbers::pi / 180.0;
  const double c = std::fabs(std::cos(a));
  const double s = std::fabs(std::sin(a));
  const double w = document.width();
  const double h = document.height();
  // Both sides are at most 30000 before the turn, so the prediction fits an int.
  dimensions(int(std::ceil(w * c + h * s - 1e-8)), int(std::ceil(w * s + h * c - 1e-8)));
  if (!rotate_document_arbitrary(document, degrees, EditColor{0, 0, 0, 0})) fail("旋转失败。");
  state.selection = Selection{};
}

}  // namespace kestro
