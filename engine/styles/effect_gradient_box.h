// The box a layer effect's gradient is laid over, and where a pixel falls along the gradient
// laid over it.
#pragma once

#include "color/gradient.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro::render_detail {

// The box of a gradient aligned with the layer, for `pixels` placed at `bounds`, as
// Photoshop measures it:
// - a shape layer drawn at its own bounds: the bounds of its path's curves, whose edges need
//   not fall on whole pixels (its effects are measured from the outline, not from the
//   anti-aliased pixels along it); an inverted or switched-off path does not count;
// - any other layer (type, pixels, a group's silhouette): the bounds of the pixels at least
//   half covered (alpha 128 or more), so an anti-aliased fringe does not widen the ramp;
// - failing both, or when this thread's raster_view_context holds the layer:
//   paint_bounds_for_render with visible bounds (the visible pixels, else `bounds`).
GradientBox aligned_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds);

// The box of a gradient overlay: the aligned box when the gradient is aligned with the
// layer; else the canvas (effect_canvas_context), or `bounds` where the canvas is unknown.
GradientBox overlay_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                                 const LayerStyleGradient& gradient);

// The box of a stroke's gradient (shape burst aside). A gradient stroke aligned with the
// layer spans the stroked shape: the aligned box grown by how far the stroke reaches beyond
// the shape (its size outside, half its size centred, nothing inside). Any other stroke:
// the canvas (effect_canvas_context); where the canvas is unknown, `reach`, the rect it may
// paint (the layer bounds inside, those grown by `margin` otherwise), as
// paint_bounds_for_render gives it.
GradientBox stroke_gradient_box(const Layer& layer, const PixelBuffer& pixels, Rect bounds,
                                const LayerStroke& stroke, Rect reach, int margin);

// Where (x, y) falls along an effect's gradient laid over `box`, 0..1. A linear ramp (shape
// burst counts as linear here) runs between the two points where the line through the box's
// centre at the gradient's angle leaves the box, both moved down to whole pixels, a pixel
// measured at its top-left corner, as Photoshop lays out its effects' and shape fills'
// ramps (GradientSpanBasis::side_to_side). The other styles keep the centre snapped to a
// pixel centre and the radius from the box's extent along the angle (snapped_extent).
float effect_gradient_position(const LayerStyleGradient& gradient, const GradientBox& box, int x,
                               int y);

}  // namespace kestro::render_detail
