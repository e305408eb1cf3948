// Painting coverage with a vector fill, and feathering painted shape rasters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/coverage_buffer.h"
#include "model/layer.h"
#include "model/pattern_store.h"
#include "model/pixel_buffer.h"
#include "model/vector_shape_content.h"
#include "vector/shape_raster.h"

namespace kestro::render_detail {

// An RGBA8 buffer of the coverage's size: the fill's colour, gradient or pattern at each
// covered document pixel with the coverage as alpha (times the paint's own opacity);
// uncovered pixels stay transparent black.
PixelBuffer paint_coverage(const CoverageBuffer& coverage, const VectorFill& fill, Rect paint_rect,
                           const PatternStore* patterns, const Layer* layer,
                           std::optional<Rect> gradient_bounds);

// The colour a feather leaves of a uniform colour: the blur keeps a uniform plane as it is,
// and the colour goes through the premultiplied 16-bit planes and back (clear where its alpha is).
std::array<std::uint8_t, 4> feathered_colour(const std::array<std::uint8_t, 4>& colour);

// Where the result's images (covering result.bounds, `beyond` around the image and the fill, the
// stroke clear), feathered with the three box radii on an unbounded plane, can differ from what
// they hold around them, within `padded`: over a clear beyond, where the image's alpha can move
// far enough from 0 to round to another byte (feather_departure_reach; a pixel whose alpha rounds
// to 0 is clear); over a colour beyond that shows, where any premultiplied plane of any image can
// leave its value beyond at all (feather_exact_reach). Empty: nothing shows.
Rect feathered_images_show(const ShapeRasterResult& result, const std::array<int, 3>& radii,
                           const std::array<std::uint8_t, 4>& beyond, Rect padded);

// Blurs the result's images (covering result.bounds) over `padded` with the three box
// radii on premultiplied 16-bit planes, every pixel outside the images taking `beyond` (the
// stroke image clear), and cuts them to `final`. A pixel whose alpha rounds to 0 is clear.
void feather_shape_raster(ShapeRasterResult& result, const std::array<int, 3>& radii, Rect padded,
                          Rect final_rect, const std::array<std::uint8_t, 4>& beyond = {0, 0, 0, 0});

}  // namespace kestro::render_detail
