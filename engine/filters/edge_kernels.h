// The edge kernels of the built-in filters: Glowing Edges and Emboss.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Bilinear interpolation of the integer luma (30 R + 59 G + 11 B) / 100 of an 8-bit image of
// three or more channels at a point clamped to the image.
class BilinearLuma {
 public:
  explicit BilinearLuma(const PixelBuffer& image);
  double at(double x, double y) const;

 private:
  int luma(int x, int y) const;

  const std::uint8_t* bytes_;
  int width_;
  int height_;
  std::size_t channels_;
};

// Sobel edges of the (optionally tent-smoothed) snapshot, brightened by brightness percent
// (0 to 300) and edge width (1 to 12), tinted with a lightened version of each pixel's own
// colour; flat areas turn black, alpha comes from the snapshot. Smoothness 0 to 12 is the tent
// radius (0: none). Stage 1 around the smoothing, stage 3 rows.
void apply_glowing_edges_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int edge_width, int brightness,
                                   int smoothness, const FilterProgress* progress);

// R = G = B = 128 plus amount percent (0 to 500) of the difference between the bilinear integer
// luma of the snapshot `height` pixels (1 to 100) behind and ahead of each pixel along `angle`
// degrees; alpha untouched. Stage 6 rows.
void apply_emboss_to_pixels(PixelBuffer& target, const PixelBuffer& snapshot, int angle, int height, int amount,
                            const FilterProgress* progress);

}  // namespace kestro
