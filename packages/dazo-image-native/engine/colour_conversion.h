// Bringing an image's colours into sRGB before its colour profile is dropped or cannot be kept.
#pragma once

#include <cstddef>

#include "vips_image_handle.h"

namespace dazo::image {

// The image with its colours in sRGB, when that is needed for them to look the same in the
// output: a CMYK image always becomes RGB (no saver but TIFF's and JPEG's keeps CMYK, and the
// pipeline's background colour is RGB); an RGB image whose embedded profile is not sRGB is
// converted when the profile is about to be dropped (profile_dropped), so its pixels are not
// shown as sRGB unchanged. 16-bit images stay 16-bit, others become 8-bit; extra bands such as
// alpha are kept. Otherwise a new reference to the image. An embedded profile Little CMS cannot
// read is left alone, as before. Throws std::runtime_error with libvips' text or
// "colour conversion failed".
VipsImageHandle with_srgb_colours(const VipsImageHandle& image, bool profile_dropped);

// Whether the ICC profile bytes describe sRGB: RGB primaries and tone curves equal to sRGB's
// within what 8-bit output can show. False for profiles Little CMS cannot read.
bool is_srgb_profile(const void* data, std::size_t size);

}  // namespace dazo::image
