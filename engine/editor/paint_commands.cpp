// Strokes, fills, clearing and shapes.
#include "editor/paint_commands.h"

#include <algorithm>
#include <cmath>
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
#include "editor/size_limits.h"
#include "tools/brush_painting.h"
#include "tools/brush_tip_shape.h"
#include "tools/editable_layer.h"
#include "tools/fills.h"
#include "tools/paint_margin.h"
#include "tools/shapes.h"

namespace kestro {
namespace {

// The selection's bounds while one is active, else the canvas.
Rect fill_area(const State& state) {
  // The bounds are returned unclipped and may be empty or reach past the canvas.
  if (state.selection.active) return state.selection.bounds;
  return canvas_rect(state.document);
}

// What painting `extent` may grow a layer to: the part of it on the canvas.
Rect painted_area(const State& state, double left, double top, double right, double bottom) {
  const double x0 = std::floor(left), y0 = std::floor(top);
  // Right and bottom are exclusive, so one more pixel is added to take in the pixel a whole
  // coordinate lies on: right = 10.0 gives x1 = 11, which includes column 10.
  const double x1 = std::ceil(right) + 1.0, y1 = std::ceil(bottom) + 1.0;
  const Rect canvas = canvas_rect(state.document);
  const double cx0 = std::max(x0, double(canvas.x)), cy0 = std::max(y0, double(canvas.y));
  const double cx1 = std::min(x1, double(canvas.x) + canvas.width);
  const double cy1 = std::min(y1, double(canvas.y) + canvas.height);
  // The negated comparisons also catch NaN, which would fail a plain test the other way round.
  // Past this point the values lie within the canvas, so the casts to 32 bits hold them.
  if (!(cx0 < cx1) || !(cy0 < cy1)) return {};
  return {std::int32_t(cx0), std::int32_t(cy0), std::int32_t(cx1 - cx0), std::int32_t(cy1 - cy0)};
}

}  // namespace

void stroke_command(State& state, Layer& layer, const json& command) {
  // Branches off before editable_pixels, because locked image pixels do not prevent painting the
  // mask; mask_stroke makes its own lock check.
  if (text(command, "target", "pixels") == "mask") {
    mask_stroke(state, layer, command);
    return;
  }
  editable_pixels(state, layer);
  const std::vector<std::pair<double, double>> pts = points(command, 1);
  const EditOptions options = edit_options(state, command);
  const bool erase = flag(command, "erase", false);
  const double width = state.document.width(), height = state.document.height();
  // All points are tested before painting starts, so one far point refuses the whole stroke
  // instead of leaving part of it. A point exactly on the margin is accepted.
  for (const auto& [x, y] : pts) {
    if (x < -kPaintCanvasMargin || x > width + kPaintCanvasMargin || y < -kPaintCanvasMargin ||
        y > height + kPaintCanvasMargin) {
      fail("笔迹超出可编辑画布范围。");
    }
  }
  // Erasing adds no pixels, so it skips the growth step.
  if (!erase) {
    // Painting grows the layer to the dabs' extent on the canvas.
    double left = pts[0].first, top = pts[0].second, right = left, bottom = top;
    for (const auto& [x, y] : pts) {
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
    // The points give only the path of the brush centre; the radius and two spare pixels widen it
    // to what the dabs can touch.
    const double reach = brush_radius(options.size) + 2.0;
    grown_layer_dimensions(layer, painted_area(state, left - reach, top - reach, right + reach,
                                               bottom + reach));
  }
  paint_brush_stroke(state.document, layer.id(), pts, options, erase);
}

void fill_command(State& state, Layer& layer, const json& command) {
  editable_pixels(state, layer);
  const EditOptions options = edit_options(state, command);
  // Only the part on the canvas counts towards the layer's growth, while fill_rect below receives
  // the area unclipped.
  grown_layer_dimensions(layer, intersect_rect(fill_area(state), canvas_rect(state.document)));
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
  // The outline reaches at most its width beyond the rectangle.
  const double reach = options.size + 2.0;
  // The far edges are summed in double, so they cannot overflow an int. With x = 10, width = 20
  // and size = 4 the reach is 6: the extent runs from 4 to 36, and painted_area makes it columns 4
  // up to, but not including, 37 on a large enough canvas.
  grown_layer_dimensions(layer, painted_area(state, rect.x - reach, rect.y - reach,
                                             double(rect.x) + rect.width + reach,
                                             double(rect.y) + rect.height + reach));
  if (kind == "rectangle") {
    draw_rectangle(state.document, layer.id(), rect, options, false);
  } else if (kind == "ellipse") {
    draw_ellipse(state.document, layer.id(), rect, options, false);
  } else if (kind == "line") {
    // A line joins the rectangle's origin to the opposite corner: x = 10 and width = 20 end it at
    // 30.
    draw_line(state.document, layer.id(), rect.x, rect.y, rect.x + rect.width, rect.y + rect.height,
              options, false);
  } else {
    fail("不支持的形状。");
  }
}

}  // namespace kestro
