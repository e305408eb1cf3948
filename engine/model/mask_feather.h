// Feathering of raster masks: the three-box approximation of a Gaussian blur, and the
// feathered mask of a layer with its process-wide cache.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/pixel_buffer.h"

namespace kestro KESTRO_API {

// Feather radii beyond this are treated as this: the blur's work area grows with the
// radius, and a radius from a file must not make it unbounded. Infinite and NaN feathers
// mean no feather.
inline constexpr double kMaxMaskFeather = 1000.0;

// A feathered raster mask: gray8 pixels placed at (x, y) relative to the top-left corner
// of the mask's bounds (negative where the feather spreads beyond them).
struct FeatheredLayerMask {
  std::int32_t x = 0;
  std::int32_t y = 0;
  PixelBuffer pixels;
};

// The radii of three box blurs approximating a Gaussian of the given radius: 1, 1, 2 for
// 2; 9, 9, 10 for 10; 0, 0, 1 for 1; 0, 0, 0 up to 0.5 and for non-finite values.
std::array<int, 3> mask_feather_box_radii(double feather);

// How far the blur of a vector mask's or a shape's feather carries a sample: the sum of the box
// radii, 0 for a feather of 0.05 or less (which draws sharp).
int mask_feather_reach(double feather);
// For each radius above 0 in turn, a horizontal then a vertical running-mean pass over the
// width x height plane, samples beyond the ends taking the end value, each mean rounded:
// (sum + r) / (2r + 1). Throws std::invalid_argument "Mask feather plane is smaller than
// its dimensions" when the plane holds fewer than width x height samples.
void mask_feather_blur(std::vector<std::uint16_t>& plane, int width, int height,
                       const std::array<int, 3>& radii);

// The layer's raster mask feathered, spread over its bounds grown by the blur's reach and
// limited to its feather canvas when that is set. Null when there is nothing to feather:
// no mask, a feather not above 0.05 or not finite, radii that are all 0, empty or non-gray8
// pixels, or an empty work area. Results are cached by the layer's content revision,
// feather, mask bounds and feather canvas (at most 32 entries, plus the last result of
// each thread); safe to call from several threads.
std::shared_ptr<const FeatheredLayerMask> feathered_layer_mask(const Layer& layer);

}  // namespace kestro
