// Vector masks as coverage: the mask's path rasterised (inverted when the mask says so),
// the feathered raster stored back into a layer's mask, and a moved mask's raster carried
// along with it.
#pragma once

#include "model/coverage_buffer.h"
#include "model/export.h"
#include "model/layer.h"
#include "model/layer_vector_mask.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// The coverage of the mask's path over rect (an empty path covers all of it). Not
// inverted: trimmed to its non-zero pixels. Inverted: the whole rect, 255 minus the path's
// coverage. Density, feather and the disabled flag are not applied. Throws what
// rasterize_vector_path throws.
CoverageBuffer rasterize_vector_mask_coverage(const LayerVectorMask& mask, Rect rect);

// How far past the canvas a vector mask's raster reaches. A layer dragged across an edge keeps
// its raster while the part of its path that comes into view lies within this margin of where
// it was drawn, so a drag draws the mask again only now and then, over what its path covers
// near the canvas.
inline constexpr int kVectorMaskRasterMargin = 256;

// The rectangle a vector mask's raster is drawn over for a canvas: the canvas grown by the
// margin on every side (held to the 32-bit range); empty for an empty canvas.
Rect vector_mask_raster_zone(Rect canvas);

// The rectangle over which update_vector_mask_raster may hold the mask's pixels for `canvas`,
// worked out from the mask's data without drawing it: the path's pixel reach and a pixel around
// it, or for a feathered mask where its outline's coverage can show once blurred, within
// vector_mask_raster_zone(canvas). A sharp mask's raster holds exactly this; a feathered one's
// may hold less, where the blur leaves the value beyond. Empty for an empty path or canvas, or
// a path that reaches no pixel.
Rect vector_mask_raster_reach(const LayerVectorMask& mask, Rect canvas);

// Rasterises the layer's vector mask for rect (the canvas), feathered when its feather is
// above 0.05 (the shape's surroundings within the blur's reach are taken into account), and
// stores it in the mask: `raster.area` = rect, the one value the coverage has everywhere in
// rect away from the path (255 around an inverted mask's shape, 0 around a plain one's) in
// `raster.beyond[0]`, and in `raster` at `raster.bounds` the coverage over what the path's drawing
// reaches, grown by the blur's reach and a pixel, within vector_mask_raster_zone(rect). The
// path is drawn over that zone (grown by the blur's reach), so the canvas shows what it would
// on a canvas larger by the margin, and the raster may hold pixels beyond rect; readers take
// it within `raster.area` only. The work and the raster are bounded by what the path covers
// near rect, not by rect. A layer without a vector mask is
// left alone; on an exception the layer is unchanged.
void update_vector_mask_raster(Layer& layer, Rect rect);

// Carries the raster of `before` along to the layer's vector mask, `before` moved by (dx, dy)
// whole pixels on the canvas (its points as a file of the document holds them) with its
// drawing: when the raster was drawn for this canvas and the moved path moves exactly
// (path_moves_exactly), the raster moves by the step (shifted_path_raster: only what comes into
// view near the canvas is drawn, a margin further) and true is returned; the mask then holds,
// over the canvas, what drawing the moved path again gives, to the byte. False, and the layer
// left alone, otherwise.
bool move_vector_mask_raster(Layer& layer, const LayerVectorMask& before, int dx, int dy, Rect canvas);

}  // namespace kestro
