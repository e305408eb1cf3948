// Painting and erasing with the brush: single dabs, segments, lines and whole strokes.
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"
#include "tools/brush_tip.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Every function returns the rectangle of pixels it changed (document coordinates), empty
// when nothing changed, the layer is not editable (editable_layer) or a coordinate is not
// finite. Painting grows the layer to the clipped dab or segment area (unless
// preserve_transparency); erasing first gives the layer an alpha channel and never grows
// it. Work is clipped to the canvas. A usable tip image in the options sends dabs and
// segments to the tip brush.

// One dab centred at (x, y).
Rect paint_brush_dab(Document& document, std::uint64_t layer_id, double x, double y,
                     const EditOptions& options, bool erase);
Rect paint_brush(Document& document, std::uint64_t layer_id, int x, int y,
                 const EditOptions& options, bool erase);

// The segment from (x0, y0) to (x1, y1). A round tip paints the capsule around it in one
// pass, each pixel once; other tips of two pixels or more stamp dabs every size / 8 pixels
// (at least 1), which build up where they overlap; a tip of one pixel draws a Bresenham
// line.
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                         double x1, double y1, const EditOptions& options, bool erase);
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, int x0, int y0, int x1,
                         int y1, const EditOptions& options, bool erase);
Rect draw_line(Document& document, std::uint64_t layer_id, int x0, int y0, int x1, int y1,
               const EditOptions& options, bool erase);
// With a usable tip image, continues the tip stroke in `state`; otherwise the plain segment
// (state untouched).
Rect paint_brush_segment(Document& document, std::uint64_t layer_id, double x0, double y0,
                         double x1, double y1, const EditOptions& options, bool erase,
                         BrushTipStrokeState& state);

// A whole stroke through the points: a dab at the first, then a segment to each next one.
// With computed tips each pixel takes the highest coverage any dab or segment of the stroke
// gives it, applied once over the pixel as it was before the stroke, so a stroke of 50%
// opacity is 50% wherever its parts overlap. With a usable tip the segments continue one
// tip stroke (a single point is one tip dab). No points: nothing.
Rect paint_brush_stroke(Document& document, std::uint64_t layer_id,
                        std::span<const std::pair<double, double>> points,
                        const EditOptions& options, bool erase);

}  // namespace kestro
