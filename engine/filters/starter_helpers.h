// What the fixed-setting starters share: the depth check, the size guard and the frame they make,
// the single-precision contrast and saturation steps, the box or tent pixel average and pixel
// visits.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "filters/kernel_toolkit.h"
#include "model/pixel_buffer.h"

namespace kestro {

// Throws std::invalid_argument "Starter built-in filters support UInt8 buffers only".
void require_8_bit_starter(const PixelBuffer& buffer);
// Three or more channels and pixels to work on.
bool starter_colour_image(const PixelBuffer& buffer);

// Each colour channel v = clamp(trunc((v - pivot) x factor + pivot)) in single precision, any
// channel count.
void starter_adjust_contrast(PixelBuffer& buffer, float factor, int pivot);
// R, G, B moved away from the integer luma by s in single precision; three channels or more.
void starter_adjust_saturation(PixelBuffer& buffer, float s);

// The box or tent average of the square of radius 1 to 32 around (x, y) of the source,
// written into out at (x, y).
void write_blurred_pixel(PixelBuffer& out, const PixelBuffer& source, int x, int y, int radius, bool tent);

// Calls pixel(p) with the first byte of every pixel.
template <typename Pixel>
void each_starter_pixel(PixelBuffer& buffer, Pixel pixel) {
  if (buffer.empty()) return;
  const std::size_t channels = buffer.format().channels;
  const std::size_t count = static_cast<std::size_t>(buffer.width()) * static_cast<std::size_t>(buffer.height());
  std::uint8_t* p = buffer.data().data();
  for (std::size_t i = 0; i < count; ++i, p += channels) pixel(p);
}

// The frame of a starter that works on colour: the depth check, then, for an image of three
// or more channels with pixels, apply(), or apply(original) with a copy of the input when apply
// takes one; other buffers are left alone.
template <typename Apply>
void colour_starter(PixelBuffer& buffer, Apply apply) {
  require_8_bit_starter(buffer);
  if (!starter_colour_image(buffer)) return;
  if constexpr (std::is_invocable_v<Apply&, const PixelBuffer&>) {
    const PixelBuffer original = buffer;
    apply(original);
  } else {
    apply();
  }
}

// A colour starter that renders the image as RGBA8 with fixed settings and copies the result
// back.
template <typename Render>
void staged_starter(PixelBuffer& buffer, Render render) {
  colour_starter(buffer, [&] { stage_rgba_and_render(buffer, render); });
}

}  // namespace kestro
