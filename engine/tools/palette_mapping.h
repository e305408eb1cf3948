// Mapping whole buffers onto a palette: conversion with Floyd-Steinberg or ordered Bayer
// dithering, the test whether a buffer obeys a palette, and exact colour replacement.
#pragma once

#include <array>
#include <cstdint>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "tools/palette_lut.h"

namespace kestro KESTRO_API {

// Any other value acts as none.
enum class PaletteDither : std::int32_t { none = 0, floyd_steinberg = 1, bayer4 = 2, bayer8 = 3 };

// The recursive Bayer index matrices, row-major, indexed [y mod n][x mod n].
inline constexpr std::array<std::uint8_t, 16> kBayer4 = {0, 8, 2, 10, 12, 4, 14, 6,
                                                         3, 11, 1, 9, 15, 7, 13, 5};
inline constexpr std::array<std::uint8_t, 64> kBayer8 = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
    12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
    3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
    15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

// Snaps every pixel of an 8-bit buffer of at least three channels to the table's palette.
// With alpha, alpha first becomes 255 from the threshold on and 0 below it, and a pixel
// below the threshold keeps its colour and takes no part in error diffusion. Returns the
// bounding rectangle (buffer coordinates) of the pixels with any byte rewritten to another
// value; nothing changes for an empty palette or buffer.
Rect apply_palette_to_pixels(PixelBuffer& pixels, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold);

// False for an empty palette; true for buffers of fewer than three channels; otherwise
// every pixel must be fully transparent, or opaque (or without alpha) in a palette colour.
bool pixels_are_palette_clean(const PixelBuffer& pixels, const PaletteLut& lut);

// Replaces the colour `from` by `to` in every pixel whose first three bytes equal it;
// returns the bounding rectangle of those pixels (buffer coordinates).
Rect remap_exact_color(PixelBuffer& pixels, RgbColor from, RgbColor to);

}  // namespace kestro
