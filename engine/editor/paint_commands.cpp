// Strokes, fills, clearing and shapes.
#include "editor/paint_commands.h"

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/edit_options_reader.h"
#include "editor/editor_failure.h"
#include "editor/mask_painting.h"
#include "editor/pixel_access.h"
#include "editor/selection_commands.h"
#include "tools/brush_painting.h"
#include "tools/editable_layer.h"
#include "tools/fills.h"
#include "tools/paint_margin.h"
#include "tools/shapes.h"

namespace kestro {
namespace {

// The selection's bounds while one is active, else the canvas.
Rect fill_area(const State& state) {
  if (state.selection.active) return state.selection.bounds;
  return canvas_rect(state.document);
}

}  // namespace

void stroke_command(State& state, Layer& layer, const json& command) {
  if (text(command, "target", "pixels") == "mask") {
    mask_stroke(state, layer, command);
    return;
  }
  editable_pixels(state, layer);
  const std::vector<std::pair<double, double>> pts = points(command, 1);
  const EditOptions options = edit_options(state, command);
  const bool erase = flag(command, "erase", false);
  const double width = state.document.width(), height = state.document.height();
  for (const auto& [x, y] : pts) {
    if (x < -kPaintCanvasMargin || x > width + kPaintCanvasMargin || y < -kPaintCanvasMargin ||
        y > height + kPaintCanvasMargin) {
      fail("笔迹超出可编辑画布范围。");
    }
  }
  paint_brush_stroke(state.document, layer.id(), pts, options, erase);
}

void fill_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const EditOptions options = edit_options(state, command);
  fill_rect(state.document, layer.id(), fill_area(state), options);
}

void clear_pixels_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const EditOptions options = edit_options(state, command);
  clear_rect(state.document, layer.id(), fill_area(state), options);
}

void shape_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  EditOptions options = edit_options(state, command);
  const Rect rect = rectangle(command, 1, 1);
  options.filled = flag(command, "fill", true);
  const std::string kind = text(command, "kind", "rectangle");
  if (kind == "rectangle") {
    draw_rectangle(state.document, layer.id(), rect, options, false);
  } else if (kind == "ellipse") {
    draw_ellipse(state.document, layer.id(), rect, options, false);
  } else if (kind == "line") {
    draw_line(state.document, layer.id(), rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
              options, false);
  } else {
    fail("不支持的形状。");
  }
}

}  // namespace kestro
