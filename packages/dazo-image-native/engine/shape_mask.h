// Shape masks drawn through SVG and merged into an image's alpha.
#pragma once

#include <string>

#include "vips_image_handle.h"

namespace dazo::image {

// The one-line SVG document of a white shape (a DazoImageCropShape; 0 and unknown values give
// the full rectangle) on black, width x height. shape_param is the rounded-rectangle radius in
// percent of the shorter side, clamped to 0..100.
std::string shape_mask_svg(int width, int height, int shape, int shape_param);

// Renders shape_mask_svg into a one-band 8-bit mask: 255 inside, 0 outside, anti-aliased edges.
// Throws std::runtime_error with libvips' text or "mask load failed" / "mask extract failed".
VipsImageHandle mask_from_svg(int width, int height, int shape, int shape_param);

// The image with mask merged into its alpha (alpha x mask / 255), or appended as alpha when the
// image has none. The mask must have the image's size. Throws std::runtime_error on failure.
VipsImageHandle with_alpha_mask(const VipsImageHandle& image, const VipsImageHandle& mask);

}  // namespace dazo::image
