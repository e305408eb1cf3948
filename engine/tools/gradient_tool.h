// The gradient tool: linear and radial gradients through colour stops, painted into the
// existing pixels of a layer.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

struct GradientStop {
  float position = 0.0f;  // 0..1 after normalisation
  EditColor color;
};

struct GradientOptions {
  std::int32_t type = 0;  // 0 linear, 1 radial; any other value puts every pixel at 0
  bool reverse = false;
  float opacity = 1.0f;   // used clamped to [0, 1], multiplies the stop alpha
  std::vector<GradientStop> stops;  // empty: the painting colour to the second colour
};

// Positions clamped to [0, 1], sorted ascending; no stops become opaque black to opaque
// white, a single stop gains a copy at 1.
std::vector<GradientStop> normalized_gradient_stops(const std::vector<GradientStop>& stops);

// The colour of a normalised list at t (reversed first when asked), its alpha multiplied
// by the opacity; opaque black for an empty list.
EditColor gradient_color_at(const std::vector<GradientStop>& stops, float opacity, bool reverse,
                            double t);

// Paints the gradient dragged from (x0, y0) to (x1, y1) over the layer's pixels (clipped to
// the canvas and the selection rectangle; the layer never grows), each pixel written with
// its gradient colour at the selection weight. Returns the region worked on, empty for a
// non-editable layer or an empty region.
Rect draw_gradient(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
                   const EditOptions& options, const GradientOptions& gradient);

// draw_gradient, linear, from the options' colour to their second colour.
Rect draw_linear_gradient(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                          int y1, const EditOptions& options);

}  // namespace kestro
