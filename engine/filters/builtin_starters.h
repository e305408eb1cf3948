// The fixed-setting starters of the built-in filters: each changes one buffer in place with
// no parameters, progress or cancellation. Each first throws std::invalid_argument "Starter
// built-in filters support UInt8 buffers only" for another depth, leaving the buffer as it is;
// unless noted, buffers of fewer than three channels and empty ones are left alone. Alpha is
// kept unless noted.
#pragma once

#include "model/pixel_buffer.h"

namespace kestro {

// Per-pixel starters.
void invert_starter(PixelBuffer& buffer);               // any channel count
void brightness_contrast_starter(PixelBuffer& buffer);  // changes nothing
void grayscale_starter(PixelBuffer& buffer);
void desaturate_starter(PixelBuffer& buffer);           // exactly grayscale
void auto_tone_starter(PixelBuffer& buffer);
void auto_contrast_starter(PixelBuffer& buffer);
void auto_color_starter(PixelBuffer& buffer);
void noir_starter(PixelBuffer& buffer);
void cinematic_matte_starter(PixelBuffer& buffer);
void vintage_fade_starter(PixelBuffer& buffer);
void sepia_starter(PixelBuffer& buffer);
void threshold_starter(PixelBuffer& buffer);            // luma 128 and above white
void posterize_starter(PixelBuffer& buffer);            // four levels, any channel count
void clouds_starter(PixelBuffer& buffer);               // grey noise, alpha 255
void color_halftone_starter(PixelBuffer& buffer);
void film_grain_starter(PixelBuffer& buffer);           // -15..15, any channel count
void vignette_starter(PixelBuffer& buffer);             // 45 % at the corners

// Neighbourhood, distortion and composite starters.
void soft_glow_starter(PixelBuffer& buffer);
void punchy_color_starter(PixelBuffer& buffer);
void box_blur_starter(PixelBuffer& buffer);             // a 3 x 3 alpha-weighted box
void sharpen_starter(PixelBuffer& buffer);              // 5c minus the four neighbours
void unsharp_mask_starter(PixelBuffer& buffer);         // 1.5 x the difference from a 5 x 5 tent where at least 8
void gaussian_blur_starter(PixelBuffer& buffer);        // a 5 x 5 binomial blur
void motion_blur_starter(PixelBuffer& buffer);          // 25 samples along the row
void radial_blur_starter(PixelBuffer& buffer);          // 16 samples over 126 degrees
void edge_detect_starter(PixelBuffer& buffer);
void emboss_starter(PixelBuffer& buffer);
void glowing_edges_starter(PixelBuffer& buffer);
void twirl_starter(PixelBuffer& buffer);
void wave_starter(PixelBuffer& buffer);
void pinch_bloat_starter(PixelBuffer& buffer);
void pixelate_starter(PixelBuffer& buffer);             // 4 x 4 cells

// Renderer-backed starters. Lens, iris and tilt-shift blur hand the buffer itself to their
// renderers, whose own format rules apply.
void add_noise_starter(PixelBuffer& buffer);
void high_pass_starter(PixelBuffer& buffer);
void median_starter(PixelBuffer& buffer);
void dust_and_scratches_starter(PixelBuffer& buffer);
void surface_blur_starter(PixelBuffer& buffer);
void lens_blur_starter(PixelBuffer& buffer);
void iris_blur_starter(PixelBuffer& buffer);
void tilt_shift_blur_starter(PixelBuffer& buffer);
void plastic_wrap_starter(PixelBuffer& buffer);

}  // namespace kestro
