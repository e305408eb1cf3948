// The two pixel writers every raster tool changes pixels through, the alpha channel added
// before erasing, and the selection weight of a pixel.
#pragma once

#include <cstdint>

#include "model/export.h"
#include "model/layer.h"
#include "tools/edit_options.h"

namespace kestro KESTRO_API {

// Straight-alpha "over" painting, a linear mix on buffers without alpha, or erasing, of
// one 8-bit RGB or RGBA pixel at `pixel` (channels 3 or more), at strength coverage x
// colour alpha / 255 (coverage clamped to [0, 1]). A strength of 0, which includes a colour
// of alpha 0, writes nothing. Returns whether any of the first four bytes changed.
bool write_pixel_blend(std::uint8_t* pixel, std::uint16_t channels, const EditOptions& options,
                       bool erase, float coverage);

// write_pixel_blend, or with a usable palette context: nothing below its coverage
// threshold, otherwise a full-coverage write snapped to the palette.
bool write_pixel(std::uint8_t* pixel, std::uint16_t channels, const EditOptions& options,
                 bool erase, float coverage);

// Gives a layer of at most three channels an opaque rgba8 buffer of the same size, keeping
// its bounds; layers with alpha are left alone.
void ensure_alpha_for_erase(Layer& layer);

// The selection weight of document pixel (x, y), 0 when the selection skips it: the
// coverage hook (at most 1; 0 or less, or not a number, skips), else the mask hook, else
// half-open containment in the selection rectangle, else 1.
inline float selection_weight(const EditOptions& options, int x, int y) {
  if (options.selection_coverage) {
    const float v = options.selection_coverage(x, y);
    if (!(v > 0.0f)) return 0.0f;
    return v < 1.0f ? v : 1.0f;
  }
  if (options.selection_mask) return options.selection_mask(x, y) ? 1.0f : 0.0f;
  if (options.selection_bounds) return options.selection_bounds->contains(x, y) ? 1.0f : 0.0f;
  return 1.0f;
}

}  // namespace kestro
