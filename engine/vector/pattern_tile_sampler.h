// PatternTileSampler: the colour and opacity of a pattern tile repeated over the canvas,
// at a chosen phase, scale and angle.
#pragma once

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

struct PatternSample {
  RgbColor color;
  float alpha = 0.0f;  // 0..1; 1 for tiles without an alpha channel
};

// A plain record built once per pattern and read-only while sampling. Tile indices wrap in
// both directions. The reading mode is fixed at set-up: nearest pixel at scale 1, an area
// average when the pattern is reduced (box), bilinear interpolation when it is enlarged or
// rotated.
struct PatternTileSampler {
  const PixelBuffer* tile = nullptr;  // 8-bit, 3 or 4 channels; must outlive the sampler
  double origin_x = 0.0;              // document position of the tile's corner
  double origin_y = 0.0;
  double inverse_scale = 1.0;  // tile pixels per document pixel
  double cos_angle = 1.0;
  double sin_angle = 0.0;
  bool rotated = false;
  bool nearest = false;
  bool box = false;

  // The pattern at document pixel (x, y). A missing, empty or non-8-bit tile, and
  // positions that are not finite, give black with alpha 0.
  PatternSample sample(int x, int y) const;
  // sample(x + i, y) for i from 0 to count - 1, into out[i].
  void sample_row(int x, int y, int count, PatternSample* out) const;
};

// The set-up every pattern user applies: origin (origin_x, origin_y) (the phase, plus the
// layer's effects reference point when the pattern is linked); s = max(scale, 0.01) and
// inverse scale 1 / s; angle in degrees, rotated when |radians| > 1e-9; nearest when not
// rotated and |s - 1| < 1e-6; box when not rotated, not nearest and s < 1. A scale that is
// not finite counts as 1, an angle or an origin coordinate that is not finite as 0.
PatternTileSampler make_pattern_tile_sampler(const PixelBuffer& tile, double scale,
                                             double angle_degrees, double origin_x,
                                             double origin_y);

}  // namespace KESTRO_API
