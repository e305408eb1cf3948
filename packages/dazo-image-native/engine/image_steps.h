// The geometric steps of a conversion: crop, resize and render-crop through an affine transform.
#pragma once

#include "dazo_image_native.h"
#include "vips_image_handle.h"

namespace dazo::image {

// Crops to rect clamped into the image (a negative left or top moves to 0 without shortening
// the rectangle). An empty rect or an empty image gives a new reference to the image unchanged.
// Throws std::runtime_error when the rectangle lies wholly outside the image, and with
// libvips' text or "crop failed".
VipsImageHandle apply_crop(const VipsImageHandle& image, const DazoImageRect& rect);

// Lanczos3 resize to the targets; a target < 1 follows the other side's scale, both < 1 leave the
// image unchanged. Throws std::runtime_error with libvips' text or "resize failed".
VipsImageHandle apply_resize(const VipsImageHandle& image, int target_width, int target_height);

// Draws the image through the operation's affine transform into a render_width x render_height
// frame, transparent where no source pixel lands, then cuts it to the operation's shape when clip
// is set. Throws std::runtime_error ("render_width and render_height are required", libvips' text
// or "render crop affine failed").
VipsImageHandle apply_render_crop(const VipsImageHandle& image, const DazoImageOperation& operation);

}  // namespace dazo::image
