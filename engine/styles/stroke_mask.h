// The coverage of a stroke band around a layer's shape: its solid core, the distances on
// either side of the core's edge, and the band's position across its width for shape-burst
// gradients.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Where a stroke band lies relative to the shape's edge. Any other value counts as both
// outside and inside at the full size.
enum class LayerStrokePosition : std::int32_t { outside = 0, inside = 1, center = 2 };

}  // namespace kestro

namespace kestro::render_detail {

// The band coverage 0..1 over mask_rect of a stroke `size` pixels wide at `position` around
// the alpha of `pixels` (placed with their top-left pixel at the origin of `bounds`). With
// `gate`, the layer's masks (the raster mask placed at mask_placement when given) weigh
// the shape: a pixel counts with its alpha times the masks' value there, as Photoshop lays
// a stroke around a masked layer. With `burst` not null, the plane it
// points to becomes each pixel's position across the band: 0 at its outer edge, 1 at its
// inner edge. An empty rect gives empty planes.
std::vector<float> stroke_alpha_mask(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                     Rect mask_rect, float size, LayerStrokePosition position,
                                     std::optional<Rect> mask_placement, bool gate,
                                     std::vector<float>* burst);

// How a stroke mask computed over part of a layer (one render strip's share) is made to
// agree with the same mask computed over the whole layer.
struct StrokeMaskRoutes {
  // The whole mask rect; the shape counts only within it.
  Rect full_mask_rect;
  // The shape has edges of fractional coverage somewhere in the layer.
  bool fractional_edges = false;
  // The whole mask rect is small enough for the fine grid.
  bool fine_grid = true;
};

// The routes of a stroke whose whole mask rect is full_mask_rect: the fine grid when that
// rect holds at most 1024 x 1024 pixels; fractional edges as the whole shape has them.
StrokeMaskRoutes stroke_mask_routes(const PixelBuffer& pixels, const Layer& layer, Rect bounds,
                                    Rect full_mask_rect, std::optional<Rect> mask_placement,
                                    bool gate);

// stroke_alpha_mask over one part of the layer: the routes are taken from `routes`, and the
// shape's core is found over mask_rect grown by a margin that covers every pixel its
// decisions read, so the result at each pixel does not depend on where the part was cut.
// With `interior` not null, the plane it points to becomes, where the shape's alpha in
// mask_rect is anywhere strictly between 0 and 1, the inner band's coverage at every pixel
// (0 throughout for an outside stroke), and is emptied otherwise.
std::vector<float> stroke_alpha_mask_in_part(const PixelBuffer& pixels, const Layer& layer,
                                             Rect bounds, Rect mask_rect, float size,
                                             LayerStrokePosition position,
                                             std::optional<Rect> mask_placement, bool gate,
                                             std::vector<float>* burst,
                                             const StrokeMaskRoutes& routes,
                                             std::vector<float>* interior = nullptr);

}  // namespace kestro::render_detail
