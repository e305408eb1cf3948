// The shape tool: anti-aliased rectangles (optionally with rounded corners) and ellipses,
// filled or outlined, and the per-pixel coverage it computes.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

enum class ShapeKind : std::int32_t { rectangle = 0, ellipse = 1 };

struct ShapeCoverageParams {
  ShapeKind kind = ShapeKind::rectangle;
  bool filled = false;
  double center_x = 0.0;
  double center_y = 0.0;
  double half_width = 0.5;
  double half_height = 0.5;
  double corner_radius = 0.0;  // rectangles only
  double half_stroke = 0.5;    // half the outline width
  double edge_width = 1.0;     // width of the anti-aliased ramp
};

// The geometry of the normalised rectangle for the options' filled flag, corner radius,
// size and softness.
ShapeCoverageParams make_shape_coverage_params(Rect rect, const EditOptions& options,
                                               ShapeKind kind);

// Coverage 0..1 of document pixel (x, y): a smootherstep ramp of edge_width across the
// signed distance from the outline (a filled shape) or from the outline band.
float shape_pixel_coverage(const ShapeCoverageParams& params, int x, int y);

// Draw (or with `erase`, erase) the shape; thin unfilled shapes (size 1 or less, and no
// corner radius for rectangles) are traced with the brush. Return the changed rectangle,
// empty when nothing changed or the layer is not editable.
Rect draw_rectangle(Document& document, std::uint64_t layer_id, Rect rect,
                    const EditOptions& options, bool erase);
Rect draw_ellipse(Document& document, std::uint64_t layer_id, Rect rect,
                  const EditOptions& options, bool erase);

}  // namespace kestro
