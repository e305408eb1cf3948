// How much of a source a conversion may hold decoded in memory at once.
#pragma once

#include <cstdint>
#include <string>

#include "output_target.h"
#include "vips_image_handle.h"

namespace dazo::image {

// The most pixels of a source held decoded in memory at once, the same bound as an output's: a
// small file declaring a huge image would otherwise claim gigabytes and minutes before any other
// check could refuse it. Sources that are streamed row by row may be larger.
constexpr std::int64_t kMaxHeldSourcePixels = kMaxOutputPixels;

// Why libvips' loader decodes the whole of image at once rather than row by row as the steps ask
// for them: a file whose every row needs the whole file (an interlaced PNG, a progressive JPEG)
// or a loader that decodes a whole frame (GIF, HEIF, ImageMagick). Empty when it streams. Only
// the header is looked at.
std::string whole_decode_by_loader(const VipsImageHandle& image);

// Throws std::runtime_error ("<width> x <height> pixels is more than the 268435456 a conversion
// may hold in memory (<reason>)") when a width x height source is more than kMaxHeldSourcePixels.
void check_held_source_size(std::int64_t width, std::int64_t height, const std::string& reason);

}  // namespace dazo::image
