// The fixed-setting starters of the built-in filters: each changes one buffer in place with
// no parameters, progress or cancellation. Each first throws std::invalid_argument "Starter
// built-in filters support UInt8 buffers only" for another depth, leaving the buffer as it is.
#pragma once

#include "model/pixel_buffer.h"

namespace kestro {

// Each colour channel becomes 255 minus itself, whatever the channel count.
void invert_starter(PixelBuffer& buffer);
// Luma in R, G and B (three channels or more).
void desaturate_starter(PixelBuffer& buffer);
void sepia_starter(PixelBuffer& buffer);
// A 3 x 3 alpha-weighted box.
void box_blur_starter(PixelBuffer& buffer);
// 5c minus the four neighbours.
void sharpen_starter(PixelBuffer& buffer);
// 1.5 times the difference from a 5 x 5 tent blur where it is at least 8.
void unsharp_mask_starter(PixelBuffer& buffer);
// A 5 x 5 binomial blur.
void gaussian_blur_starter(PixelBuffer& buffer);
// 25 samples along the row.
void motion_blur_starter(PixelBuffer& buffer);
// Uniform colour noise, amount 12.5, seed 1.
void add_noise_starter(PixelBuffer& buffer);
// High Pass of radius 10.
void high_pass_starter(PixelBuffer& buffer);

}  // namespace kestro
