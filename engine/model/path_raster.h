// PathRaster: a raster drawn from a path (a vector mask's coverage, a shape's image, fill or
// stroke), held near the canvas as its pixels where the drawing varies and one value for the
// rest of the area it is read over.
#pragma once

#include <array>
#include <cstdint>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Read over `area`: `pixels` (gray8 or rgba8) at `bounds`, and `beyond` at every other pixel
// of the area (a gray8 raster's value is its first byte); nothing (0) outside the area. The
// pixels may reach past the area: a raster keeps there what it drew for a move to bring into
// view, and no reader sees it. An empty area stands for the bounds: the pixels alone.
struct PathRaster {
  Rect area;
  Rect bounds;
  PixelBuffer pixels;
  std::array<std::uint8_t, 4> beyond{0, 0, 0, 0};
};

// Bytes a pixel of the raster holds: 1 for gray8, 4 for rgba8 (and for a raster without
// pixels, which takes the value beyond everywhere).
int path_raster_channels(const PathRaster& raster);

// Whether the value beyond shows (a gray value or an alpha above 0).
bool path_raster_beyond_shows(const PathRaster& raster);

// The value at a document pixel (`channels` bytes written to `out`).
void path_raster_value_at(const PathRaster& raster, std::int64_t x, std::int64_t y, std::uint8_t* out);

// The part of the area whose pixels are held: the bounds within the area.
Rect path_raster_held_bounds(const PathRaster& raster);

// The raster's pixels over `rect` (its format; what lies outside the area reads 0). Pixels held
// over just `rect`, within the area, come back as they are, sharing their bytes.
PixelBuffer path_raster_pixels_over(const PathRaster& raster, Rect rect);

// The same pixels for a reader that takes them row by row (a render, a file): where the value
// beyond shows over every row of `rect` within the area, the rows the held pixels miss are one
// row repeated, sharing its memory (PixelBuffer::repeating_row), so that a drawing whose
// colour beyond covers a canvas costs about the rows its pixels reach.
PixelBuffer path_raster_rows_over(const PathRaster& raster, Rect rect);

// The raster with its pixels cut to the area and then to the smallest rectangle holding every
// pixel that differs from the value beyond: the one form a drawing over the area has, however
// it was made (drawn at once, or moved and drawn again in part).
PathRaster path_raster_trimmed(PathRaster raster);

// The bounds path_raster_trimmed gives the raster, without cutting its pixels.
Rect path_raster_trimmed_bounds(const PathRaster& raster);

// Whether every pixel the raster holds within `rect` is the value beyond.
bool path_raster_all_beyond(const PathRaster& raster, Rect rect);

// The raster with its pixels cut to `kept` (within its bounds; empty drops them).
PathRaster path_raster_cut(PathRaster raster, Rect kept);

// The pixels of `raster` over `into`'s bounds written into `into` where `keep` holds them
// (rows and columns of `keep` within both), the rest of `into` left as it is.
void path_raster_copy_into(const PathRaster& raster, Rect keep, PathRaster& into);

}  // namespace kestro
