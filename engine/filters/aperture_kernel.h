// The lens aperture as an integer convolution kernel: a regular polygon of 3 to 8 blades whose
// corners round towards a circle, sampled 16 times per pixel, and its convolution.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/filter_progress.h"
#include "model/pixel_buffer.h"

namespace kestro {

struct ApertureKernelSample {
  std::int32_t dx = 0;
  std::int32_t dy = 0;
  std::uint32_t weight = 0;  // 1 to 1600: 16 subsamples x 100
};

struct ApertureKernel {
  std::vector<ApertureKernelSample> samples;  // row by row, zero weights left out
  std::uint64_t weight_sum = 1;
};

// The aperture of radius 0 to 6 pixels (clamped), blades 3 to 8, curvature 0 (polygon) to 100
// (circle) and rotation -180 to 180 degrees (clockwise on screen), each clamped. A radius too
// small to cover any subsample gives the identity {0, 0, 1}.
ApertureKernel build_aperture_kernel(double radius, int blades, int curvature, int rotation);

// A new buffer of the source's size and format (3 or more 8-bit channels): every pixel the
// kernel-weighted mean. Three channels repeat the edge pixels; with alpha, taps outside the
// image count as transparent and colours are weighted by alpha. Reports (row, height, stage 1)
// before each row and (height, height, 1) at the end; FilterCancelled.
PixelBuffer aperture_convolve(const PixelBuffer& source, const ApertureKernel& kernel,
                              const FilterProgress* progress);

// The width x height rectangle of the source whose top-left pixel is (offset, offset).
PixelBuffer aperture_crop_source(const PixelBuffer& source, int offset, int width, int height);

}  // namespace kestro
